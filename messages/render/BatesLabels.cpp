/*
 * Formats page numbers for stamping: batesLabel trims the prefix and adds the page index to the
 * start number, and formatBatesNumber pads and joins the result.
 */
#include "messages/render/BatesLabels.h"

#include <algorithm>

#include "platform/Unicode.h"

namespace pelliton {
std::string formatBatesNumber(std::string_view prefix, __int128 number) {
    std::string digits;
    // Negative digits one at a time, so the smallest value needs no negation.
    for (__int128 rest = number; rest != 0; rest /= 10) {
        const auto digit = static_cast<int>(rest % 10);
        digits.push_back(static_cast<char>('0' + (digit < 0 ? -digit : digit)));
    }
    if (digits.empty()) digits = "0";
    const std::size_t signWidth = number < 0 ? 1 : 0;
    // The digits are still in reverse, so zeros appended here end up in front. For -1 the sign
    // takes one place: four zeros follow the "1", then the minus, and reversing gives "-00001".
    if (digits.size() + signWidth < 6) digits.append(6 - signWidth - digits.size(), '0');
    if (number < 0) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return std::string(prefix) + digits;
}

std::optional<std::string> batesLabel(std::int64_t pageIndex, const std::optional<std::string>& prefix,
                                      const ExhibitOptions& options) {
    if (!prefix) return std::nullopt;
    const std::string_view trimmed = platform::Unicode::trimWhiteSpace(*prefix);
    if (trimmed.empty()) return std::nullopt;
    // The cast precedes the addition so that the sum itself is computed in 128 bits.
    return formatBatesNumber(trimmed, static_cast<__int128>(options.batesStart) + pageIndex);
}
}  // namespace pelliton
