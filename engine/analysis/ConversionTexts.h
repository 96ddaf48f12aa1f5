#pragma once

#include <string_view>

/// The user-facing texts of the statement checks. The swap text is also a key: the
/// conversion pipeline finds the reconciler's swapped-signs issue by comparing messages
/// with it, so both sides must use this one constant.
namespace mirovan::ConversionTexts {
inline constexpr std::string_view swapText =
    "The totals only add up if money in and money out are swapped, so the signs are probably the wrong way "
    "round. If the Money in and Money out columns are mixed up, change them in the Columns bar; if this is a "
    "card statement, turn on \"Card statement (flip signs)\".";

/// The warning of a sign-flip retry that balanced.
inline constexpr std::string_view signsFlipped =
    "The totals only added up with money in and money out swapped, so Mirovan flipped the signs (\"Card "
    "statement (flip signs)\" is now on). Check a few lines: spending should be negative.";
inline constexpr std::string_view amountsTooLarge =
    "The amounts on this statement are too large to add up exactly, so the totals can't be checked. Check "
    "the amount column.";
inline constexpr std::string_view noTableFound = "No transaction table was found in this file.";

inline constexpr std::string_view runningBalanceMismatch =
    "The balance printed on this line doesn't follow from the line before it. The amount or the balance may "
    "have been read wrongly.";
/// Follows the count of mismatches beyond the ones listed one by one.
inline constexpr std::string_view moreMismatchedLines =
    " more lines have a balance that doesn't follow from the line before.";
inline constexpr std::string_view noBalances =
    "This statement shows no opening or closing balance and no running balance, so the totals can't be "
    "checked. Look over the transactions yourself before relying on them.";
/// The no-balances issue of a statement that shows some balance, yet none to check against; the
/// review's totals card says the same.
inline constexpr std::string_view nothingToCompare =
    "This statement shows no opening or closing balance to compare against, so the totals can't be verified.";
/// The same for balances read from the running balance of the lines, which they cannot check.
inline constexpr std::string_view balancesFromTheLines =
    "The opening and closing balances come from the running balance of the lines themselves, so the totals "
    "can't be verified.";
/// The no-balances issue of a statement whose running balance cannot show what the lines left out
/// change.
inline constexpr std::string_view linesLeftOut =
    "Lines were left out of this statement, so the totals can't be verified from its running balance. Check "
    "the lines that were left out against your statement.";

// The pieces of the totals-don't-add-up message, around the amounts and the count.
inline constexpr std::string_view unbalancedStart = "The numbers don't add up. ";
inline constexpr std::string_view unbalancedAtStart = " at the start plus the ";
inline constexpr std::string_view unbalancedComesTo = " transactions comes to ";
inline constexpr std::string_view unbalancedStatementSays = ", but the statement says ";
inline constexpr std::string_view unbalancedDifference = " at the end. The difference is ";
inline constexpr std::string_view unbalancedEnd =
    ", so a transaction may be missing, read wrongly or counted twice.";
}  // namespace mirovan::ConversionTexts
