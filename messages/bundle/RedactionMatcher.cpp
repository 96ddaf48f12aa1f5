/*
 * Finds redaction terms in a text by comparing folded forms, then maps the hits back to the text
 * as it was passed. Terms are validated and folded into keys when a matcher is built; a text is
 * folded by the same code on each call, which also records where each folded scalar came from.
 * Each key is searched with Knuth-Morris-Pratt, and the hits are widened to whole grapheme
 * clusters and merged. Terms and text must go through the same folding, or a key would miss its
 * own word.
 */
#include "messages/bundle/RedactionMatcher.h"

#include <algorithm>
#include <unordered_map>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "messages/bundle/GraphemeRanges.h"
#include "messages/bundle/detail/UTF16Text.h"
#include "platform/Fatal.h"
#include "platform/SHA256.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
// The null package name selects ICU's built-in data. ICU owns the returned instance, so callers
// must not delete it.
const icu::Normalizer2& normalizer(const char* name, UNormalization2Mode mode) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getInstance(nullptr, name, mode, status);
    if (U_FAILURE(status)) platform::fatal("redaction matching: no normalizer");
    return *instance;
}

const icu::Normalizer2& nfd() {
    // ICU keeps NFC and NFD under the one name "nfc"; the decompose mode is what makes this NFD.
    static const icu::Normalizer2& instance = normalizer("nfc", UNORM2_DECOMPOSE);
    return instance;
}

const icu::Normalizer2& nfkc() {
    static const icu::Normalizer2& instance = normalizer("nfkc", UNORM2_COMPOSE);
    return instance;
}

icu::UnicodeString normalized(const icu::Normalizer2& form, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = form.normalize(text, status);
    if (U_FAILURE(status)) platform::fatal("redaction matching: normalisation failed");
    return result;
}

bool isWidthVariant(UChar32 scalar) {
    const auto type = u_getIntPropertyValue(scalar, UCHAR_DECOMPOSITION_TYPE);
    return type == U_DT_WIDE || type == U_DT_NARROW;
}

bool isCombiningMark(UChar32 scalar) {
    const auto category = u_charType(scalar);
    return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ||
           category == U_ENCLOSING_MARK;
}

/// The case-, diacritic- and width-insensitive folding of a short string: canonical
/// decomposition, half- and full-width forms to their plain forms, full case folding, and the
/// nonspacing marks the decomposition exposes removed.
std::vector<char32_t> platformFold(const icu::UnicodeString& text) {
    icu::UnicodeString decomposed = normalized(nfd(), text);
    icu::UnicodeString widened;
    for (int32_t index = 0; index < decomposed.length();) {
        const UChar32 scalar = decomposed.char32At(index);
        index += U16_LENGTH(scalar);
        // Compatibility mapping is limited to width variants: full-width "Ａ" becomes "A", while a
        // superscript "²" stays apart from "2". Applying NFKC to the whole string would merge such
        // characters as well.
        if (isWidthVariant(scalar)) {
            widened.append(normalized(nfkc(), icu::UnicodeString(scalar)));
        } else {
            widened.append(scalar);
        }
    }
    widened.foldCase(U_FOLD_CASE_DEFAULT);
    // Decomposes again so that marks in whatever the width and case steps produced stand alone for
    // the removal below.
    const icu::UnicodeString again = normalized(nfd(), widened);
    std::vector<char32_t> result;
    for (int32_t index = 0; index < again.length();) {
        const UChar32 scalar = again.char32At(index);
        index += U16_LENGTH(scalar);
        // Only nonspacing marks go. Spacing marks, such as the Devanagari vowel sign U+093E, stay
        // and take part in matching.
        if (u_charType(scalar) == U_NON_SPACING_MARK) continue;
        result.push_back(static_cast<char32_t>(scalar));
    }
    return result;
}

/// True when folding leaves the scalar as it is: no decomposition, no case folding, no width
/// variant and no mark (most emoji, CJK and stroked letters), so ICU need not be asked.
bool foldsToItself(char32_t scalar) {
    const auto c = static_cast<UChar32>(scalar);
    // Each test must hold, because a scalar accepted here skips the folding entirely.
    return nfd().isInert(c) && !u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED) && !isWidthVariant(c) &&
           !isCombiningMark(c);
}

// Folds one scalar without its neighbours, so the result can be cached by scalar. It may be empty,
// as for a combining acute, or longer than one, as for "ß", which gives "ss".
std::vector<char32_t> foldScalar(char32_t scalar) {
    if (foldsToItself(scalar)) return {scalar};
    std::vector<char32_t> result;
    for (const char32_t folded : platformFold(icu::UnicodeString(static_cast<UChar32>(scalar)))) {
        if (isInvisibleScalar(folded)) continue;
        if (isCombiningMark(static_cast<UChar32>(folded))) {
            icu::UnicodeString probe(u'a');
            probe.append(static_cast<UChar32>(folded));
            if (platformFold(probe).size() == 1) continue;
        }
        result.push_back(folded);
    }
    return result;
}
}  // namespace

