#include "engine/analysis/MetadataExtractor.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/records/TextFold.h"
#include "engine/text/DateParser.h"
#include "platform/Clock.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::MetadataExtractor {
namespace {
using platform::Regex;
namespace Unicode = platform::Unicode;

constexpr std::array<std::string_view, 24> periodLabels{
    "period",   "periode",  "periodo",   "zeitraum", "statement",  "kontoutskrift", "kontoauszug", "releve",
    "extracto", "estratto", "afschrift", "utdrag",   "kontoudtog", "extrato",       "from",        "fra",
    "fran",     "von",      "du",        "dal",      "desde",      "van",           "through",     "thru",
};

// Plain substrings of the folded line, so the spaces belong to them; the en dash stands alone.
constexpr std::array<std::string_view, 12> rangeConnectors{
    " to ",
    " til ",
    " till ",
    " bis ",
    " au ",
    " al ",
    " tot ",
    " a ",
    " - ",
    "\u2013",
    " hasta ",
    " ate ",
};

constexpr std::array<std::string_view, 4> singleDatePhrases{
    "statement date", "closing date", "period ending", "as of"};

/// Numeric dates, then day–month name–year, then month name–day–year.
const std::array<Regex, 3>& dateRegexes() {
    static const std::array<Regex, 3> regexes{
        Regex(R"(\b\d{4}[-/.]\d{1,2}[-/.]\d{1,2}\b|\b\d{1,2}[-/. ]\d{1,2}[-/. ]\d{2,4}\b)"),
        Regex(R"(\b\d{1,2}(?:st|nd|rd|th|er|\.)?\s*(?:de\s+)?[\p{L}]{3,12}\.?,?\s*(?:de\s+)?\d{4}\b)"),
        Regex(R"(\b[\p{L}]{3,9}\.?\s+\d{1,2}(?:st|nd|rd|th)?,?\s+\d{4}\b)"),
    };
    return regexes;
}

/// A day, a month name and a two-digit year ("31 MAR 25"), as a summary strip prints its dates;
/// never the hour of a time ("05 Apr 14:32"). Read for the period only, where a label or a range
/// says the text is a date.
std::vector<std::string> twoDigitYearDates(std::string_view text) {
    static const Regex regex(R"((?<![0-9])[0-9]{1,2}\.?\s?[\p{L}]{3,9}\.?\s[0-9]{2}(?![0-9]|[.:,/][0-9]))");
    std::vector<std::string> dates;
    for (const Regex::Match& match : regex.allMatches(text)) dates.emplace_back(match.group(text, 0));
    return dates;
}

/// The fewest digits any date pattern needs.
constexpr std::size_t fewestDateDigits = 4;

/// True when the text is plain ASCII with too few digits for any date pattern; other text
/// may hold digits of other scripts.
bool cannotHoldDate(std::string_view text) {
    std::size_t digits = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) return false;
        if (Unicode::isASCIIDigit(c)) ++digits;
    }
    return digits < fewestDateDigits;
}

/// False only when the text is plain ASCII and holds no year the day–month name–year and
/// month name–day–year patterns could end in: a run of exactly four digits after a space or a
/// letter, or after a full stop or comma that follows a letter (a comma may follow a full stop).
bool mayHoldYearAfterWords(std::string_view text) {
    const auto isDigit = Unicode::isASCIIDigit;
    const auto isLetter = Unicode::isASCIILetter;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    std::size_t index = 0;
    while (index < text.size()) {
        if (!isDigit(text[index])) {
            ++index;
            continue;
        }
        const std::size_t start = index;
        while (index < text.size() && isDigit(text[index])) ++index;
        if (index - start != 4 || start == 0) continue;
        const char before = text[start - 1];
        const char twoBefore = start >= 2 ? text[start - 2] : '\0';
        if (before == '/' || before == '-') continue;
        if (before == '.' && !isLetter(twoBefore)) continue;
        if (before == ',' && !isLetter(twoBefore) && twoBefore != '.') continue;
        return true;
    }
    return false;
}

bool containsLetter(std::string_view text) {
    const std::u32string characters = Unicode::decode(text);
    return std::any_of(characters.begin(), characters.end(), Unicode::isAlphabetic);
}

