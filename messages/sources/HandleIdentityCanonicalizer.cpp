/*
 * Settles a key for each handle of a known set in two passes, first indexing the international
 * numbers and then keying every handle, so a national number finds its international form wherever
 * the two stand in the input.
 */
#include "messages/sources/HandleIdentityCanonicalizer.h"

#include <utility>

#include "messages/sources/HandleIdentity.h"
#include "messages/sources/HandleIdentityIndex.h"

namespace pelliton::HandleIdentity {
Canonicalizer::Canonicalizer(const std::vector<std::string>& handles, std::optional<std::string> callingCode)
    : m_callingCode(std::move(callingCode)) {
    Index<std::string> internationals(m_callingCode);
    for (const auto& handle : handles) {
        const auto canonicalHandle = canonical(handle);
        if (isInternational(canonicalHandle)) internationals.add(canonicalHandle, canonicalHandle);
    }
    for (const auto& handle : handles) {
        auto canonicalHandle = canonical(handle);
        if (m_map.contains(canonicalHandle)) continue;
        std::string key;
        if (isInternational(canonicalHandle) || !isPhoneNumber(canonicalHandle)) {
            key = canonicalHandle;
        } else if (auto matches = internationals.lookup(canonicalHandle); matches.size() == 1) {
            key = std::move(matches.front());
        } else {
            // Reached with no match or with several: "22334455" beside "+4722334455" and
            // "+4522334455" finds both, so the index cannot choose.
            key = fallback(canonicalHandle);
        }
        m_map.emplace(std::move(canonicalHandle), std::move(key));
    }
}

std::string Canonicalizer::canonicalize(std::string_view handle) const {
    const auto canonicalHandle = canonical(handle);
    if (const auto found = m_map.find(canonicalHandle); found != m_map.end()) return found->second;
    if (!isPhoneNumber(canonicalHandle) || isInternational(canonicalHandle)) return canonicalHandle;
    // The set's international numbers are not searched here, so an unknown national number is
    // keyed by the calling code or its own digits.
    return fallback(canonicalHandle);
}

std::string Canonicalizer::fallback(const std::string& canonicalHandle) const {
    if (m_callingCode) {
        if (auto international = internationalForm(canonicalHandle, *m_callingCode)) return *international;
    }
    // Short codes stay whole: "02427" would leave four digits, so its zero is kept.
    if (auto national = nationalNumber(canonicalHandle); national && national->size() > 5) return *national;
    return canonicalHandle;
}
}  // namespace pelliton::HandleIdentity
