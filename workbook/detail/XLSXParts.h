#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/XLSXCell.h"
#include "workbook/XLSXSheet.h"
#include "workbook/XLSXWriter.h"

namespace workbook {
class ZipFileWriter;
}  // namespace workbook

/// The worksheet XML and the texts of an XLSX package: the writer's phases and tests share them.
namespace workbook::detail {
/// Streams one worksheet part into the open entry of `archive`.
void writeSheet(const XLSXWriter& writer, const XLSXSheet& sheet, bool firstSheet, ZipFileWriter& archive);
/// Appends one `c` element, or nothing for a cell that has no value to show.
void appendCellXML(const XLSXWriter& writer, std::string& out, std::string_view reference,
                   const XLSXCell& cell, bool wrap);
/// The whole seconds of `moment` in the writer's `timeZone`, counted from day 0 of the 1900 date
/// system; none for a moment too far away to count exactly.
[[nodiscard]] std::optional<std::int64_t> serialSeconds(const XLSXWriter& writer, double moment);
/// The spreadsheet day number (1900 date system) of `moment` in the writer's `timeZone`.
[[nodiscard]] double excelSerial(const XLSXWriter& writer, double moment);
/// The time of day of `moment` in the writer's `timeZone` as a fraction of a day, from its whole
/// seconds rather than from the fraction of a rounded serial.
[[nodiscard]] double excelTimeOfDay(const XLSXWriter& writer, double moment);

/// Plain integers below 10^15, else the shortest text that reads back to the same double.
[[nodiscard]] std::string numberText(double value);
/// Drops characters XML cannot hold and cuts text longer than `XLSXWriter::maxCellLength` at a
/// character boundary, appending `XLSXWriter::truncationMarker`.
[[nodiscard]] std::string sanitizedCellText(std::string_view text);
[[nodiscard]] bool needsXMLEscape(std::string_view text);
void appendXMLEscaped(std::string& out, std::string_view text);
/// "A" for 0, "AA" for 26; empty for a negative index.
[[nodiscard]] std::string columnLetters(std::int64_t index);
enum class Reference { relative, absolute };
/// The used range: "A1:E11" relative, "$A$1:$E$11" absolute.
[[nodiscard]] std::string rangeReference(const XLSXSheet& sheet, Reference reference);
/// The written name of the sheet at `index`; `taken` holds the lower-case names used so far.
[[nodiscard]] std::string sanitizedSheetName(std::string_view name, std::size_t index,
                                             std::set<std::string>& taken);
[[nodiscard]] std::vector<std::string> sanitizedSheetNames(std::span<const XLSXSheet> sheets);
}  // namespace workbook::detail
