/*
 * Classifies code points and decodes, counts, folds and trims UTF-8 text on top of ICU. Decoding
 * goes through nextCodePoint and previousCodePoint, which turn ill-formed bytes into U+FFFD, while
 * isValidUTF8 stops at the first such error. Whole-text functions such as characterCount, nfc and
 * the case mappings answer plain ASCII themselves and hand other text to ICU. Grapheme work shares
 * one iterator per thread through forEachCharacterEnd. ICU failures go through check to fatal.
 */
#include "platform/Unicode.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "platform/Fatal.h"

namespace platform::Unicode {
namespace {
constexpr char32_t replacementCharacter = 0xFFFD;

// Steps back from `offset` to the start of the code point that ends there, the mirror of
// nextCodePoint. `offset` must be above 0, as U8_PREV reads the byte before it.
char32_t previousCodePoint(std::string_view text, std::size_t& offset) {
    UChar32 c;
    auto index = static_cast<int32_t>(offset);
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, index, c);
    offset = static_cast<std::size_t>(index);
    return c < 0 ? replacementCharacter : static_cast<char32_t>(c);
}

// U_FAILURE is true for errors only, so ICU's warning codes pass. Called after each step, it lets
// the next one reuse the same status.
void check(UErrorCode status, std::string_view what) {
    if (U_FAILURE(status))
        fatal(std::string("unicode: ").append(what).append(": ").append(u_errorName(status)));
}

/// Each thread gets its own grapheme iterator, cloned from one built once.
icu::BreakIterator& characterIterator() {
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> iterator(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(status, "character break iterator");
        return iterator;
    }();
    // An iterator holds its text and position, so threads cannot share one; cloning the prototype
    // spares each thread the building of its own.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator(prototype->clone());
    return *iterator;
}

/// Visits the byte offset after each character until `visit` returns false.
template <typename Visit>
void forEachCharacterEnd(std::string_view text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
    check(status, "utext");
    // One iterator serves all calls on this thread, so `visit` must not itself start a walk over
    // characters: that would replace the text under this loop.
    auto& iterator = characterIterator();
    iterator.setText(&utext, status);
    check(status, "character break iterator text");
    for (int32_t end = iterator.next(); end != icu::BreakIterator::DONE; end = iterator.next()) {
        if (!visit(static_cast<std::size_t>(end))) break;
    }
    // Detach the iterator from the text before the UText goes out of scope.
    iterator.setText(icu::UnicodeString());
    utext_close(&utext);
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// ICU owns the instance, so it is never deleted here. The "nfc" data serves both directions:
// UNORM2_COMPOSE gives NFC and UNORM2_DECOMPOSE gives NFD.
const icu::Normalizer2& normalizer(UNormalization2Mode mode) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getInstance(nullptr, "nfc", mode, status);
    check(status, "normalizer");
    return *instance;
}

enum class CaseMapping { lower, upper, fold };

// Within ASCII, lower-casing and folding are the same, so the shortcut tells only `upper` apart.
// Beyond it the length may change: upper-casing "ß" gives "SS".
std::string mapCase(std::string_view text, CaseMapping mapping) {
    if (isASCII(text)) {
        std::string result(text);
        for (char& c : result) {
            if (mapping == CaseMapping::upper) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return result;
    }
    std::string result;
    // The sink appends to `result`; the size is only a hint for reserving space, not a limit.
    icu::StringByteSink<std::string> sink(&result, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
    // The root locale: no Turkish or Lithuanian rules whatever the process locale is.
    switch (mapping) {
        case CaseMapping::lower: icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status); break;
        case CaseMapping::upper: icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status); break;
        case CaseMapping::fold:
            icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece, sink, nullptr, status);
            break;
    }
    check(status, "case mapping");
    return result;
}

