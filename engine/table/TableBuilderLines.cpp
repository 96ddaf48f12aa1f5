#include "engine/table/TableBuilder.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "engine/table/LeftEdgeOrder.h"
#include "engine/table/TBPatterns.h"
#include "engine/table/TableBuilderDetail.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace mirovan::TableBuilder::detail {
namespace {
/// A printed character's width in ems, roughly as a proportional font sets it.
double estimatedWidth(char32_t c) {
    if (platform::Unicode::isNumeric(c)) return 0.556;
    if (std::u32string_view(U".,:;/|'").find(c) != std::u32string_view::npos) return 0.278;
    if (c == U'-') return 0.333;
    if (u_isUUppercase(static_cast<UChar32>(c))) return 0.68;
    if (u_isULowercase(static_cast<UChar32>(c))) return 0.5;
    return 0.55;
}

std::string joinTexts(std::span<const TextItem> words) {
    std::size_t size = words.size();
    for (const TextItem& word : words) size += word.text.size();
    // Every line's text is joined: the words are copied into room made once, which is
    // cheaper than appending them one by one. A space goes before each word once some text
    // stands, so empty words at the start add none.
    std::string joined(size, ' ');
    std::size_t length = 0;
    for (const TextItem& word : words) {
        if (length > 0) joined[length++] = ' ';
        length += word.text.copy(joined.data() + length, word.text.size());
    }
    joined.resize(length);
    return joined;
}

/// A lone group of one to three digits followed by three digits: "1" and "234.56" printed apart.
bool isSplitNumber(const TextItem& previous, const TextItem& word) {
    static const platform::Regex leadingGroup(R"(^[-+(]?\d{1,3}$)");
    static const platform::Regex trailingGroup(R"(^\d{3}(?:[.,]\d{2})?\)?-?$)");
    return leadingGroup.contains(previous.text) && trailingGroup.contains(word.text);
}

/// A year, or the last digits of a date, that may follow a date on the first phrase.
bool isYearPiece(const TextItem& word) {
    static const platform::Regex yearPiece(R"(^\d{2,4}[,.]?$)");
    return yearPiece.contains(word.text);
}

/// Only the characters from space to tilde: no line breaks, which the patterns' `$` and `.`
/// treat apart, and nothing outside ASCII, where \d and \p{L} take in more.
bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::size_t digitRun(std::string_view text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && platform::Unicode::isASCIIDigit(text[end])) ++end;
    return end - from;
}

// Agrees with `dateGluedToLetters`: TableBuilderFastPathsTest.CutsGluedWordsAsThePatternsDo.
/// The length of the date the glued-date pattern takes from the start of printable ASCII
/// text, 0 without a match. Every digit run of a date ends at a separator or at the
/// letters, so no run can be taken in part.
std::size_t asciiGluedDateLength(std::string_view text) {
    const auto lettersAt = [&](std::size_t at) {
        return at + 1 < text.size() && platform::Unicode::isASCIILetter(text[at]) &&
               platform::Unicode::isASCIILetter(text[at + 1]);
    };
    const auto isAt = [&](std::size_t at, std::string_view chars) {
        return at < text.size() && chars.find(text[at]) != std::string_view::npos;
    };
    const std::size_t first = digitRun(text, 0);
    if (first == 0) return 0;
    // Day, month and year with any of the separators.
    if (first <= 2 && isAt(first, "./-")) {
        const std::size_t second = digitRun(text, first + 1);
        const std::size_t afterSecond = first + 1 + second;
        if (second >= 1 && second <= 2 && isAt(afterSecond, "./-")) {
            const std::size_t third = digitRun(text, afterSecond + 1);
            const std::size_t end = afterSecond + 1 + third;
            if (third >= 2 && third <= 4 && lettersAt(end)) return end;
        }
    }
    // The year first.
    if (first == 4 && isAt(4, "-") && digitRun(text, 5) == 2 && isAt(7, "-") && digitRun(text, 8) == 2 &&
        lettersAt(10)) {
        return 10;
    }
    // Day and month closed by a full stop.
    if (first <= 2 && isAt(first, ".")) {
        const std::size_t second = digitRun(text, first + 1);
        const std::size_t end = first + 1 + second + 1;
        if (second >= 1 && second <= 2 && isAt(end - 1, ".") && lettersAt(end)) return end;
    }
    // Day and month with a slash.
    if (first <= 2 && isAt(first, "/") && digitRun(text, first + 1) == 2 && lettersAt(first + 3)) {
        return first + 3;
    }
    return 0;
}

