#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirovan::TextFold {
/// Lower case, accents removed, a few letters spelled out, white space made single.
[[nodiscard]] std::string fold(std::string_view text);
/// The maximal runs of characters that start with a letter or a number, of the folded text.
[[nodiscard]] std::vector<std::string> words(std::string_view text);
/// True when `foldedPhrase` occurs in `text` as whole words; the phrase is not folded here.
[[nodiscard]] bool containsPhrase(std::string_view text, std::string_view foldedPhrase);
/// The words of `text` between single spaces, with one before and after: `containsPhrase`
/// folds once for many phrases with `spacedWords` and `containsSpacedPhrase`.
[[nodiscard]] std::string spacedWords(std::string_view text);
/// `containsPhrase` of the text whose `spacedWords` are `spaced`.
[[nodiscard]] bool containsSpacedPhrase(std::string_view spaced, std::string_view foldedPhrase);
}  // namespace mirovan::TextFold
