/*
 * Converts text between UTF-8 and ICU's UTF-16 strings, copying pure ASCII byte for unit and
 * decoding anything else one code point at a time.
 */
#include "messages/bundle/detail/UTF16Text.h"

#include <unicode/utf16.h>

#include "platform/Unicode.h"

namespace pelliton::detail {
icu::UnicodeString toUTF16(std::string_view text) {
    icu::UnicodeString result;
    if (platform::Unicode::isASCII(text)) {
        const auto length = static_cast<int32_t>(text.size());
        char16_t* buffer = result.getBuffer(length);
        for (int32_t index = 0; index < length; ++index) buffer[index] = static_cast<char16_t>(text[index]);
        result.releaseBuffer(length);
        return result;
    }
    // Never more UTF-16 units than UTF-8 bytes.
    const auto capacity = static_cast<int32_t>(text.size());
    char16_t* buffer = result.getBuffer(capacity);
    int32_t length = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto scalar = static_cast<UChar32>(platform::Unicode::nextCodePoint(text, offset));
        // Writes without a bounds check, one unit or two for a code point above U+FFFF, so it
        // relies on the capacity taken from the byte count: four UTF-8 bytes become two units.
        U16_APPEND_UNSAFE(buffer, length, scalar);
    }
    result.releaseBuffer(length);
    return result;
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}
}  // namespace pelliton::detail
