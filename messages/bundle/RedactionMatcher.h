#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <unicode/unistr.h>

#include "messages/bundle/TextSpan.h"
#include "messages/records/HalfOpenRange.h"
#include "platform/HashAll.h"

namespace pelliton {
/// A text folded for matching: each folded scalar with the UTF-16 offsets at which the input
/// scalar that produced it begins and ends.
struct FoldedText {
    std::vector<char32_t> scalars{};
    std::vector<std::int64_t> starts{};
    std::vector<std::int64_t> ends{};
};

/// Folds case, accents and width and drops invisible scalars; ASCII only lowers A-Z. Strokes
/// ("ø") stay: an exhibit must not hide a word the user did not name.
[[nodiscard]] FoldedText foldForMatching(std::string_view text);
[[nodiscard]] FoldedText foldForMatchingUTF16(const icu::UnicodeString& text);
/// U+061C or Default_Ignorable_Code_Point, at or above U+00AD.
[[nodiscard]] bool isInvisibleScalar(char32_t scalar);
/// Start indices of non-overlapping occurrences of `key` in `text` (Knuth-Morris-Pratt).
[[nodiscard]] std::vector<std::size_t> kmpSearch(const std::vector<char32_t>& key,
                                                 const std::vector<char32_t>& text);
/// SHA-256 of the UTF-8 bytes, 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256Hex(std::string_view text);

/// Finds redaction terms regardless of case, accents, width and invisible characters, and
/// reports them as UTF-16 spans of the text as passed.
class RedactionMatcher {
public:
    struct Rejected {
        std::string term;  // as passed, not trimmed
        std::string reason;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct Accepted {
        std::string term;  // cleaned
        std::vector<char32_t> key;
        friend bool operator==(const Accepted&, const Accepted&) = default;
    };

    RedactionMatcher() = default;
    /// Repeated keys are dropped silently; the rest are ordered longest key first, stably.
    explicit RedactionMatcher(const std::vector<std::string>& terms);

    /// The term without invisible scalars, trimmed of white space at both ends.
    [[nodiscard]] static std::string visibleText(std::string_view term);
    /// Accepted with its cleaned form and key, or the reason text.
    [[nodiscard]] static std::variant<Accepted, std::string> validate(std::string_view term);
    /// The reason text; empty when the term is accepted.
    [[nodiscard]] static std::string rejectionReason(std::string_view term);
    /// `ranges` of a matcher made from `terms`, as half-open ranges.
    [[nodiscard]] static std::vector<HalfOpenRange> intRanges(const std::vector<std::string>& terms,
                                                              std::string_view text);

    /// Every occurrence of every key, widened to whole grapheme clusters, sorted and merged.
    [[nodiscard]] std::vector<TextSpan> ranges(std::string_view text) const;
    /// `ranges` of text already held as UTF-16.
    [[nodiscard]] std::vector<TextSpan> rangesUTF16(const icu::UnicodeString& text) const;
    [[nodiscard]] bool matches(std::string_view text) const;

    [[nodiscard]] const std::vector<std::string>& terms() const noexcept { return m_terms; }
    [[nodiscard]] const std::vector<Rejected>& rejected() const noexcept { return m_rejected; }
    [[nodiscard]] const std::vector<std::vector<char32_t>>& keys() const noexcept { return m_keys; }

    friend bool operator==(const RedactionMatcher&, const RedactionMatcher&) = default;

private:
    std::vector<std::string> m_terms{};
    std::vector<Rejected> m_rejected{};
    std::vector<std::vector<char32_t>> m_keys{};
    std::vector<std::vector<std::size_t>> m_failures{};  // each key's search table, made once
};

namespace RedactionReasons {
inline constexpr std::string_view empty = "the word is empty";
inline constexpr std::string_view invisibleOnly =
    "the word has only invisible characters (such as zero-width spaces or direction marks)";
inline constexpr std::string_view marksOnly =
    "the word has only accents or combining marks, which matching ignores";
}  // namespace RedactionReasons
}  // namespace pelliton

template <>
struct std::hash<pelliton::RedactionMatcher::Rejected> {
    std::size_t operator()(const pelliton::RedactionMatcher::Rejected& rejected) const noexcept {
        return platform::hashAll(rejected.term, rejected.reason);
    }
};

template <>
struct std::hash<pelliton::RedactionMatcher> {
    std::size_t operator()(const pelliton::RedactionMatcher& matcher) const noexcept;
};