// Agrees with `lettersGluedToAmount`: TableBuilderFastPathsTest.CutsGluedWordsAsThePatternsDo.
/// The length of the letters the glued-amount pattern keeps of printable ASCII text, 0
/// without a match. The amount holds no letter, so the letters end at the last one.
std::size_t asciiGluedAmountCut(std::string_view text) {
    const auto last = std::find_if(text.rbegin(), text.rend(), platform::Unicode::isASCIILetter);
    if (last == text.rend()) return 0;
    const auto cut = static_cast<std::size_t>(text.rend() - last);
    const std::string_view amount = text.substr(cut);
    std::size_t at = !amount.empty() && amount.front() == '-' ? 1 : 0;
    // One to three digits, groups of three and two fraction digits, each after a separator.
    const std::size_t lead = digitRun(amount, at);
    if (lead == 0 || lead > 3) return 0;
    at += lead;
    std::size_t groups = 0;
    std::size_t lastRun = 0;
    while (at < amount.size()) {
        if (amount[at] != '.' && amount[at] != ',') return 0;
        const std::size_t run = digitRun(amount, at + 1);
        if (run == 0 || (groups > 0 && lastRun != 3)) return 0;
        at += 1 + run;
        lastRun = run;
        ++groups;
    }
    return groups > 0 && lastRun == 2 ? cut : 0;
}

/// True when the words' texts are plain ASCII without a digit.
bool isAsciiWithoutDigits(std::span<const TextItem> words) {
    return std::all_of(words.begin(), words.end(), [](const TextItem& word) {
        return std::none_of(word.text.begin(), word.text.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80 || platform::Unicode::isASCIIDigit(c);
        });
    });
}

/// Whether `word` joins the current phrase, `gap` points after its last word.
bool joinsPhrase(std::span<const TextItem> phrase, bool isFirstPhrase, const TextItem& word, double gap,
                 double h) {
    const TextItem& previous = phrase.back();
    if (gap <= 0.55 * h) {
        // A date opening the line stays apart from the description after it. Every date
        // needs a digit: plain ASCII words without one hold none.
        if (isFirstPhrase && gap > 0.15 * h && !isAsciiWithoutDigits(phrase) &&
            TBPatterns::isDateCell(joinTexts(phrase))) {
            return isYearPiece(word) || isSplitNumber(previous, word);
        }
        return true;
    }
    if (gap <= 0.9 * h) return isSplitNumber(previous, word);
    return false;
}
}  // namespace