bool containsAnyPhrase(std::string_view line, std::span<const std::string_view> phrases) {
    const std::string spaced = TextFold::spacedWords(line);
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        return TextFold::containsSpacedPhrase(spaced, phrase);
    });
}

/// The candidates that read as real days under `order`; a missing year is the current one.
std::vector<LocalDate> datesOf(std::span<const std::string> candidates, DateOrder order) {
    std::vector<LocalDate> dates;
    for (const std::string& candidate : candidates) {
        const auto partial = DateParser::parsePartial(candidate, order);
        if (!partial) continue;
        const std::int64_t year = partial->year.value_or(platform::clock().currentYear());
        if (!LocalDate::isValid(year, partial->month, partial->day)) continue;
        dates.push_back(LocalDate{.year = year, .month = partial->month, .day = partial->day});
    }
    return dates;
}
}  // namespace

std::vector<std::string> dateCandidates(std::string_view text) {
    struct Note {
        std::size_t position = 0;  // UTF-16 units, as the matches are ordered
        std::size_t length = 0;
        std::string text;
    };
    if (cannotHoldDate(text)) return {};
    const bool wordDatesPossible = mayHoldYearAfterWords(text);
    std::vector<Note> notes;
    for (const Regex& regex : dateRegexes()) {
        if (&regex != &dateRegexes().front() && !wordDatesPossible) continue;
        for (const Regex::Match& match : regex.allMatches(text)) {
            const Regex::Range& range = match.groups[0];
            notes.push_back(Note{range.utf16Location, range.utf16Length, std::string(match.group(text, 0))});
        }
    }
    // Of matches at one position the earlier pattern's comes first.
    std::stable_sort(
        notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.position < b.position; });

    std::vector<std::string> kept;
    std::size_t keptEnd = 0;
    for (Note& note : notes) {
        if (!kept.empty() && note.position < keptEnd) continue;
        keptEnd = note.position + note.length;
        kept.push_back(std::move(note.text));
    }
    return kept;
}

Period period(std::span<const std::string> lines, std::optional<DateOrder> dateOrder) {
    // 1. Every line's date candidates; 2. the date order they show; 3. the first range line,
    // or else the first line that gives the statement date.
    // Only the lines with candidates are kept, with their positions: most lines have none.
    std::vector<std::pair<std::size_t, std::vector<std::string>>> candidates;
    std::vector<std::string> samples;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::vector<std::string> found = dateCandidates(lines[index]);
        if (found.empty() && !cannotHoldDate(lines[index])) found = twoDigitYearDates(lines[index]);
        if (found.empty()) continue;
        for (const std::string& candidate : found) {
            if (!containsLetter(candidate)) samples.push_back(candidate);
        }
        candidates.emplace_back(index, std::move(found));
    }
    const DateParser::OrderInference inferred = DateParser::inferOrder(samples);
    // A given order only settles what the lines leave ambiguous.
    const DateOrder order = dateOrder && inferred.ambiguous ? *dateOrder : inferred.order;

    Period result;
    bool rangeFound = false;
    bool singleFound = false;
    for (const auto& [index, lineCandidates] : candidates) {
        std::vector<LocalDate> dates = datesOf(lineCandidates, order);
        if (dates.empty()) continue;
        const std::string& line = lines[index];
        const std::string folded = TextFold::fold(line);
        const bool labelled = containsAnyPhrase(line, periodLabels);

        if (dates.size() >= 2) {
            const bool connected =
                std::any_of(rangeConnectors.begin(), rangeConnectors.end(), [&](std::string_view c) {
                    return folded.find(c) != std::string::npos;
                });
            if ((labelled || connected) && !rangeFound) {
                std::sort(dates.begin(), dates.end());
                result.start = dates.front();
                result.end = dates.back();
                rangeFound = true;
                singleFound = true;
            }
        } else if (!singleFound && !rangeFound) {
            if (containsAnyPhrase(line, singleDatePhrases) ||
                (labelled && TextFold::containsPhrase(line, "dato"))) {
                result.end = dates.front();
                singleFound = true;
            }
        }
    }
    return result;
}
}  // namespace mirovan::MetadataExtractor
