#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// Public handle keys of the older merge interface, built on handle identity.
namespace pelliton::ExportHandleNormalizer {
/// The handle's canonical form.
[[nodiscard]] std::string matchKey(std::string_view handle);
/// The same as `matchKey`.
[[nodiscard]] std::string normalize(std::string_view handle);
/// True for equal texts, else when both name the same person (no calling code assumed).
[[nodiscard]] bool keysMatch(std::string_view a, std::string_view b);
/// True when both name the same person (no calling code assumed); two empty texts do not.
[[nodiscard]] bool matches(std::string_view a, std::string_view b);
/// Each handle's key: international numbers and e-mail addresses keep their canonical form; a
/// national number becomes the one international number of the list that matches it.
[[nodiscard]] std::unordered_map<std::string, std::string> canonicalKeys(
    const std::vector<std::string>& handles);
}  // namespace pelliton::ExportHandleNormalizer
