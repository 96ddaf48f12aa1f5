#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "workbook/ExportCancellation.h"
#include "workbook/TimeZone.h"
#include "workbook/XLSXCell.h"
#include "workbook/XLSXSheet.h"

namespace workbook {
/// Writes Office Open XML workbooks (ECMA-376): one worksheet per sheet, each with a frozen,
/// filterable header row and typed cells.
///
///     XLSXWriter writer{.timeZone = TimeZone("UTC"), .modified = now, .creator = "Mirovan"};
///     std::vector<std::uint8_t> bytes = writer.data({XLSXSheet("Data", columns, rows)});
///
/// Failures: `ExportError` (`tooManyRows`, before anything is written, for a sheet longer than
/// `maxRowsPerSheet`), `platform::FileError`, and `platform::Cancelled` when the cancellation
/// object (polled every 500 rows) or the current task asks to stop.
struct XLSXWriter {
    static constexpr std::size_t maxCellLength = 32'767;  // UTF-16 units
    static constexpr std::string_view truncationMarker = " [truncated]";
    /// Rows a sheet holds below its header row: spreadsheets read no more than 1,048,576 rows.
    static constexpr std::int64_t maxRowsPerSheet = 1'048'575;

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

private:
    void writePackage(std::span<const XLSXSheet> sheets, const std::filesystem::path& destination,
                      mode_t permissions) const;
};
}  // namespace workbook
