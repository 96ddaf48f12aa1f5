/*
 * Builds a display name from two parts, choosing order and spacing by script. `joined` asks
 * `isEastAsian` about both parts, which decodes the UTF-8 and looks up each character's script
 * with ICU.
 */
#include "messages/sources/PersonName.h"

#include <cstdint>

#include <unicode/uscript.h>
#include <unicode/utf8.h>

namespace pelliton::PersonName {
bool isEastAsian(std::string_view text) {
    // Stays false for empty text or text of spaces and punctuation alone, which then does not
    // count as East Asian.
    bool any = false;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(text.data(), offset, length, scalar);
        // `U8_NEXT` yields a negative value for ill-formed UTF-8.
        if (scalar < 0) return false;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(scalar, &status);
        if (U_FAILURE(status)) return false;
        switch (script) {
            case USCRIPT_COMMON:
            case USCRIPT_INHERITED: break;  // spaces, punctuation, marks: any script writes them
            case USCRIPT_HAN:
            case USCRIPT_HIRAGANA:
            case USCRIPT_KATAKANA:
            case USCRIPT_HANGUL: any = true; break;
            default: return false;
        }
    }
    return any;
}

std::string joined(std::string_view given, std::string_view family) {
    if (given.empty()) return std::string(family);
    if (family.empty()) return std::string(given);
    // One part in another script is enough for the spaced form: "Anna" and "王" give "Anna 王".
    if (isEastAsian(given) && isEastAsian(family)) return std::string(family) + std::string(given);
    return std::string(given) + " " + std::string(family);
}
}  // namespace pelliton::PersonName
