#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/model/TxEdit.h"
#include "engine/records/DateOrder.h"
#include "engine/records/LocalDate.h"
#include "platform/Decimal.h"

// Reading what the user typed into the editing row of a transaction.
namespace mirovan {
/// The date typed for a line: year-month-day first, else read in the statement's `order`; a date
/// without a year gets `lineYear`, the year of the line being edited, so it never drifts into the
/// year the edit happens in.
[[nodiscard]] std::optional<LocalDate> parseEditDate(std::string_view text, DateOrder order,
                                                     std::int64_t lineYear);
/// The amount typed for a line, in point or comma style, with spaces, no-break spaces and the
/// minus sign U+2212 allowed.
[[nodiscard]] std::optional<platform::Decimal> parseEditAmount(std::string_view text);

/// The three texts of an editing row.
struct EditTexts {
    std::string date;
    std::string description;
    std::string amount;
};

/// The edit to commit, or the message to show under the fields; the date is checked first.
using SaveOutcome = std::variant<TxEdit, std::string>;
[[nodiscard]] SaveOutcome saveEdit(const EditTexts& texts, DateOrder order, std::int64_t lineYear);

/// `text` split at any Unicode white space, the pieces joined with single spaces.
[[nodiscard]] std::string normalizedDescription(std::string_view text);
}  // namespace mirovan
