#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "messages/workbook/ExportCancellation.h"
#include "messages/workbook/TimeZone.h"
#include "messages/workbook/XLSXCell.h"
#include "messages/workbook/XLSXSheet.h"

namespace pelliton {
class ZipFileWriter;

/// Writes Office Open XML workbooks (ECMA-376): one worksheet per sheet, each with a frozen,
/// filterable header row and typed cells.
///
///     XLSXWriter writer{.timeZone = TimeZone("UTC"), .modified = now, .creator = "Mirovan"};
///     std::vector<std::uint8_t> bytes = writer.data({XLSXSheet("Data", columns, rows)});
///
/// Failures: `ExportError`, `platform::FileError`, and `platform::Cancelled` when the
/// cancellation object (polled every 500 rows) or the current task asks to stop.
struct XLSXWriter {
    static constexpr std::size_t maxCellLength = 32'767;  // UTF-16 units
    static constexpr std::string_view truncationMarker = " [truncated]";

    TimeZone timeZone{};
    double modified = 0;  // seconds since 2001-01-01 00:00 UTC
    std::optional<std::string> title{};
    std::string creator{};
    std::shared_ptr<ExportCancellation> cancellation{};

    /// Writes the workbook beside `destination` and renames it over it in one step; a
    /// folder at the destination is `fileNotWritten`. `sheets` must not be empty.
    void write(std::span<const XLSXSheet> sheets, const std::filesystem::path& destination) const;
    /// The workbook's bytes, written through a private temporary folder.
    [[nodiscard]] std::vector<std::uint8_t> data(std::span<const XLSXSheet> sheets) const;

    /// Streams one worksheet part into the open entry of `archive`.
    void writeSheet(const XLSXSheet& sheet, bool firstSheet, ZipFileWriter& archive) const;
    /// Appends one `c` element, or nothing for a cell that has no value to show.
    void appendCellXML(std::string& out, std::string_view reference, const XLSXCell& cell, bool wrap) const;
    /// The spreadsheet day number (1900 date system) of `moment` in `timeZone`.
    [[nodiscard]] double excelSerial(double moment) const;

    /// Plain integers below 10^15, else the shortest text that reads back to the same double.
    [[nodiscard]] static std::string numberText(double value);
    /// Drops characters XML cannot hold and cuts text longer than `maxCellLength` at a
    /// character boundary, appending `truncationMarker`.
    [[nodiscard]] static std::string sanitizedCellText(std::string_view text);
    [[nodiscard]] static bool needsXMLEscape(std::string_view text);
    static void appendXMLEscaped(std::string& out, std::string_view text);
    /// "A" for 0, "AA" for 26; empty for a negative index.
    [[nodiscard]] static std::string columnLetters(std::int64_t index);
    /// The used range "A1:E11", or "$A$1:$E$11" when `absolute`.
    [[nodiscard]] static std::string rangeReference(const XLSXSheet& sheet, bool absolute);
    /// The written name of the sheet at `index`; `taken` holds the lower-case names used so far.
    [[nodiscard]] static std::string sanitizedSheetName(std::string_view name, std::size_t index,
                                                        std::set<std::string>& taken);
    [[nodiscard]] static std::vector<std::string> sanitizedSheetNames(std::span<const XLSXSheet> sheets);

private:
    void writePackage(std::span<const XLSXSheet> sheets, const std::filesystem::path& destination,
                      mode_t permissions) const;
};
}  // namespace pelliton
