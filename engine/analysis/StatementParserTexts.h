#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// The user-facing texts of the statement parser's issues. A quoted piece of the statement
/// stands between straight double quotation marks, followed by a full stop.
namespace mirovan::StatementParserTexts {
inline constexpr std::string_view noTable =
    "No table of transactions was found in this file. If it is a scan, try a sharper copy; otherwise tell us "
    "which layout it uses.";
inline constexpr std::string_view noDateColumn =
    "No date column is set. Choose which column holds the dates.";
inline constexpr std::string_view noAmountColumn =
    "No amount column is set. Choose which column holds the amounts, or the debit and credit columns.";

inline constexpr std::string_view ambiguousOrderStart =
    "Every date on this statement fits both day-month and month-day, so we read them as ";
inline constexpr std::string_view monthFirst = "month first (03/04 is March 4)";
inline constexpr std::string_view dayFirst = "day first (03/04 is 3 April)";
inline constexpr std::string_view ambiguousOrderEnd = ". If that's wrong, change the date format.";

// Each is followed by a quoted piece of the statement.
inline constexpr std::string_view amountUnreadable = "The amount on this line couldn't be read: ";
inline constexpr std::string_view dateUnreadable = "This line has an amount but its date couldn't be read: ";
inline constexpr std::string_view dateNotRead =
    "The date on this line couldn't be read, so the line was read as one without a date: ";
inline constexpr std::string_view leftOutWithoutDate =
    "This line has an amount but no date, so it was left out: ";
inline constexpr std::string_view amountFromBalance =
    "The amount on this line was not readable, so it was worked out from the running balance: ";
inline constexpr std::string_view blurryLine =
    "The scan was blurry on this line, so check the date and amount: ";

/// Follows the count of inherited dates.
inline constexpr std::string_view inheritedDates =
    " lines have no date of their own, so Mirovan used the date of the line above (this statement prints the "
    "date once per day).";
/// "No amount was found for the line dated " + date + ": " + quoted description.
inline constexpr std::string_view noAmountStart = "No amount was found for the line dated ";
/// Follows the count of pending lines.
inline constexpr std::string_view pendingLeftOut =
    " pending transactions on this statement were left out because they are not posted yet.";
/// "The amount " + cell text in quotation marks + `cutOffEnd`.
inline constexpr std::string_view cutOffStart = "The amount ";
inline constexpr std::string_view cutOffEnd =
    " has one decimal while all the others have two, so it may be cut off in the file. Check it against your "
    "statement.";

/// The issue for dates printed without a year on a statement that prints no year anywhere: the
/// years they were read in, ascending, the current one named so when it is the only one.
[[nodiscard]] inline std::string guessedYear(std::span<const std::int64_t> years, std::int64_t currentYear) {
    std::string named;
    if (years.size() == 1 && years.front() == currentYear) {
        named = "the current year, " + std::to_string(currentYear);
    } else {
        for (std::size_t index = 0; index < years.size(); ++index) {
            if (index > 0) named += index + 1 == years.size() ? " and " : ", ";
            named += std::to_string(years[index]);
        }
    }
    return "No year is printed on this statement, so Mirovan read its dates in " + named +
           ". If that's wrong, change the dates before you export.";
}

/// `text` between straight double quotation marks.
[[nodiscard]] inline std::string inQuotes(std::string_view text) {
    std::string result;
    result.reserve(text.size() + 2);
    result += '"';
    result += text;
    result += '"';
    return result;
}

/// `text` between straight double quotation marks and a full stop after them.
[[nodiscard]] inline std::string quoted(std::string_view text) { return inQuotes(text) + "."; }

/// The issue for a statement whose later lines belong to other accounts. `ending` is the last
/// digits of the converted account, or empty.
[[nodiscard]] inline std::string multipleAccounts(std::int64_t accountCount, std::string_view ending,
                                                  std::size_t convertedCount, std::int64_t leftOutCount) {
    std::string text =
        "This statement has " + std::to_string(accountCount) + " accounts; Mirovan converted the first one";
    if (!ending.empty()) {
        text += " (ending ";
        text += ending;
        text += ")";
    }
    text += ", " + std::to_string(convertedCount) + " transactions. The " + std::to_string(leftOutCount) +
            " transactions of the other account";
    if (accountCount > 2) text += "s";
    text += " were left out. Convert the statement again with only the other account if you need it.";
    return text;
}
}  // namespace mirovan::StatementParserTexts
