#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "messages/bundle/RedactionTerms.h"
#include "messages/records/Date.h"
#include "messages/records/Message.h"
#include "messages/render/WholeSecondDateFormatter.h"
#include "workbook/TimeZone.h"

/// Every name the exhibit bundle puts on disk: safe on common file systems, bounded in UTF-8
/// bytes and UTF-16 units, unique in the bundle and free of redacted words.
namespace pelliton::ExportNaming {
/// UTF-8 bytes and UTF-16 units of the title part of the folder name.
inline constexpr std::int64_t titleByteLimit = 150;
inline constexpr std::int64_t titleUnitLimit = 120;
/// UTF-16 units of the whole folder base name.
inline constexpr std::int64_t folderNameUnitLimit = 72;
/// UTF-16 units of the label part of the folder name.
inline constexpr std::int64_t labelUnitLimit = 28;
/// UTF-16 units of an attachment's path inside the export folder's parent.
inline constexpr std::int64_t attachmentPathUnitBudget = 156;
inline constexpr std::int64_t labelByteLimit = 60;
inline constexpr std::int64_t folderNameByteLimit = 140;
/// The lowest limit any sanitising accepts.
inline constexpr std::int64_t lowestLimit = 8;

/// CON, PRN, AUX, NUL, and COM and LPT with 0-9, ¹, ² or ³: names some systems reserve.
[[nodiscard]] const std::unordered_set<std::string>& reservedDeviceNames();
/// A plain file name without separators, reserved or invisible characters, within both limits
/// (a reserved device name gains "_", one more character); `fallback` as passed when nothing
/// is left.
[[nodiscard]] std::string sanitizeFileName(std::string_view text, std::string_view fallback,
                                           std::int64_t maxBytes, std::int64_t maxUnits);
/// Whole grapheme clusters from the start within both limits; a short alphanumeric extension
/// is kept when asked. Empty when no character of the stem fits.
[[nodiscard]] std::string truncateFileName(std::string_view text, std::int64_t maxBytes,
                                           std::int64_t maxUnits, bool keepExtension);
/// Without "." and " " at both ends.
[[nodiscard]] std::string trimDotsAndSpaces(std::string_view text);
/// "label - title - first day to last day", scrubbed of redaction terms and bounded.
[[nodiscard]] std::string folderBaseName(const std::optional<std::string>& label, std::string_view title,
                                         const std::vector<Message>& messages, const workbook::TimeZone& zone,
                                         Date exportDate, const RedactionTerms& terms);
/// The name, or the first "stem (n).ext" from n = 2 whose lower-cased form is not in `used`;
/// the answer's lower-cased form is added to `used`.
[[nodiscard]] std::string uniqueFileName(std::string_view name, std::unordered_set<std::string>& used);
[[nodiscard]] WholeSecondDateFormatter posixFormatter(std::string_view pattern,
                                                      const workbook::TimeZone& zone);
/// The part after the last "." of the last path component; empty for none or a leading dot.
[[nodiscard]] std::string pathExtension(std::string_view name);
}  // namespace pelliton::ExportNaming
