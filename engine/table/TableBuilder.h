#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/records/ExtractedDocument.h"
#include "engine/records/ExtractedPage.h"
#include "engine/records/StatementTable.h"

/// Turns the words or cells of a document into a statement table.
namespace mirovan::TableBuilder {
/// The table of a document's pages of positioned words: the transaction table's columns
/// and rows and every other line. Never fails; without a recognisable table every line is
/// an other line.
[[nodiscard]] StatementTable build(std::span<const ExtractedPage> pages);
/// `fromCSV` of the rows of a delimited text, `build` of the pages of any other document.
[[nodiscard]] StatementTable build(const ExtractedDocument& document);
/// The table of a delimited text file from its rows of cells, in file order: a column per
/// cell position, the data rows, and everything above them as other lines. Never fails.
[[nodiscard]] StatementTable fromCSV(const CSVRows& rows);
}  // namespace mirovan::TableBuilder
