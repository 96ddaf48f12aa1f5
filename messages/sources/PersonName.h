#pragma once

#include <string>
#include <string_view>

namespace pelliton::PersonName {
/// A contact's name as people write it: "given family", but family name first and with no space
/// between when both parts are written in Chinese, Japanese or Korean script (王 + 伟 gives 王伟).
/// Either part may be empty; the parts are used as given.
[[nodiscard]] std::string joined(std::string_view given, std::string_view family);
/// Whether every letter of the text is Han, Hiragana, Katakana or Hangul (and there is one).
[[nodiscard]] bool isEastAsian(std::string_view text);
}  // namespace pelliton::PersonName