// Narrows a view from both ends and copies nothing, so the result is valid only as long as the
// bytes behind `text`.
template <typename Predicate>
std::string_view trim(std::string_view text, Predicate inSet) {
    // Most texts start and end with a plain ASCII character outside the set.
    if (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80 &&
        static_cast<unsigned char>(text.back()) < 0x80 && !inSet(static_cast<char32_t>(text.front())) &&
        !inSet(static_cast<char32_t>(text.back()))) {
        return text;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        // The decoder moves `next`, not `start`, so the first code point outside the set stays in
        // the result.
        if (!inSet(nextCodePoint(text, next))) break;
        start = next;
    }
    std::size_t end = text.size();
    // Stopping at `start` keeps the two scans from crossing: for two spaces `start` is already 2,
    // and the result is an empty view.
    while (end > start) {
        std::size_t previous = end;
        if (!inSet(previousCodePoint(text, previous))) break;
        end = previous;
    }
    return text.substr(start, end - start);
}
}  // namespace

// "Spaces" are the tab and the space separators (Zs), so no-break, thin and ideographic
// spaces count; the line breaks are LF, VT, FF, CR, NEL, LS and PS.
bool isSpaceOrTab(char32_t c) {
    if (c < 0x80) return c == U' ' || c == U'\t';
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isSpaceOrLineBreak(char32_t c) {
    return isSpaceOrTab(c) || (c >= U'\n' && c <= U'\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char32_t c) {
    if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isFormatCharacter(char32_t c) {
    if (c < 0x80) return false;
    return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR;
}

bool isAlphabetic(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Wider than isDecimalDigit: ½ has a numeric type and counts here, but its category is not Nd.
bool isNumeric(char32_t c) {
    if (c < 0x80) return c >= U'0' && c <= U'9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isDecimalDigit(char32_t c) {
    if (c < 0x80) return c >= U'0' && c <= U'9';
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isLetterOrDigit(char32_t c) { return isAlphabetic(c) || isNumeric(c); }

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// `offset` must be below `text.size()`. Ill-formed input still moves it by at least one byte,
// which is what ends the loops in decode, utf16Length and trim.
char32_t nextCodePoint(std::string_view text, std::size_t& offset) {
    UChar32 c;
    const auto length = static_cast<int32_t>(text.size());
    auto index = static_cast<int32_t>(offset);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, length, c);
    offset = static_cast<std::size_t>(index);
    return c < 0 ? replacementCharacter : static_cast<char32_t>(c);
}

std::u32string decode(std::string_view text) {
    std::u32string result;
    // A code point takes at least one byte, so the byte count is enough room for the whole result.
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) result.push_back(nextCodePoint(text, offset));
    return result;
}

std::string encode(std::u32string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char32_t c : text) {
        // U8_APPEND_UNSAFE checks nothing, so surrogates and values above 0x10FFFF must be
        // replaced first; UTF-8 has no form for them.
        const UChar32 scalar =
            (c > 0x10FFFF || U_IS_SURROGATE(c)) ? replacementCharacter : static_cast<UChar32>(c);
        char buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(buffer, length, scalar);
        result.append(buffer, static_cast<std::size_t>(length));
    }
    return result;
}

std::string encode(char32_t c) { return encode(std::u32string_view(&c, 1)); }

bool isValidUTF8(std::string_view bytes) {
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t index = 0; index < length;) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), index, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t length = 0;
    // A code point above U+FFFF takes two units: "a😀" is five bytes and has length 3.
    for (std::size_t offset = 0; offset < text.size();) length += U16_LENGTH(nextCodePoint(text, offset));
    return length;
}