std::vector<TextItem> splitGluedTokens(std::vector<TextItem> words) {
    static const platform::Regex dateGluedToLetters(
        R"(^(\d{1,2}[./-]\d{1,2}[./-]\d{2,4}|\d{4}-\d{2}-\d{2}|\d{1,2}\.\d{1,2}\.|\d{1,2}/\d{2})(?=\p{L}{2}))");
    static const platform::Regex lettersGluedToAmount(R"(^(.*\p{L})(-?\d{1,3}(?:[.,]\d{3})*[.,]\d{2})$)");

    // Most pages glue nothing: the words stay where they are until the first split.
    std::vector<TextItem> split;
    bool splitting = false;
    for (std::size_t index = 0; index < words.size(); ++index) {
        TextItem& word = words[index];
        std::size_t cut = 0;
        if (word.text.size() < 6) {
            // Both patterns need six characters, so at least six bytes: nothing to cut.
        } else if (isPrintableAscii(word.text)) {
            // Most words: the patterns' meaning on plain ASCII, read directly. A glued date
            // starts with a digit, a glued amount ends with one, and both stand next to
            // letters: plain dates and amounts, which have none, skip both.
            const bool startsWithDigit = platform::Unicode::isASCIIDigit(word.text.front());
            const bool endsWithDigit = platform::Unicode::isASCIIDigit(word.text.back());
            if ((startsWithDigit || endsWithDigit) &&
                std::any_of(word.text.begin(), word.text.end(), platform::Unicode::isASCIILetter)) {
                if (startsWithDigit) cut = asciiGluedDateLength(word.text);
                if (cut == 0 && endsWithDigit) cut = asciiGluedAmountCut(word.text);
            }
        } else if (platform::Unicode::characterCount(word.text) >= 6) {
            // A glued date starts with a digit and a glued amount ends with one (or with a line
            // break): words that start or end with another printable ASCII character skip the
            // pattern.
            const auto ruledOut = [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return byte >= 0x20 && byte < 0x80 && !platform::Unicode::isASCIIDigit(c);
            };
            std::optional<platform::Regex::Match> match;
            if (!ruledOut(word.text.front())) match = dateGluedToLetters.firstMatch(word.text);
            std::size_t group = 0;
            if (!match && !ruledOut(word.text.back())) {
                match = lettersGluedToAmount.firstMatch(word.text);
                group = 1;
            }
            if (match) cut = platform::Unicode::characterCount(match->group(word.text, group));
        }
        if (cut > 0) {
            if (!splitting) {
                splitting = true;
                split.reserve(words.size() + 1);
                std::move(words.begin(),
                          words.begin() + static_cast<std::ptrdiff_t>(index),
                          std::back_inserter(split));
            }
            auto [first, second] = splitItem(word, cut);
            split.push_back(std::move(first));
            split.push_back(std::move(second));
            continue;
        }
        if (splitting) split.push_back(std::move(word));
    }
    // Two returns, not one conditional: a conditional of two lists would copy the one taken.
    if (splitting) return split;
    return words;
}

std::pair<TextItem, TextItem> splitItem(const TextItem& word, std::size_t n) {
    const std::vector<std::size_t> boundaries = platform::Unicode::characterBoundaries(word.text);
    const std::size_t count = boundaries.size() - 1;
    n = std::min(n, count);
    double total = 0;
    double first = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string_view character(word.text.data() + boundaries[index],
                                         boundaries[index + 1] - boundaries[index]);
        const double width = estimatedWidth(platform::Unicode::decode(character).front());
        total += width;
        if (index < n) first += width;
    }

    const Rect& rect = word.rect;
    const double height = rect.maxY() - rect.minY();
    const double cut = rect.minX() + (total > 0 ? first / total : 0) * (rect.maxX() - rect.minX());
    TextItem head = word;
    head.text = word.text.substr(0, boundaries[n]);
    head.rect = Rect{.x = rect.minX(),
                     .y = rect.minY(),
                     .width = std::max(cut - rect.minX() - 0.2 * height, 1.0),
                     .height = height};
    TextItem tail = word;
    tail.text = word.text.substr(boundaries[n]);
    tail.rect = Rect{.x = cut, .y = rect.minY(), .width = std::max(rect.maxX() - cut, 1.0), .height = height};
    return {std::move(head), std::move(tail)};
}

namespace {
/// The phrase of `words`, which start at `firstWord` in their line's words, and whose texts
/// joined are `text`.
Phrase phraseOf(std::span<const TextItem> words, std::size_t firstWord, std::string text) {
    Phrase phrase{.text = std::move(text), .firstWord = firstWord, .wordCount = words.size()};
    if (!words.empty()) {
        phrase.minX = words.front().rect.minX();
        phrase.maxX = words.front().rect.maxX();
    }
    for (const TextItem& word : words) {
        phrase.minX = std::min(phrase.minX, word.rect.minX());
        phrase.maxX = std::max(phrase.maxX, word.rect.maxX());
        phrase.conf = std::min(phrase.conf, word.confidence);
    }
    phrase.isMoney = TBPatterns::isMoneyCell(phrase.text);
    return phrase;
}
}  // namespace

Phrase makePhrase(std::span<const TextItem> words, std::size_t firstWord) {
    return phraseOf(words, firstWord, joinTexts(words));
}

