#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
/// A compiled ICU regular expression over UTF-8 text.
///
/// Compile each pattern once, in a function-local static; a pattern that fails to
/// compile is a programming error and aborts. Matching is thread-safe: every call borrows
/// a matcher of its own, kept for later calls. Offsets in `Match` are UTF-8 byte offsets into
/// the searched text; `utf16Location`/`utf16Length` give the same range in UTF-16 units where a rule counts
/// them.
class Regex {
public:
    enum class Options : unsigned { none = 0, caseInsensitive = 1, multiline = 2, dotMatchesLineBreaks = 4 };

    struct Range {
        std::size_t location = 0;  // bytes
        std::size_t length = 0;    // bytes
        std::size_t utf16Location = 0;
        std::size_t utf16Length = 0;
        bool found = false;  // false for a group that did not take part
    };
    struct Match {
        std::vector<Range> groups;  // [0] is the whole match
        [[nodiscard]] std::string_view group(std::string_view text, std::size_t index) const;
    };

    explicit Regex(std::string_view pattern, Options options = Options::none);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    /// True when the whole text matches.
    [[nodiscard]] bool matches(std::string_view text) const;
    /// True when the pattern occurs anywhere.
    [[nodiscard]] bool contains(std::string_view text) const;
    /// The first match starting at or after byte `from`.
    [[nodiscard]] std::optional<Match> firstMatch(std::string_view text, std::size_t from = 0) const;
    /// A match that must start at byte `from` (anchored there, not required to reach the end).
    [[nodiscard]] std::optional<Match> prefixMatch(std::string_view text, std::size_t from = 0) const;
    [[nodiscard]] std::vector<Match> allMatches(std::string_view text) const;
    /// Every match replaced by `replacement` ($1 refers to a group).
    [[nodiscard]] std::string replacingAll(std::string_view text, std::string_view replacement) const;

    struct Compiled;  // opaque

private:
    std::unique_ptr<Compiled> m_compiled;
};

constexpr Regex::Options operator|(Regex::Options a, Regex::Options b) {
    return static_cast<Regex::Options>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
}  // namespace platform