bool isInvisibleScalar(char32_t scalar) {
    // The soft hyphen U+00AD is the lowest default-ignorable code point, so ASCII leaves here
    // without a property lookup.
    if (scalar < 0xAD) return false;
    return scalar == 0x061C ||
           u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// The three vectors grow together, so one index reads a folded scalar and its origin. "a", U+200B,
// "b" gives the scalars a, b with starts 0, 2 and ends 1, 3; the invisible scalar leaves no entry.
FoldedText foldForMatchingUTF16(const icu::UnicodeString& text) {
    FoldedText folded;
    const auto capacity = static_cast<std::size_t>(text.length());
    folded.scalars.reserve(capacity);
    folded.starts.reserve(capacity);
    folded.ends.reserve(capacity);
    // Holds each distinct non-ASCII scalar's folding for this call, so that a text in one script
    // does not ask ICU again for every repeated letter.
    std::unordered_map<char32_t, std::vector<char32_t>> cache;
    for (int32_t offset = 0; offset < text.length();) {
        const auto scalar = static_cast<char32_t>(text.char32At(offset));
        const int32_t width = U16_LENGTH(scalar);
        if (scalar <= 0x7F) {
            folded.scalars.push_back(scalar >= U'A' && scalar <= U'Z' ? scalar + 0x20 : scalar);
            folded.starts.push_back(offset);
            folded.ends.push_back(offset + 1);
        } else if (!isInvisibleScalar(scalar)) {
            auto found = cache.find(scalar);
            if (found == cache.end()) found = cache.emplace(scalar, foldScalar(scalar)).first;
            // Every piece carries the offsets of the whole input scalar: "ß" at 0 yields two
            // entries for s, both 0 to 1, so a hit on either one covers the full letter.
            for (const char32_t piece : found->second) {
                folded.scalars.push_back(piece);
                folded.starts.push_back(offset);
                folded.ends.push_back(offset + width);
            }
        }
        offset += width;
    }
    return folded;
}

FoldedText foldForMatching(std::string_view text) { return foldForMatchingUTF16(detail::toUTF16(text)); }

namespace {
/// The Knuth-Morris-Pratt failure table of a non-empty key.
std::vector<std::size_t> failureTable(const std::vector<char32_t>& key) {
    // Each entry is the length of the longest proper prefix of the key that also ends at that
    // index, which is where a search resumes after a mismatch. For "abab" the table is 0, 0, 1, 2.
    std::vector<std::size_t> failure(key.size(), 0);
    for (std::size_t index = 1, matched = 0; index < key.size(); ++index) {
        while (matched > 0 && key[index] != key[matched]) matched = failure[matched - 1];
        if (key[index] == key[matched]) ++matched;
        failure[index] = matched;
    }
    return failure;
}

/// Calls `found` with the start of each non-overlapping occurrence of `key` in `text`.
template <class Found>
void scan(const std::vector<char32_t>& key, const std::vector<std::size_t>& failure,
          const std::vector<char32_t>& text, Found&& found) {
    // The table must have been made from this same key, since its entries are used as indices into
    // it.
    const std::size_t keyLength = key.size();
    if (keyLength == 0 || text.size() < keyLength) return;
    for (std::size_t index = 0, matched = 0; index < text.size(); ++index) {
        while (matched > 0 && text[index] != key[matched]) matched = failure[matched - 1];
        if (text[index] == key[matched]) ++matched;
        // Resetting at a full match also keeps matched below the key length, so key[matched] stays
        // in range on the next scalar. "aa" in "aaaa" is found at 0 and 2, not at 1.
        if (matched == keyLength) {
            found(index + 1 - keyLength);
            matched = 0;  // the next occurrence begins after this one
        }
    }
}
}  // namespace

std::vector<std::size_t> kmpSearch(const std::vector<char32_t>& key, const std::vector<char32_t>& text) {
    std::vector<std::size_t> starts;
    if (key.empty() || text.size() < key.size()) return starts;
    scan(key, failureTable(key), text, [&](std::size_t start) { starts.push_back(start); });
    return starts;
}

std::string sha256Hex(std::string_view text) { return platform::SHA256::hex(platform::SHA256::hash(text)); }

std::string RedactionMatcher::visibleText(std::string_view term) {
    std::string visible;
    visible.reserve(term.size());
    for (std::size_t offset = 0; offset < term.size();) {
        const std::size_t start = offset;
        const char32_t scalar = platform::Unicode::nextCodePoint(term, offset);
        // Copies the original bytes, so the visible term keeps its case and accents; only the key
        // is folded.
        if (!isInvisibleScalar(scalar)) visible.append(term.substr(start, offset - start));
    }
    // Trimming comes after the removal because an invisible scalar at an edge can shield white
    // space behind it.
    return std::string(platform::Unicode::trimWhiteSpace(visible));
}

std::variant<RedactionMatcher::Accepted, std::string> RedactionMatcher::validate(std::string_view term) {
    // The tests run from the plainest reason to the subtlest, so a blank term is called empty and
    // not invisible.
    if (platform::Unicode::trimWhiteSpace(term).empty()) return std::string(RedactionReasons::empty);
    std::string cleaned = visibleText(term);
    if (cleaned.empty()) return std::string(RedactionReasons::invisibleOnly);
    std::vector<char32_t> key = foldForMatching(cleaned).scalars;
    // Also true for an empty key, which is what a term of accents alone leaves. A key of nothing
    // but white space has to be refused as well, as it would match the gaps between words.
    if (std::all_of(key.begin(), key.end(), platform::Unicode::isWhiteSpace))
        return std::string(RedactionReasons::marksOnly);
    return Accepted{std::move(cleaned), std::move(key)};
}

std::string RedactionMatcher::rejectionReason(std::string_view term) {
    auto result = validate(term);
    if (auto* reason = std::get_if<std::string>(&result)) return std::move(*reason);
    return {};
}

RedactionMatcher::RedactionMatcher(const std::vector<std::string>& terms) {
    std::vector<Accepted> accepted;
    for (const std::string& term : terms) {
        auto result = validate(term);
        if (auto* reason = std::get_if<std::string>(&result)) {
            m_rejected.push_back({term, std::move(*reason)});
            continue;
        }
        auto& entry = std::get<Accepted>(result);
        // Compares keys, not spellings: "Cafe" and "café" fold alike, so the second is dropped and
        // the first one's spelling stays in terms().
        const bool repeated = std::any_of(accepted.begin(), accepted.end(), [&](const Accepted& earlier) {
            return earlier.key == entry.key;
        });
        if (!repeated) accepted.push_back(std::move(entry));
    }
    // Length is counted in folded scalars. The order shows in terms() and keys() but does not
    // change the ranges found, since each key is searched on its own and the spans are sorted
    // again.
    std::stable_sort(accepted.begin(), accepted.end(), [](const Accepted& left, const Accepted& right) {
        return left.key.size() > right.key.size();
    });
    for (Accepted& entry : accepted) {
        m_terms.push_back(std::move(entry.term));
        // The three members share one index per term. The table has to be built before the next
        // line moves the key away.
        m_failures.push_back(failureTable(entry.key));
        m_keys.push_back(std::move(entry.key));
    }
}

std::vector<TextSpan> RedactionMatcher::rangesUTF16(const icu::UnicodeString& text) const {
    if (m_keys.empty() || text.isEmpty()) return {};
    const FoldedText folded = foldForMatchingUTF16(text);
    // A text made only of invisible scalars folds to nothing and cannot match.
    if (folded.scalars.empty()) return {};
    std::vector<TextSpan> spans;
    for (std::size_t index = 0; index < m_keys.size(); ++index) {
        const std::vector<char32_t>& key = m_keys[index];
        scan(key, m_failures[index], folded.scalars, [&](std::size_t start) {
            // Takes the start of the first matched scalar and the end of the last, so invisible
            // scalars between them are covered: the key "ab" on "a", U+200B, "b" gives location 0
            // and length 3.
            const std::int64_t location = folded.starts[start];
            spans.push_back({location, folded.ends[start + key.size() - 1] - location});
        });
    }
    // Folding drops accents, so a hit on "e" followed by a combining acute spans only the letter;
    // widening brings the accent in. Overlapping hits of different keys are merged here too.
    return GraphemeRanges::widenUTF16(spans, text);
}

std::vector<TextSpan> RedactionMatcher::ranges(std::string_view text) const {
    // Leaves before the conversion to UTF-16 when nothing could match.
    if (m_keys.empty() || text.empty()) return {};
    return rangesUTF16(detail::toUTF16(text));
}

bool RedactionMatcher::matches(std::string_view text) const { return !ranges(text).empty(); }

std::vector<HalfOpenRange> RedactionMatcher::intRanges(const std::vector<std::string>& terms,
                                                       std::string_view text) {
    std::vector<HalfOpenRange> result;
    // Validates and folds the terms on every call; for many texts, one matcher kept and reused
    // avoids that work.
    for (const TextSpan& span : RedactionMatcher(terms).ranges(text))
        result.emplace_back(span.location, span.end());
    return result;
}
}  // namespace pelliton

std::size_t std::hash<pelliton::RedactionMatcher>::operator()(
    const pelliton::RedactionMatcher& matcher) const noexcept {
    // The search tables are left out because they follow from the keys, so equal matchers still
    // hash alike.
    return platform::hashAll(matcher.terms(), matcher.rejected(), matcher.keys());
}
