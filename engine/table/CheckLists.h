#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "engine/records/TextItem.h"
#include "engine/table/TableBuilderDetail.h"

/// Finds lines that list several paid checks side by side ("1234 03/02 150.00 1235* 03/05
/// 75.00") and gives each check a line of its own, placed in the columns of the ordinary
/// transaction lines. With MIROVAN_DEBUG_CK in the environment it traces to standard error.
namespace mirovan::CheckLists {
/// One check: its number, date and amount words.
using Entry = std::array<TextItem, 3>;

/// The document's lines, each check-entry line replaced by one line per check when at
/// least two such lines exist; otherwise the lines unchanged.
[[nodiscard]] TableBuilder::detail::PageLines detect(TableBuilder::detail::PageLines lines);
/// The line's checks in left-to-right order; no value when the line is no check-entry line.
[[nodiscard]] std::optional<std::vector<Entry>> entryCells(const TableBuilder::detail::Line& line);
/// Where the columns of a split check line come from.
enum class CheckColumns {
    documentGeometry,  // the date, description and amount columns of the whole document
    ownFirstEntry,     // the line's own first entry
};
/// One page's lines with each check-entry line split, sorted by vertical centre.
[[nodiscard]] std::vector<TableBuilder::detail::Line> split(std::vector<TableBuilder::detail::Line> lines,
                                                            CheckColumns columns,
                                                            std::span<const double> dateXs, double amountEdge,
                                                            std::span<const double> descriptionXs);
}  // namespace mirovan::CheckLists
