/*
 * Turns a handle into a plain text key: digits with an optional leading plus when the text reads
 * as a phone number, otherwise the lower-cased text. suffixKey builds on normalize and gives
 * numbers with the same final digits one key. These keys are simpler than the canonical form in
 * HandleIdentity: "00" is not turned into "+", and calling codes play no part. sameHandle does not
 * use them and leaves the decision to HandleIdentity.
 */
#include "messages/sources/HandleNormalizer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "messages/sources/HandleCharacters.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
namespace Unicode = platform::Unicode;

bool isASCIIDigitCharacter(std::string_view character) {
    return character.size() == 1 && Unicode::isASCIIDigit(character.front());
}

/// Every code point of the character is white space.
bool isWhiteSpaceCharacter(std::string_view character) {
    const std::u32string scalars = Unicode::decode(character);
    return !scalars.empty() && std::all_of(scalars.begin(), scalars.end(), Unicode::isWhiteSpace);
}

/// Lower-cased, with malformed UTF-8 read as U+FFFD so every key is valid text.
std::string lowercased(std::string_view text) {
    if (Unicode::isValidUTF8(text)) return Unicode::lowercased(text);
    return Unicode::lowercased(Unicode::encode(Unicode::decode(text)));
}

std::string trimmedLowercased(std::string_view text) {
    // Trims again because cutting "tel:" from "tel: Bob" leaves a space in front.
    return lowercased(Unicode::trimSpaceOrLineBreak(text));
}

/// The text without the first `count` characters.
std::string_view droppingCharacters(std::string_view text, std::size_t count) {
    const auto boundaries = Unicode::characterBoundaries(text);
    // The entry at count is the byte where the kept text starts; the guard keeps that index in
    // range and gives an empty view when nothing follows.
    if (count + 1 >= boundaries.size()) return {};
    return text.substr(boundaries[count]);
}

std::string withoutFormatScalars(std::string_view text) {
    std::u32string scalars = Unicode::decode(text);
    std::erase_if(scalars, Unicode::isFormatCharacter);
    return Unicode::encode(scalars);
}

std::string withoutSchemePrefix(std::string_view text) {
    static constexpr std::array<std::string_view, 4> prefixes{"tel:", "sms:", "mailto:", "imessage:"};
    const std::string lowered = Unicode::lowercased(text);
    for (const auto prefix : prefixes) {
        if (lowered.starts_with(prefix)) return std::string(droppingCharacters(text, prefix.size()));
    }
    return std::string(text);
}
}  // namespace

std::string HandleNormalizer::normalize(std::string_view text) {
    const std::string trimmed = withoutSchemePrefix(Unicode::trimSpaceOrLineBreak(text));
    const std::string scalars = withoutFormatScalars(trimmed);
    if (scalars.find('@') != std::string::npos) return trimmedLowercased(scalars);
    std::string output;
    for (const std::string_view character : HandleCharacters::split(scalars)) {
        if (isASCIIDigitCharacter(character)) {
            output.push_back(character.front());
        } else if (character == "+") {
            if (output.empty()) output = "+";
        } else if (!isWhiteSpaceCharacter(character) && !HandleCharacters::isSeparator(character)) {
            return trimmedLowercased(scalars);
        }
    }
    return output.empty() ? lowercased(scalars) : output;
}

// One "@" anywhere is enough; the form of the address is not checked.
bool HandleNormalizer::isEmail(std::string_view text) { return text.find('@') != std::string_view::npos; }

std::optional<std::string> HandleNormalizer::suffixKey(std::string_view text) {
    const std::string key = normalize(text);
    if (key.find('@') != std::string::npos) return std::nullopt;
    // This is a view into key, so the suffix is copied into a new string before key goes out of
    // scope.
    const std::string_view digits = key.starts_with('+') ? std::string_view(key).substr(1) : key;
    const bool allDigits = std::all_of(digits.begin(), digits.end(), Unicode::isASCIIDigit);
    if (!allDigits || digits.size() < suffixLength) return std::nullopt;
    return std::string(digits.substr(digits.size() - suffixLength));
}

bool HandleNormalizer::sameHandle(std::string_view a, std::string_view b) {
    // With no default calling code, two national numbers are compared by their digits less one
    // leading zero.
    return HandleIdentity::sameHandle(a, b, std::nullopt);
}

}  // namespace pelliton