Line makeLine(std::int64_t page, std::vector<TextItem> words) {
    // Every line needs the same two lists for a moment: each thread keeps them from line to line.
    thread_local std::vector<double> heights;
    thread_local std::vector<std::size_t> starts;

    // 1. Order the words from left to right and take their median height (the upper one).
    stableSortByLeftEdge(words);
    heights.clear();
    for (const TextItem& word : words) heights.push_back(word.rect.maxY() - word.rect.minY());
    std::sort(heights.begin(), heights.end());
    const double h = heights.empty() ? 0 : heights[heights.size() / 2];

    // 2. Cut them into phrases at wide gaps, joining split numbers across moderate ones:
    // each phrase is a run of the ordered words, recorded by where it starts.
    starts.clear();
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (!starts.empty()) {
            const std::span<const TextItem> phrase(words.begin() + static_cast<std::ptrdiff_t>(starts.back()),
                                                   words.begin() + static_cast<std::ptrdiff_t>(index));
            const double gap = words[index].rect.minX() - phrase.back().rect.maxX();
            if (joinsPhrase(phrase, starts.size() == 1, words[index], gap, h)) continue;
        }
        starts.push_back(index);
    }

    // 3. Geometry, text and flags.
    Line line{.page = page, .h = h, .text = joinTexts(words)};
    if (!words.empty()) {
        line.minY = words.front().rect.minY();
        line.maxY = words.front().rect.maxY();
    }
    double centres = 0;
    for (const TextItem& word : words) {
        line.minY = std::min(line.minY, word.rect.minY());
        line.maxY = std::max(line.maxY, word.rect.maxY());
        centres += word.rect.minY() + (word.rect.maxY() - word.rect.minY()) / 2;
        line.conf = std::min(line.conf, word.confidence);
    }
    line.midY = words.empty() ? 0 : centres / static_cast<double>(words.size());
    line.phrases.reserve(starts.size());
    // Without empty words, which add no space to a join, each phrase's text is the piece of
    // the line's text that its words fill: cut out, not joined again.
    const bool cutsText =
        std::none_of(words.begin(), words.end(), [](const TextItem& word) { return word.text.empty(); });
    std::size_t offset = 0;  // where the phrase's text starts in the line's text
    for (std::size_t phrase = 0; phrase < starts.size(); ++phrase) {
        const std::size_t end = phrase + 1 < starts.size() ? starts[phrase + 1] : words.size();
        const std::span<const TextItem> phraseWords =
            std::span<const TextItem>(words).subspan(starts[phrase], end - starts[phrase]);
        if (!cutsText) {
            line.phrases.push_back(makePhrase(phraseWords, starts[phrase]));
            continue;
        }
        std::size_t length = phraseWords.size() - 1;
        for (const TextItem& word : phraseWords) length += word.text.size();
        line.phrases.push_back(phraseOf(phraseWords, starts[phrase], line.text.substr(offset, length)));
        offset += length + 1;
    }
    line.words = std::move(words);
    // A line of unusually many words leaves no lasting room behind.
    constexpr std::size_t keptWords = 1024;
    if (heights.capacity() > keptWords) {
        heights = {};
        starts = {};
    }

    line.hasMoney = std::any_of(line.phrases.begin(), line.phrases.end(), [](const Phrase& phrase) {
        // `isMoney` already answers for the whole text, which is its own last piece when it
        // has no space.
        return phrase.isMoney ||
               (phrase.text.find(' ') != std::string::npos && TBPatterns::lastPieceIsMoney(phrase.text));
    });
    // The first phrase's date is read once: the date index is 0 exactly when the line starts
    // with a date.
    line.dateIdx = datePhraseIndex(line.phrases);
    line.startsDate = line.dateIdx == 0;
    line.tableMoney = line.hasMoney;
    if (!line.startsDate && !line.hasMoney) {
        line.headerMask = std::count_if(line.phrases.begin(), line.phrases.end(), [](const Phrase& phrase) {
            return TBPatterns::headerWordMask(phrase.text) != 0;
        });
    }
    return line;
}

std::optional<std::int64_t> datePhraseIndex(std::span<const Phrase> phrases) {
    if (phrases.empty()) return std::nullopt;
    if (TBPatterns::dateStartLength(phrases[0].text) > 0) return 0;
    if (phrases[0].isMoney || phrases.size() < 2) return std::nullopt;
    if (TBPatterns::isDateCell(phrases[1].text)) return 1;
    if (phrases[1].isMoney || phrases.size() < 3) return std::nullopt;
    if (TBPatterns::isDateCell(phrases[2].text)) return 2;
    return std::nullopt;
}
}  // namespace mirovan::TableBuilder::detail
