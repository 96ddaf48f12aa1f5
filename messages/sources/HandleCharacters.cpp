/*
 * Cuts text at Unicode character boundaries and tells whether one character is a hyphen, dash,
 * bracket, dot or slash.
 */
#include "messages/sources/HandleCharacters.h"

#include <algorithm>
#include <array>

#include "platform/Unicode.h"

namespace pelliton::HandleCharacters {
// Neighbouring byte offsets delimit one piece: 0, 1, 3 give pieces of 1 and 2 bytes. The pieces
// are views, so `text` must outlive them.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> result;
    const auto boundaries = platform::Unicode::characterBoundaries(text);
    for (std::size_t index = 1; index < boundaries.size(); ++index) {
        result.push_back(text.substr(boundaries[index - 1], boundaries[index] - boundaries[index - 1]));
    }
    return result;
}

bool isSeparator(std::string_view character) {
    static constexpr std::array<std::string_view, 10> separators{
        "-", "(", ")", ".", "/", "\u2010", "\u2011", "\u2012", "\u2013", "\u2014"};
    return std::find(separators.begin(), separators.end(), character) != separators.end();
}
}  // namespace pelliton::HandleCharacters
