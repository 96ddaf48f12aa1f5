#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Word lists of folded label phrases, shared by the balance-label and section matchers.
namespace mirovan::PhraseWords {
/// The non-empty pieces of `text` between single spaces.
[[nodiscard]] std::vector<std::string> split(std::string_view text);
/// The words joined by single spaces.
[[nodiscard]] std::string join(std::span<const std::string> words);
/// True when `run` occurs in `words` as consecutive, exactly equal words.
[[nodiscard]] bool containsRun(std::span<const std::string> words, std::span<const std::string> run);
}  // namespace mirovan::PhraseWords
