#include "messages/sources/HandleNormalizer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "messages/sources/HandleIdentity.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
namespace Unicode = platform::Unicode;

bool isSeparator(std::u32string_view character) {
    static constexpr std::array<char32_t, 10> separators{
        U'-', U'(', U')', U'.', U'\u2010', U'\u2011', U'\u2012', U'\u2013', U'\u2014', U'/'};
    return character.size() == 1 &&
           std::find(separators.begin(), separators.end(), character.front()) != separators.end();
}

/// The text's characters (grapheme clusters), each as its code points.
std::vector<std::u32string> characters(std::string_view text) {
    const auto boundaries = Unicode::characterBoundaries(text);
    std::vector<std::u32string> result;
    for (std::size_t index = 0; index + 1 < boundaries.size(); ++index) {
        result.push_back(
            Unicode::decode(text.substr(boundaries[index], boundaries[index + 1] - boundaries[index])));
    }
    return result;
}

bool isASCIIDigitCharacter(std::u32string_view character) {
    return character.size() == 1 && character.front() >= U'0' && character.front() <= U'9';
}

bool isWhiteSpaceCharacter(std::u32string_view character) {
    return !character.empty() && std::all_of(character.begin(), character.end(), Unicode::isWhiteSpace);
}

/// Lower-cased, with malformed UTF-8 read as U+FFFD so every key is valid text.
std::string lowercased(std::string_view text) {
    if (Unicode::isValidUTF8(text)) return Unicode::lowercased(text);
    return Unicode::lowercased(Unicode::encode(Unicode::decode(text)));
}

std::string trimmedLowercased(std::string_view text) {
    return lowercased(Unicode::trimSpaceOrLineBreak(text));
}

/// The text without the first `count` characters.
std::string_view droppingCharacters(std::string_view text, std::size_t count) {
    const auto boundaries = Unicode::characterBoundaries(text);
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
    for (const auto& character : characters(scalars)) {
        if (isASCIIDigitCharacter(character)) {
            output.push_back(static_cast<char>(character.front()));
        } else if (character == U"+") {
            if (output.empty()) output = "+";
        } else if (!isWhiteSpaceCharacter(character) && !isSeparator(character)) {
            return trimmedLowercased(scalars);
        }
    }
    return output.empty() ? lowercased(scalars) : output;
}

bool HandleNormalizer::isEmail(std::string_view text) { return text.find('@') != std::string_view::npos; }

std::optional<std::string> HandleNormalizer::suffixKey(std::string_view text) {
    const std::string key = normalize(text);
    if (key.find('@') != std::string::npos) return std::nullopt;
    const std::string_view digits = key.starts_with('+') ? std::string_view(key).substr(1) : key;
    const bool allDigits = std::all_of(digits.begin(), digits.end(), Unicode::isASCIIDigit);
    if (!allDigits || digits.size() < suffixLength) return std::nullopt;
    return std::string(digits.substr(digits.size() - suffixLength));
}

bool HandleNormalizer::sameHandle(std::string_view a, std::string_view b) {
    return HandleIdentity::sameHandle(a, b, std::nullopt);
}

}  // namespace pelliton
