/*
 * Reduces a contact's raw handle to a text that can be compared, and reduces that again to its
 * last digits for matching numbers written with different prefixes. `suffixKey` builds on
 * `normalize`, so both treat a handle the same way.
 */
#include "messages/sources/MessagesHandleNormalizer.h"

#include <algorithm>

#include "messages/sources/HandleNormalizer.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
namespace Unicode = platform::Unicode;

/// Lower-cased, with malformed UTF-8 read as U+FFFD so every key is valid text.
std::string lowercased(std::string_view text) {
    if (Unicode::isValidUTF8(text)) return Unicode::lowercased(text);
    return Unicode::lowercased(Unicode::encode(Unicode::decode(text)));
}
}  // namespace

std::string MessagesHandleNormalizer::normalize(std::string_view text) {
    const std::string_view trimmed = Unicode::trimSpaceOrLineBreak(text);
    if (trimmed.find('@') != std::string_view::npos) return lowercased(trimmed);
    std::string digits;
    for (const char byte : trimmed) {
        if (Unicode::isASCIIDigit(byte)) digits.push_back(byte);
    }
    if (digits.empty()) return lowercased(trimmed);
    if (trimmed.starts_with('+')) return "+" + digits;
    // "0049 30 1234567" has the digits "0049301234567" and becomes "+49301234567", the same key as
    // for "+49 30 1234567".
    if (digits.starts_with("00")) return "+" + digits.substr(2);
    return digits;
}

std::optional<std::string> MessagesHandleNormalizer::suffixKey(std::string_view text) {
    const std::string key = normalize(text);
    if (key.find('@') != std::string::npos) return std::nullopt;
    // A key without ASCII digits may still hold other numerals of several bytes each, so counting
    // and cutting go by code point. "+49301234567" gives "01234567".
    std::u32string numerals = Unicode::decode(key);
    std::erase_if(numerals, [](char32_t c) { return !Unicode::isNumeric(c); });
    if (numerals.size() < HandleNormalizer::suffixLength) return std::nullopt;
    return Unicode::encode(
        std::u32string_view(numerals).substr(numerals.size() - HandleNormalizer::suffixLength));
}
}  // namespace pelliton
