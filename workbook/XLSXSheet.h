#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "workbook/XLSXCell.h"
#include "workbook/XLSXColumn.h"

namespace workbook {
/// One worksheet: its rows in memory, or a count and a provider called once per row, in
/// order, while the sheet is written.
struct XLSXSheet {
    using Row = std::vector<XLSXCell>;
    using Provider = std::function<Row(std::int64_t)>;

    XLSXSheet(std::string name, std::vector<XLSXColumn> columns, std::vector<Row> rows)
        : name(std::move(name)), columns(std::move(columns)), rows(std::move(rows)) {}
    /// The streamed form; a negative count gives 0.
    XLSXSheet(std::string name, std::vector<XLSXColumn> columns, std::int64_t count, Provider provider)
        : name(std::move(name)),
          columns(std::move(columns)),
          providedCount(count < 0 ? 0 : count),
          provider(std::move(provider)) {}

    [[nodiscard]] std::int64_t rowCount() const {
        return providedCount ? *providedCount : static_cast<std::int64_t>(rows.size());
    }
    [[nodiscard]] Row row(std::int64_t index) const {
        return provider ? provider(index) : rows.at(static_cast<std::size_t>(index));
    }

    std::string name;
    std::vector<XLSXColumn> columns;
    std::vector<Row> rows;
    std::optional<std::int64_t> providedCount;
    Provider provider;
};
}  // namespace workbook
