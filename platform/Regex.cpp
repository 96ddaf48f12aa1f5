/*
 * Runs ICU regular expressions, which work on UTF-16, over UTF-8 text and reports the results in
 * byte offsets. Each search converts its text into a Subject, borrows a matcher bound to it, runs
 * one ICU operation and translates the groups back through the Subject's offset table. The
 * compiled pattern and its idle matchers are shared between threads, with a lock held only while a
 * matcher is taken or returned. In every method the Subject is declared before the LentMatcher, so
 * the matcher lets go of the text before the text is destroyed.
 */
#include "platform/Regex.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "platform/Fatal.h"

namespace platform {
// Held by pointer, so moving a Regex leaves the mutex and pattern where they are. The matchers
// refer to the pattern; declared after it, they are destroyed first.
struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::string source;
    // Matchers made once and lent to one call at a time: making one costs more than most
    // matches on a short text.
    std::mutex spareLock;
    // Grows only when a call finds no idle matcher, so its size is bounded by the peak number of
    // simultaneous calls.
    std::vector<std::unique_ptr<icu::RegexMatcher>> spare;
};

namespace {
/// UTF-8 text as the UTF-16 string ICU matches on, with the way back to byte offsets.
class Subject {
public:
    explicit Subject(std::string_view text) : m_size(text.size()) {
        const bool ascii = std::all_of(
            text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // In ASCII text one byte is one UTF-16 unit, so offsets agree and the table stays empty.
        // Empty text takes this path too.
        if (ascii) {
            m_utf16 = icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()), US_INV);
            return;
        }
        // Own decoding, so malformed bytes (read as U+FFFD) keep their byte offsets.
        m_byteOffsets.reserve(text.size() + 1);
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        for (int32_t index = 0; index < length;) {
            const auto start = static_cast<std::size_t>(index);
            UChar32 c;
            U8_NEXT(bytes, index, length, c);
            if (c < 0) c = 0xFFFD;
            m_utf16.append(c);
            m_byteOffsets.push_back(start);
            // A character outside the BMP takes two units, and both map to its first byte. A
            // two-byte character followed by a four-byte one gives the table 0, 2, 2, 6: three
            // units and the end.
            if (U16_LENGTH(c) == 2) m_byteOffsets.push_back(start);
        }
        m_byteOffsets.push_back(text.size());
    }

    [[nodiscard]] const icu::UnicodeString& utf16() const { return m_utf16; }

    [[nodiscard]] std::size_t byteOffset(int32_t utf16Offset) const {
        const auto index = static_cast<std::size_t>(utf16Offset);
        return m_byteOffsets.empty() ? index : m_byteOffsets[index];
    }

    /// The first UTF-16 offset at or after byte `offset`.
    [[nodiscard]] int32_t utf16Offset(std::size_t offset) const {
        if (m_byteOffsets.empty()) return static_cast<int32_t>(std::min(offset, m_size));
        const auto found = std::lower_bound(m_byteOffsets.begin(), m_byteOffsets.end(), offset);
        // With the table 0, 2, 2, 6, byte 2 gives unit 1, the first half of the pair, and byte 3,
        // inside that character, moves on to unit 3, the end. A byte past the end is held to the
        // last entry.
        return static_cast<int32_t>(found - m_byteOffsets.begin() - (found == m_byteOffsets.end() ? 1 : 0));
    }

private:
    icu::UnicodeString m_utf16;
    std::vector<std::size_t> m_byteOffsets;  // per UTF-16 unit, then the end; empty for ASCII
    std::size_t m_size;
};

// Any ICU failure ends in `fatal`, so callers use their result only after this returns.
void check(UErrorCode status, const std::string& source, std::string_view what) {
    if (U_FAILURE(status)) {
        fatal("regex /" + source + "/: " + std::string(what) + ": " + u_errorName(status));
    }
}

/// A matcher of the pattern set to the whole subject with the default bounds, handed back to
/// the pattern's spares when it goes out of scope.
class LentMatcher {
public:
    LentMatcher(Regex::Compiled& compiled, const Subject& subject) : m_compiled(compiled) {
        {
            // The lock covers only the removal, so creating a matcher and matching do not hold up
            // other threads.
            const std::lock_guard lock(compiled.spareLock);
            if (!compiled.spare.empty()) {
                m_matcher = std::move(compiled.spare.back());
                compiled.spare.pop_back();
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        if (!m_matcher) {
            m_matcher.reset(compiled.pattern->matcher(status));
            check(status, compiled.source, "matcher");
        }
        // The matcher keeps a reference to this string rather than a copy, so the subject has to
        // outlive the loan.
        m_matcher->reset(subject.utf16());
        // Resetting the text does not restore the bounds, and a spare last used by `prefixMatch`
        // still has both changed.
        m_matcher->useTransparentBounds(false);
        m_matcher->useAnchoringBounds(true);
    }
    ~LentMatcher() {
        // Let go of the subject, which dies with the call.
        static const icu::UnicodeString nothing;
        // Done before the matcher joins the spares, while no other thread can borrow it. The empty
        // string is static because the idle matcher goes on referring to it.
        m_matcher->reset(nothing);
        const std::lock_guard lock(m_compiled.spareLock);
        m_compiled.spare.push_back(std::move(m_matcher));
    }
    LentMatcher(const LentMatcher&) = delete;
    LentMatcher& operator=(const LentMatcher&) = delete;

    icu::RegexMatcher* operator->() const { return m_matcher.get(); }
    icu::RegexMatcher& operator*() const { return *m_matcher; }

private:
    Regex::Compiled& m_compiled;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};

// Needs a matcher whose last operation succeeded. If units 1 to 3 matched in the table 0, 2, 2, 6,
// the range has location 2 and length 4 in bytes, but location 1 and length 2 in UTF-16 units.
Regex::Match currentMatch(const icu::RegexMatcher& matcher, const Subject& subject,
                          const std::string& source) {
    Regex::Match match;
    const int32_t groups = matcher.groupCount();
    match.groups.reserve(static_cast<std::size_t>(groups) + 1);
    for (int32_t group = 0; group <= groups; ++group) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        check(status, source, "group");
        Regex::Range range;
        // ICU gives -1 for a group that took no part. Its default range is still added, so indexes
        // equal group numbers: `(a)|(b)` on "b" leaves group 1 not found and puts "b" in group 2.
        if (start >= 0) {
            range.location = subject.byteOffset(start);
            range.length = subject.byteOffset(end) - range.location;
            range.utf16Location = static_cast<std::size_t>(start);
            range.utf16Length = static_cast<std::size_t>(end - start);
            range.found = true;
        }
        match.groups.push_back(range);
    }
    return match;
}

// Tests each option bit separately: caseInsensitive with dotMatchesLineBreaks is 5, which has bits
// 1 and 4 but not 2.
uint32_t flags(Regex::Options options) {
    const auto has = [&](Regex::Options option) {
        return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
    };
    uint32_t result = 0;
    if (has(Regex::Options::caseInsensitive)) result |= UREGEX_CASE_INSENSITIVE;
    if (has(Regex::Options::multiline)) result |= UREGEX_MULTILINE;
    if (has(Regex::Options::dotMatchesLineBreaks)) result |= UREGEX_DOTALL;
    return result;
}
}  // namespace

