#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "messages/sources/HandleIdentity.h"
#include "platform/Unicode.h"

namespace pelliton::HandleIdentity {
/// The form two filed values are compared in: names are one name when canonically equivalent
/// (one card may store "José" composed, another decomposed).
template <typename Value>
Value comparedForm(const Value& value) {
    return value;
}
inline std::string comparedForm(const std::string& value) { return platform::Unicode::nfc(value); }

/// Values (display names, canonical handles) filed under handles, found again by any written form
/// of the same phone number or e-mail address. Lookups keep filing order and never repeat a value
/// (values equal in `comparedForm` are one value; the first written form is kept).
template <typename Value>
class Index {
public:
    /// An empty index; `callingCode` is assumed for national numbers.
    explicit Index(std::optional<std::string> callingCode = std::nullopt)
        : m_callingCode(std::move(callingCode)) {}

    /// An index with every pair added in order.
    Index(const std::vector<std::pair<std::string, Value>>& pairs, std::optional<std::string> callingCode)
        : Index(std::move(callingCode)) {
        for (const auto& [handle, value] : pairs) add(handle, value);
    }

    /// Files `value` under the handle; a blank handle or a pair already filed changes nothing.
    void add(std::string_view handle, const Value& value) {
        std::string canonicalHandle = canonical(handle);
        if (canonicalHandle.empty()) return;
        auto& filed = m_exact[canonicalHandle];
        if (contains(filed, value)) return;
        filed.push_back(value);
        for (const auto& key : candidateKeys(canonicalHandle)) {
            m_byCandidate[key].push_back({canonicalHandle, value});
        }
        if (!m_callingCode) return;
        const auto international = internationalForm(canonicalHandle, *m_callingCode);
        if (international && *international != canonicalHandle) {
            m_byCandidate["x:" + *international].push_back({canonicalHandle, value});
        }
    }

    /// The values filed under the handle itself, then under its international form, then those
    /// found through candidate keys and confirmed as the same handle.
    [[nodiscard]] std::vector<Value> lookup(std::string_view handle) const {
        const std::string canonicalHandle = canonical(handle);
        Collector result;
        if (canonicalHandle.empty()) return {};
        result.appendAll(exactValues(canonicalHandle));
        auto keys = candidateKeys(canonicalHandle);
        if (m_callingCode) {
            if (const auto international = internationalForm(canonicalHandle, *m_callingCode)) {
                keys.push_back("x:" + *international);
                if (isInternational(*international) && *international != canonicalHandle) {
                    result.appendAll(exactValues(*international));
                }
            }
        }
        for (const auto& key : keys) {
            const auto found = m_byCandidate.find(key);
            if (found == m_byCandidate.end()) continue;
            for (const auto& entry : found->second) {
                if (result.has(entry.value)) continue;
                if (sameHandle(entry.handle, canonicalHandle, m_callingCode)) result.append(entry.value);
            }
        }
        return std::move(result.values);
    }

    /// The value when the lookup finds exactly one; an ambiguous handle names nobody.
    [[nodiscard]] std::optional<Value> uniqueValue(std::string_view handle) const {
        auto values = lookup(handle);
        if (values.size() != 1) return std::nullopt;
        return std::move(values.front());
    }

    [[nodiscard]] bool isEmpty() const { return m_exact.empty(); }
    /// The number of distinct canonical handles.
    [[nodiscard]] std::size_t count() const { return m_exact.size(); }
    [[nodiscard]] const std::optional<std::string>& callingCode() const { return m_callingCode; }

private:
    struct Entry {
        std::string handle;
        Value value;
    };

    /// The result list with a set beside it, so order stays that of appending.
    struct Collector {
        std::vector<Value> values;
        std::unordered_set<Value> seen;
        bool has(const Value& value) const { return seen.contains(comparedForm(value)); }
        void append(const Value& value) {
            if (seen.insert(comparedForm(value)).second) values.push_back(value);
        }
        void appendAll(const std::vector<Value>& more) {
            for (const auto& value : more) append(value);
        }
    };

    static bool contains(const std::vector<Value>& values, const Value& value) {
        const Value compared = comparedForm(value);
        for (const auto& filed : values) {
            if (comparedForm(filed) == compared) return true;
        }
        return false;
    }

    const std::vector<Value>& exactValues(const std::string& canonicalHandle) const {
        static const std::vector<Value> none;
        const auto found = m_exact.find(canonicalHandle);
        return found == m_exact.end() ? none : found->second;
    }

    // Keyed access only: no result ever follows these maps' order.
    std::unordered_map<std::string, std::vector<Value>> m_exact;
    std::unordered_map<std::string, std::vector<Entry>> m_byCandidate;
    std::optional<std::string> m_callingCode;
};
}  // namespace pelliton::HandleIdentity