std::size_t characterCount(std::string_view text) {
    if (isASCII(text)) {
        // Every ASCII character stands alone except CR LF, which is one.
        std::size_t pairs = 0;
        // The comparison adds 0 or 1: "a\r\nb" has four bytes and one pair, so three characters.
        for (std::size_t i = 1; i < text.size(); ++i) pairs += text[i - 1] == '\r' && text[i] == '\n';
        return text.size() - pairs;
    }
    std::size_t count = 0;
    forEachCharacterEnd(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string characterPrefix(std::string_view text, std::size_t count) {
    // Needed because the visitor takes a character before it compares; without this, a count of 0
    // would return the first one.
    if (count == 0) return {};
    std::size_t end = 0;
    std::size_t taken = 0;
    forEachCharacterEnd(text, [&](std::size_t characterEnd) {
        end = characterEnd;
        // Stops the walk at the last wanted character. When the text runs out first, `end` is
        // already at its end and the whole text is returned.
        return ++taken < count;
    });
    return std::string(text.substr(0, end));
}

std::vector<std::size_t> characterBoundaries(std::string_view text) {
    std::vector<std::size_t> boundaries{0};
    if (isASCII(text)) {
        for (std::size_t i = 1; i <= text.size(); ++i) {
            // No boundary falls between CR and LF, matching the grapheme rule: "a\r\nb" gives {0,
            // 1, 3, 4}.
            if (i < text.size() && text[i - 1] == '\r' && text[i] == '\n') continue;
            boundaries.push_back(i);
        }
        return boundaries;
    }
    forEachCharacterEnd(text, [&](std::size_t end) {
        boundaries.push_back(end);
        return true;
    });
    return boundaries;
}

std::string nfc(std::string_view text) {
    // ASCII text is already in NFC.
    if (isASCII(text)) return std::string(text);
    std::string result;
    icu::StringByteSink<std::string> sink(&result, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    normalizer(UNORM2_COMPOSE)
        .normalizeUTF8(
            0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr, status);
    check(status, "nfc");
    return result;
}

std::string lowercased(std::string_view text) { return mapCase(text, CaseMapping::lower); }

std::string uppercased(std::string_view text) { return mapCase(text, CaseMapping::upper); }

std::string caseFolded(std::string_view text) { return mapCase(text, CaseMapping::fold); }

namespace {
// A stroke is a diacritic that Unicode does not decompose; without this "Beløp" would never
// meet the header word "belop".
UChar32 withoutStroke(UChar32 c) {
    // Lower-case letters are enough, because foldCaseAndDiacritics lowers the text first: Ø
    // arrives as ø.
    switch (c) {
        case 0x00F8: return 'o';  // ø
        case 0x0111: return 'd';  // đ
        case 0x0142: return 'l';  // ł
        default: return c;
    }
}
}  // namespace

// Lowers, decomposes, drops the marks and composes again: "É" becomes é, then e with U+0301, then
// "e". The order matters, since marks can be dropped only once decomposition has split them from
// their letters.
std::string foldCaseAndDiacritics(std::string_view text) {
    if (isASCII(text)) return lowercased(text);
    icu::UnicodeString unicode = fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = normalizer(UNORM2_DECOMPOSE).normalize(unicode, status);
    check(status, "nfd");
    icu::UnicodeString withoutMarks;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // Only nonspacing marks go. Spacing marks, such as many Indic vowel signs, are part of the
        // word and stay.
        if (u_charType(c) != U_NON_SPACING_MARK) withoutMarks.append(withoutStroke(c));
        // The index counts UTF-16 units, so a code point above U+FFFF moves it by two.
        i += U16_LENGTH(c);
    }
    // Compose again so letters without marks (Hangul, for one) read as they came in.
    const icu::UnicodeString composed = normalizer(UNORM2_COMPOSE).normalize(withoutMarks, status);
    check(status, "nfc");
    return toUTF8(composed);
}

std::string_view trimSpaceOrTab(std::string_view text) { return trim(text, isSpaceOrTab); }

std::string_view trimSpaceOrLineBreak(std::string_view text) { return trim(text, isSpaceOrLineBreak); }

std::string_view trimWhiteSpace(std::string_view text) { return trim(text, isWhiteSpace); }
}  // namespace platform::Unicode
