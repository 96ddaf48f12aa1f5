#pragma once

#include <string>
#include <vector>

#include "engine/records/StatementTable.h"

/// Turns the words or cells of a document into a statement table.
namespace mirovan::TableBuilder {
/// The table of a delimited text file from its rows of cells, in file order: a column per
/// cell position, the data rows, and everything above them as other lines. Never fails.
[[nodiscard]] StatementTable fromCSV(const std::vector<std::vector<std::string>>& rows);
}  // namespace mirovan::TableBuilder
