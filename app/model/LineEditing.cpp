/*
 * Parses the date, amount and description typed for a transaction into a TxEdit. saveEdit runs the
 * parsers in order and stops at the first that gives no value, returning a message instead. The
 * date and amount parsers first settle what the text's form leaves ambiguous, such as a missing
 * year or a comma's role, and hand the rest to DateParser and AmountParser.
 */
#include "app/model/LineEditing.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "app/model/AppTexts.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
namespace Unicode = platform::Unicode;

/// A base-10 integer with an optional "+" and leading zeros; no value when it does not fit.
std::optional<std::int64_t> plainInteger(std::string_view piece) {
    // std::from_chars does not accept a leading "+", so it is removed first.
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
    }
    if (piece.empty()) {
        return std::nullopt;
    }
    // This refuses a "-", which std::from_chars would accept, and a second "+".
    for (const char c : piece) {
        if (!Unicode::isASCIIDigit(c)) {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc{} || end != piece.data() + piece.size()) {
        return std::nullopt;
    }
    return value;
}

// Empty pieces are kept, so "2024--05" gives three pieces, the middle one empty; text without a
// hyphen gives one piece.
std::vector<std::string_view> splitAtHyphens(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto hyphen = text.find('-', start);
        pieces.push_back(text.substr(start, hyphen == std::string_view::npos ? hyphen : hyphen - start));
        if (hyphen == std::string_view::npos) {
            return pieces;
        }
        start = hyphen + 1;
    }
}

/// Runs of number characters, and whether any letter occurs.
struct TextShape {
    int numberRuns = 0;
    bool hasLetter = false;
};

// Counts groups of adjacent numeric characters: "12/03/2024" has three, "12 Mar" has one and a
// letter. A character that is both numeric and alphabetic counts only as a number.
TextShape shapeOf(std::string_view text) {
    TextShape shape;
    bool inRun = false;
    for (const char32_t c : Unicode::decode(text)) {
        const bool number = Unicode::isNumeric(c);
        if (number && !inRun) {
            ++shape.numberRuns;
        }
        inRun = number;
        shape.hasLetter = shape.hasLetter || (Unicode::isAlphabetic(c) && !number);
    }
    return shape;
}

// `from` must not be empty, or the search would never move forward.
std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(from, start);
        out.append(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) {
            return out;
        }
        out.append(to);
        start = at + from.size();
    }
}
}  // namespace

std::optional<LocalDate> parseEditDate(std::string_view text, DateOrder order, std::int64_t lineYear) {
    const auto trimmed = Unicode::trimWhiteSpace(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    // The four-character first piece tells "2024-01-31" from "31-01-2024", which is left to
    // DateParser.
    if (const auto pieces = splitAtHyphens(trimmed); pieces.size() == 3 && pieces[0].size() == 4) {
        const auto year = plainInteger(pieces[0]);
        const auto month = plainInteger(pieces[1]);
        const auto day = plainInteger(pieces[2]);
        // A piece that is not a plain integer, as in "2024-Jan-05", falls through to DateParser.
        if (year && month && day) {
            // A year-month-day text is final: a date that is not real is not read another way.
            if (!LocalDate::isValid(*year, *month, *day)) {
                return std::nullopt;
            }
            return LocalDate{*year, *month, *day};
        }
    }
    const auto date = DateParser::parse(trimmed, order, lineYear);
    if (!date) {
        return std::nullopt;
    }
    // Because lineYear can fill in a missing year, a successful parse is not enough: two number
    // groups without a letter are still refused.
    if (const auto shape = shapeOf(trimmed); shape.numberRuns < 3 && !shape.hasLetter) {
        return std::nullopt;  // "12/03" could be either of two days; a month name settles it
    }
    if (!date->isValid()) {
        return std::nullopt;
    }
    return date;
}

std::optional<platform::Decimal> parseEditAmount(std::string_view text) {
    std::string cleaned{Unicode::trimWhiteSpace(text)};
    // Spaces go first so that grouped digits close up: "1 234,50" becomes "1234,50" before the
    // separators are examined.
    cleaned = replacedAll(cleaned, "\u00a0", "");
    cleaned = replacedAll(cleaned, " ", "");
    cleaned = replacedAll(cleaned, "\u2212", "-");
    if (cleaned.empty()) {
        return std::nullopt;
    }

    const auto lastComma = cleaned.rfind(',');
    const auto lastPoint = cleaned.rfind('.');
    const bool hasComma = lastComma != std::string::npos;
    const bool hasPoint = lastPoint != std::string::npos;
    // A sign is passed over, so "-0,125" is a fraction like "0,125" and not minus 125.
    const std::string_view unsigned_ =
        std::string_view(cleaned).substr(cleaned.starts_with('-') || cleaned.starts_with('+') ? 1 : 0);
    const auto commaCount = std::count(cleaned.begin(), cleaned.end(), ',');
    std::string_view separator = ".";
    // When both marks occur, the later one is the decimal separator: "1.234,50" takes the comma,
    // "1,234.50" the point.
    if (hasComma && hasPoint) {
        separator = lastComma > lastPoint ? "," : ".";
    } else if (hasComma && commaCount > 1) {
        separator = ".";
    } else if (hasComma && cleaned.size() - lastComma - 1 == 3 && !unsigned_.starts_with("0,")) {
        separator = ".";
    } else if (hasComma) {
        separator = ",";
    }
    // Commas judged to be grouping are removed here, so "1,234" reaches the parser as "1234".
    if (separator == "." && hasComma && !hasPoint) {
        cleaned = replacedAll(cleaned, ",", "");
    }
    return AmountParser::value(cleaned, separator);
}

std::string normalizedDescription(std::string_view text) {
    std::string out;
    std::size_t offset = 0;
    std::size_t wordStart = 0;
    // Appends the word that ends at `end`; an empty one is skipped, so runs of white space and
    // blank ends add nothing, and "  a   b " becomes "a b".
    const auto flush = [&](std::size_t end) {
        if (end > wordStart) {
            if (!out.empty()) {
                out += ' ';
            }
            out.append(text.substr(wordStart, end - wordStart));
        }
    };
    while (offset < text.size()) {
        const std::size_t before = offset;
        // nextCodePoint moves `offset` past the character, so `before` is the word's end and
        // `offset` the next word's start, even for multi-byte white space.
        if (Unicode::isWhiteSpace(Unicode::nextCodePoint(text, offset))) {
            flush(before);
            wordStart = offset;
        }
    }
    // The last word has no white space after it to trigger a flush.
    flush(text.size());
    return out;
}

SaveOutcome saveEdit(const EditTexts& texts, DateOrder order, std::int64_t lineYear) {
    const auto date = parseEditDate(texts.date, order, lineYear);
    if (!date) {
        return std::string(AppTexts::editDateInvalid);
    }
    const auto amount = parseEditAmount(texts.amount);
    if (!amount) {
        return std::string(AppTexts::editAmountInvalid);
    }
    // The variant's type tells the caller the outcome: a TxEdit is an edit to commit, a string a
    // message. The description is never a reason to refuse.
    return TxEdit{.date = date, .description = normalizedDescription(texts.description), .amount = amount};
}
}  // namespace mirovan
