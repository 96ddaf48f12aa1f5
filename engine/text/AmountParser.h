#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/AmountMarker.h"
#include "engine/text/ParsedAmount.h"

namespace platform {
class Regex;
}

/// Reads money amounts written in any of the national styles a statement may use:
/// «1,234.56», «1.234,56», «1 234,56», «1'234.56», «(1,234.56)», «1,234.56-», «USD 1,234.56»,
/// «1,234.56 DR», «−1 234,56 €». Every operation is pure and never throws; text that only
/// partly looks like money gives no value.
///
/// A decimal separator argument is a hint, the layout's separator ("." or ","), used only for the
/// ambiguous shape of one to three digits, one separator and exactly three digits («1,234»); no
/// hint counts as ".".
namespace mirovan::AmountParser {
/// A money text with currency, marker and sign taken off.
struct CleanedAmount {
    bool negative = false;
    std::optional<AmountMarker> marker;
    /// Only ASCII digits, ".", ",", " " and "'"; begins with a digit, "." or "," and ends with a digit.
    std::string body;
    bool explicitSign = false;
    friend bool operator==(const CleanedAmount&, const CleanedAmount&) = default;
};

/// The digits of a cleaned number body.
struct NumberParts {
    std::string
        integerDigits;  // ASCII digits, grouping removed; "0" for a body that starts with the separator
    std::string fractionDigits;  // 1 to 6 ASCII digits, or empty without a decimal separator
    /// The decimal separator the digits themselves prove, '.' or ','; none when ambiguous.
    std::optional<char> separatorVote;
    friend bool operator==(const NumberParts&, const NumberParts&) = default;
};

struct SeparatorInference {
    std::string separator = ".";  // "." or ","
    bool decided = false;         // false for a tie or when no sample voted
    friend bool operator==(const SeparatorInference&, const SeparatorInference&) = default;
};

/// Longest text, in characters, that `clean` accepts once marks and currency are gone.
inline constexpr std::size_t maxCleanedCharacters = 40;

/// One amount filling the whole text, or no value.
[[nodiscard]] std::optional<ParsedAmount> parse(
    std::string_view text, std::optional<std::string_view> decimalSeparator = std::nullopt);
/// The `value` of `parse`.
[[nodiscard]] std::optional<platform::Decimal> value(
    std::string_view text, std::optional<std::string_view> decimalSeparator = std::nullopt);
/// True for an amount with a fraction, or (unless `requireFraction`) a whole one of fewer than 8 digits.
[[nodiscard]] bool looksLikeAmount(std::string_view text, bool requireFraction);
/// The decimal separator most samples prove; (".", false) for a tie or no votes.
[[nodiscard]] SeparatorInference inferDecimalSeparator(std::span<const std::string> samples);
/// The amounts with a fraction inside free text, in text order, each read from one to four
/// adjacent space-separated tokens (longest first).
[[nodiscard]] std::vector<ParsedAmount> parseLoose(
    std::string_view text, std::optional<std::string_view> decimalSeparator = std::nullopt);
/// One amount of `parseLoose` and where it stands: the tokens it was read from, counted from 0
/// among the space-separated pieces of `stripMarks(text)`.
struct LocatedAmount {
    ParsedAmount amount;
    std::size_t firstToken = 0;
    std::size_t tokenCount = 0;
    friend bool operator==(const LocatedAmount&, const LocatedAmount&) = default;
};

/// `parseLoose` with the place of each amount.
[[nodiscard]] std::vector<LocatedAmount> locateLoose(
    std::string_view text, std::optional<std::string_view> decimalSeparator = std::nullopt);
/// The tokens `LocatedAmount` counts: the space-separated pieces of `stripMarks(text)`.
[[nodiscard]] std::vector<std::string> looseTokens(std::string_view text);
/// The text trimmed of marks and white space, with typographic dashes, spaces, apostrophes and
/// full-width punctuation replaced by their ASCII forms.
[[nodiscard]] std::string stripMarks(std::string_view text);
/// The sign, marker and number body of a money text, or no value when anything else remains.
[[nodiscard]] std::optional<CleanedAmount> clean(std::string_view text);
/// The integer and fraction digits of a `CleanedAmount::body`, or no value for an implausible grouping.
[[nodiscard]] std::optional<NumberParts> splitNumber(
    std::string_view body, std::optional<std::string_view> decimalSeparator = std::nullopt);
/// Only ASCII digits and the characters space ' ( ) + , - . (the empty text too).
[[nodiscard]] bool isPlainNumberText(std::string_view text);

namespace detail {
/// `clean` of a text already through `stripMarks`, without the quick refusal of text that holds
/// something no step can take away.
[[nodiscard]] std::optional<CleanedAmount> cleanStripped(std::string s);
/// `parse` of the commonest amount shapes, «-1,234.56» and «995.50» (ASCII digits, an optional
/// leading minus, "," groups of three, "." and two fraction digits) and the same with "." and
/// "," swapped («-1.234,56», «995,50»), read directly; no value for any other text, which the
/// general rules read. Both readings agree wherever this one answers.
[[nodiscard]] std::optional<ParsedAmount> parsePlainMoney(std::string_view text);
/// `parse` by the general rules alone.
[[nodiscard]] std::optional<ParsedAmount> parseByRules(std::string_view text,
                                                       std::optional<std::string_view> decimalSeparator);
}  // namespace detail

/// Currency symbols, codes and local names, compiled once.
[[nodiscard]] const platform::Regex& currencyRegex();
/// A CR or DR marker at the start or the end of a text, compiled once.
[[nodiscard]] const platform::Regex& crDrRegex();
}  // namespace mirovan::AmountParser