// `text` must be the text that was searched, and the view returned points into it. An empty view
// can also mean a group that matched nothing; `found` tells the two apart.
std::string_view Regex::Match::group(std::string_view text, std::size_t index) const {
    if (index >= groups.size() || !groups[index].found) return {};
    return text.substr(groups[index].location, groups[index].length);
}

Regex::Regex(std::string_view pattern, Options options) : m_compiled(std::make_unique<Compiled>()) {
    m_compiled->source = std::string(pattern);
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    m_compiled->pattern.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        flags(options),
        where,
        status));
    if (U_FAILURE(status)) {
        fatal("regex /" + m_compiled->source + "/ does not compile at offset " +
              std::to_string(where.offset) + ": " + u_errorName(status));
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::matches(std::string_view text) const {
    const Subject subject(text);
    const LentMatcher matcher(*m_compiled, subject);
    UErrorCode status = U_ZERO_ERROR;
    const bool result = matcher->matches(status);
    check(status, m_compiled->source, "matches");
    return result;
}

bool Regex::contains(std::string_view text) const {
    const Subject subject(text);
    const LentMatcher matcher(*m_compiled, subject);
    return matcher->find();
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text, std::size_t from) const {
    // `from` equal to the size is allowed, since a pattern such as `$` can match emptily at the
    // end.
    if (from > text.size()) return std::nullopt;
    const Subject subject(text);
    const LentMatcher matcher(*m_compiled, subject);
    UErrorCode status = U_ZERO_ERROR;
    // This form of find resets the matcher and keeps the whole text as its region, so look-behind
    // sees what precedes `from` and `^` does not match there merely because the search starts
    // there.
    const bool found = matcher->find(subject.utf16Offset(from), status);
    check(status, m_compiled->source, "find");
    if (!found) return std::nullopt;
    return currentMatch(*matcher, subject, m_compiled->source);
}

std::optional<Regex::Match> Regex::prefixMatch(std::string_view text, std::size_t from) const {
    if (from > text.size()) return std::nullopt;
    const Subject subject(text);
    const LentMatcher matcher(*m_compiled, subject);
    UErrorCode status = U_ZERO_ERROR;
    matcher->region(subject.utf16Offset(from), subject.utf16().length(), status);
    // Look-behind and anchors still see the text before `from`.
    matcher->useTransparentBounds(true);
    // On "ab" with `from` 1, `(?<=a)b` matches but `^b` does not, as the region's start no longer
    // counts as the start of the text.
    matcher->useAnchoringBounds(false);
    const bool found = matcher->lookingAt(status);
    check(status, m_compiled->source, "lookingAt");
    if (!found) return std::nullopt;
    return currentMatch(*matcher, subject, m_compiled->source);
}

std::vector<Regex::Match> Regex::allMatches(std::string_view text) const {
    const Subject subject(text);
    const LentMatcher matcher(*m_compiled, subject);
    // Each find resumes after the previous match, and ICU steps forward after an empty one, so the
    // loop ends.
    std::vector<Match> result;
    while (matcher->find()) result.push_back(currentMatch(*matcher, subject, m_compiled->source));
    return result;
}

std::string Regex::replacingAll(std::string_view text, std::string_view replacement) const {
    const Subject subject(text);
    const LentMatcher matcher(*m_compiled, subject);
    UErrorCode status = U_ZERO_ERROR;
    // ICU reads `$` and backslash in the replacement as special; a reference to a group the
    // pattern lacks fails the status and is fatal.
    const icu::UnicodeString replaced =
        matcher->replaceAll(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                replacement.data(), static_cast<int32_t>(replacement.size()))),
                            status);
    check(status, m_compiled->source, "replaceAll");
    std::string result;
    // The whole text is converted back, so malformed bytes come out as U+FFFD even outside the
    // matches.
    replaced.toUTF8String(result);
    return result;
}
}  // namespace platform
