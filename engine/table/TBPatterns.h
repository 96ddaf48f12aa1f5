#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/Regex.h"

/// The shared questions of table building: does a text start with a date, is it money,
/// does it hold column-header words. Every pattern is compiled case-insensitively, once,
/// on first use, and is read-only afterwards, so any thread may use it.
namespace mirovan::TBPatterns {
/// The month names of the supported languages joined with "|", longest first.
[[nodiscard]] const std::string& monthNames();

/// The month names of `monthNames`, in the same order.
[[nodiscard]] const std::vector<std::string_view>& monthWords();

/// The date-start patterns, each anchored at the start, in their fixed order: the six of the
/// numeric and month-name dates, then an English ordinal day before a month name («12th Feb»).
[[nodiscard]] const std::vector<platform::Regex>& dateStartRegexes();
/// A weekday name or abbreviation with its full stop, comma and following spaces.
[[nodiscard]] const platform::Regex& weekdayPrefixRegex();
/// One money value with exactly two fraction digits and nothing else.
[[nodiscard]] const platform::Regex& moneyCellRegex();
/// CR/DR, currency codes and signs, parentheses and sign characters around an amount.
[[nodiscard]] const platform::Regex& currencyMarkerRegex();
/// Searched anywhere in the folded, lower-cased text of a line.
[[nodiscard]] const platform::Regex& carriedForwardRegex();
/// Searched anywhere in the folded, lower-cased text of a line.
[[nodiscard]] const platform::Regex& pageFooterRegex();

/// Header words, lower case and without diacritics; compare with `foldedWords`.
[[nodiscard]] const std::unordered_set<std::string>& dateHeaderWords();
[[nodiscard]] const std::unordered_set<std::string>& descriptionHeaderWords();
[[nodiscard]] const std::unordered_set<std::string>& moneyHeaderWords();

/// The bits of `headerWordMask`.
inline constexpr int dateHeaderBit = 1;
inline constexpr int descriptionHeaderBit = 2;
inline constexpr int moneyHeaderBit = 4;

/// Length in UTF-16 units of the folded, lower-cased text of the date at the start of
/// `text`, a leading weekday included; 0 when the text does not start with a date.
[[nodiscard]] std::size_t dateStartLength(std::string_view text);
/// True when the whole text is a date: `dateStartLength` equals the number of characters
/// of the folded, lower-cased text.
[[nodiscard]] bool isEntirelyDate(std::string_view text);
/// True when the text, trimmed of spaces, commas and asterisks, is not empty and nothing
/// but a date.
[[nodiscard]] bool isDateCell(std::string_view text);
/// True when the text, stripped of currency and sign markers, is one money value.
[[nodiscard]] bool isMoneyCell(std::string_view text);
/// The runs of letters of the folded, lower-cased text; digits separate words.
[[nodiscard]] std::vector<std::string> foldedWords(std::string_view text);
/// Which header word sets the text's words belong to, as the bits above (0 for none).
[[nodiscard]] int headerWordMask(std::string_view text);
/// True when the last space-separated piece of the text is a money cell.
[[nodiscard]] bool lastPieceIsMoney(std::string_view text);
/// True when the whole text, or its last space-separated piece, is a money cell.
[[nodiscard]] bool endsWithMoney(std::string_view text);

namespace detail {
/// `dateStartLength` of text already folded and lower-cased, by the patterns themselves.
/// Plain ASCII takes a faster way to the same answer.
[[nodiscard]] std::size_t dateStartLengthByPatterns(std::string_view folded);
/// `isMoneyCell` by the patterns themselves; plain ASCII takes a faster way to the same answer.
[[nodiscard]] bool isMoneyCellByPatterns(std::string_view text);
}  // namespace detail
}  // namespace mirovan::TBPatterns
