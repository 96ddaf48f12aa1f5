#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/analysis/StatementParser.h"
#include "engine/records/ColumnRole.h"
#include "engine/records/ColumnSpan.h"
#include "engine/records/LayoutMapping.h"
#include "engine/records/TableRow.h"
#include "platform/Clock.h"

namespace mirovan {
/// A small statement table for parser tests, laid out like delimited text (column i spans i
/// to i + 1) unless `positioned` moves the columns apart.
struct StatementSheet {
    std::vector<ColumnSpan> columns;
    std::vector<TableRow> rows;
    std::vector<TableRow> otherLines;
    LayoutMapping mapping;

    [[nodiscard]] StatementParser::Result parse() const {
        return StatementParser::parse(columns, rows, otherLines, mapping);
    }

    /// Appends a row of cells, with no text of its own.
    StatementSheet& row(std::vector<std::string> cells, double confidence = 1.0) {
        rows.push_back(TableRow{.page = 0,
                                .y = static_cast<double>(rows.size()),
                                .cells = std::move(cells),
                                .confidence = confidence});
        return *this;
    }
    StatementSheet& other(std::string text) {
        otherLines.push_back(TableRow{.text = std::move(text)});
        return *this;
    }
    /// Columns 60 points wide, as a PDF table would have them.
    StatementSheet& positioned() {
        for (std::size_t index = 0; index < columns.size(); ++index) {
            columns[index].minX = 40.0 + 60.0 * static_cast<double>(index);
            columns[index].maxX = columns[index].minX + 55.0;
        }
        return *this;
    }
};

/// A sheet with the given headers and roles, read day first with a point for decimals.
inline StatementSheet sheet(const std::vector<std::pair<std::string, ColumnRole>>& layout) {
    StatementSheet result;
    for (std::size_t index = 0; index < layout.size(); ++index) {
        result.columns.push_back(ColumnSpan{.minX = static_cast<double>(index),
                                            .maxX = static_cast<double>(index + 1),
                                            .header = layout[index].first});
        result.mapping.roles.push_back(layout[index].second);
    }
    return result;
}

/// Date, description, amount and balance.
inline StatementSheet plainSheet() {
    return sheet({{"Date", ColumnRole::date},
                  {"Description", ColumnRole::description},
                  {"Amount", ColumnRole::amount},
                  {"Balance", ColumnRole::balance}});
}

/// The process clock at 15 June 2024, so year-less dates without a period read as 2024.
class ClockIn2024 {
public:
    ClockIn2024() : m_clock(740145600.0), m_scope(m_clock) {}

private:
    platform::FixedClock m_clock;
    platform::ScopedClock m_scope;
};
}  // namespace mirovan
