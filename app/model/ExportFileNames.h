#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/records/StatementInfo.h"

// The names exported files are proposed under: the bank, the account's last letters or digits and the
// statement's month, cleaned of what file systems refuse.
namespace mirovan::ExportFileNames {
/// The longest characters kept of a proposed name.
inline constexpr std::size_t maxCharacters = 80;
/// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t maxFileNameBytes = 255;
/// Room kept for " " and a run's counter (up to seven digits), "." and the longest extension.
inline constexpr std::size_t reservedBytes = 8 + 1 + 9;

/// The base name (no extension, never empty) for a statement with `info` read from `fileName`; at
/// most `maxCharacters` characters and `maxFileNameBytes - reservedBytes` bytes, cut between characters.
[[nodiscard]] std::string suggestedExportName(const StatementInfo& info, std::string_view fileName);
/// `name`, or "name 2", "name 3", ... the first whose lower case is not in `used`; records it there.
[[nodiscard]] std::string uniqueName(std::string_view name, std::unordered_set<std::string>& used);
/// A single space for a character file systems refuse (/ \ : * ? " < > |, controls, format
/// characters), else the character itself.
[[nodiscard]] std::string mapForbiddenCharacter(char32_t c);
}  // namespace mirovan::ExportFileNames
