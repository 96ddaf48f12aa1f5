/*
 * Reduces text to a plain form in which case, accents and spacing no longer matter, and finds
 * whole phrases in it. Pure ASCII takes short paths; other text is lowered, decomposed and
 * filtered through ICU. Words are cut from the folded form and joined with single spaces, so a
 * phrase test becomes a plain substring search.
 */
#include "engine/records/TextFold.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/Fatal.h"
#include "platform/Unicode.h"

namespace mirovan::TextFold {
namespace {
namespace Unicode = platform::Unicode;

using platform::Unicode::isASCII;

/// The full lower-case mapping of one scalar, without locale or context rules. Only
/// U+0130 has an unconditional full mapping that differs from its simple one.
void appendLowercase(icu::UnicodeString& out, char32_t c) {
    // The dot U+0307 written here is a combining mark that `fold` drops later, so U+0130 ends as a
    // plain "i".
    if (c == 0x130) {
        out.append(static_cast<UChar32>(U'i')).append(static_cast<UChar32>(0x307));
        return;
    }
    out.append(u_tolower(static_cast<UChar32>(c)));
}

std::string foldASCII(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Starting as if after a space makes leading white space write nothing: "  A \t B " becomes "a
    // b " here and "a b" after the trim.
    bool atSpace = true;
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            if (!atSpace) out.push_back(' ');
            atSpace = true;
        } else {
            out.push_back(platform::Unicode::asciiLowercased(c));
            atSpace = false;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

const icu::Normalizer2& decomposition() {
    // ICU owns this shared instance, so it is kept by reference and must not be deleted. The
    // static looks it up once, also when several threads arrive together.
    static const icu::Normalizer2& instance = []() -> const icu::Normalizer2& {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status)) platform::fatal("text fold: no canonical decomposition");
        return *nfd;
    }();
    return instance;
}

/// Whether the character starting at `offset` belongs to a word: its first scalar decides.
bool startsWord(std::string_view text, std::size_t offset) {
    UChar32 first;
    auto index = static_cast<int32_t>(offset);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), first);
    // U8_NEXT gives a negative value for ill-formed UTF-8, which then counts as outside a word.
    if (first < 0) return false;
    return Unicode::isAlphabetic(static_cast<char32_t>(first)) ||
           Unicode::isNumeric(static_cast<char32_t>(first));
}
}  // namespace

std::string fold(std::string_view text) {
    if (isASCII(text)) return foldASCII(text);

    // 1. Lower case, scalar by scalar.
    icu::UnicodeString lowered;
    // Lowering comes first so that capitals reach the switch below in the form it lists: U+0141
    // becomes U+0142 and then "l".
    for (const char32_t c : Unicode::decode(text)) appendLowercase(lowered, c);

    // 2. Canonical decomposition.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = decomposition().normalize(lowered, status);
    if (U_FAILURE(status)) platform::fatal("text fold: decomposition failed");

    // 3. Drop the combining diacritical marks, spell out five letters, make white space single.
    std::string out;
    out.reserve(text.size());
    bool atSpace = true;
    const auto write = [&](std::string_view piece) {
        out.append(piece);
        atSpace = false;
    };
    for (int32_t i = 0; i < decomposed.length();) {
        const auto c = static_cast<char32_t>(decomposed.char32At(i));
        // The index counts UTF-16 units, so a scalar beyond U+FFFF moves it by two.
        i += U16_LENGTH(c);
        // After decomposition "é" is "e" followed by U+0301; skipping the mark leaves "e".
        if (c >= 0x300 && c <= 0x36F) continue;
        // These letters have no canonical decomposition, so step 2 leaves them whole. Each
        // `continue` goes on with the outer loop and skips the general write below.
        switch (c) {
            case 0xDF: write("ss"); continue;
            case 0xE6: write("ae"); continue;
            case 0xF8: write("o"); continue;
            case 0x111: write("d"); continue;
            case 0x142: write("l"); continue;
            default: break;
        }
        // White_Space holds the no-break and thin spaces too.
        if (Unicode::isWhiteSpace(c)) {
            if (!atSpace) out.push_back(' ');
            atSpace = true;
            continue;
        }
        write(Unicode::encode(c));
    }

    // 4. No trailing space.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::vector<std::string> words(std::string_view text) {
    if (isASCII(text)) {
        // Folding ASCII only lowers letters and merges white space, which no word holds: the
        // words are the runs of letters and digits, lowered.
        const auto belongs = [](char c) {
            return platform::Unicode::isASCIILetter(c) || platform::Unicode::isASCIIDigit(c);
        };
        // Counting the word starts first lets the result reserve its exact size: "ab 12-c" has
        // three.
        std::size_t count = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (belongs(text[at]) && (at == 0 || !belongs(text[at - 1]))) ++count;
        }
        std::vector<std::string> result;
        result.reserve(count);
        for (std::size_t at = 0; at < text.size();) {
            if (!belongs(text[at])) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < text.size() && belongs(text[end])) ++end;
            std::string& word = result.emplace_back(text.substr(at, end - at));
            for (char& c : word) c = platform::Unicode::asciiLowercased(c);
            at = end;
        }
        return result;
    }
    const std::string folded = fold(text);
    // Accented text often folds to ASCII, as "Über 5" does to "uber 5", and then needs no
    // character boundaries.
    if (isASCII(folded)) {
        // Each byte is a character, and only letters and digits are alphabetic or numeric.
        std::vector<std::string> result;
        const auto belongs = [](char c) {
            return platform::Unicode::isASCIILowercase(c) || platform::Unicode::isASCIIDigit(c);
        };
        for (std::size_t at = 0; at < folded.size();) {
            if (!belongs(folded[at])) {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < folded.size() && belongs(folded[end])) ++end;
            result.emplace_back(folded, at, end - at);
            at = end;
        }
        return result;
    }
    // Boundaries are taken in pairs, so the last one serves as an end and is not tested as a
    // start. Marks that stay attached to a letter follow that letter into its word.
    const std::vector<std::size_t> boundaries = Unicode::characterBoundaries(folded);
    std::vector<std::string> result;
    std::size_t wordStart = 0;
    bool inWord = false;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const std::size_t start = boundaries[i];
        const bool belongs = startsWord(folded, start);
        if (belongs && !inWord) wordStart = start;
        if (!belongs && inWord) result.emplace_back(folded.substr(wordStart, start - wordStart));
        inWord = belongs;
    }
    // A word that runs to the end of the text meets no character that closes it in the loop.
    if (inWord) result.emplace_back(folded.substr(wordStart));
    return result;
}

bool containsPhrase(std::string_view text, std::string_view foldedPhrase) {
    return containsSpacedPhrase(spacedWords(text), foldedPhrase);
}

std::string spacedWords(std::string_view text) {
    std::string joined = " ";
    for (const std::string& word : words(text)) joined.append(word).push_back(' ');
    // Text without words gives two spaces, so an empty phrase, sought as two spaces, is found
    // there but not in " a b ".
    if (joined.size() == 1) joined.push_back(' ');
    return joined;
}

bool containsSpacedPhrase(std::string_view spaced, std::string_view foldedPhrase) {
    // The spaces at both ends force whole words: " bal " does not occur in " total balance ",
    // while " balance " does. The caller must pass the phrase folded and single-spaced, since
    // "Balance" would match nothing.
    std::string phrase = " ";
    phrase.append(foldedPhrase).push_back(' ');
    return spaced.find(phrase) != std::string_view::npos;
}
}  // namespace mirovan::TextFold
