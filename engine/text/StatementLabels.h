#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirovan::StatementLabels {
/// One balance-label phrase found in a word list.
struct Hit {
    std::string phrase;      // the phrase's words joined by single spaces
    std::int64_t tier = 0;   // 0 names the balance itself, 1 a brought- or carried-forward marker
    bool isOpen = false;     // an opening phrase; otherwise a closing one
    std::int64_t start = 0;  // index of the phrase's first word in the searched list
    std::int64_t count = 0;  // number of words of the phrase
    friend bool operator==(const Hit&, const Hit&) = default;
};

/// What a line is by its wording: a balance label, a totals line or a page line.
struct LineLabel {
    enum class Kind { opening, closing, totals, page };
    Kind kind = Kind::totals;
    std::int64_t tier = 0;  // the matched phrase's tier for opening and closing; 0 otherwise
    friend bool operator==(const LineLabel&, const LineLabel&) = default;
};

/// True when the folded word holds a character that is not numeric, so amounts, dates
/// and page numbers do not count as words of a label.
[[nodiscard]] bool isContentWord(std::string_view word);

/// The balance-label phrases in folded words (as `TextFold::words` gives them), outermost
/// hits only, ascending by start.
[[nodiscard]] std::vector<Hit> find(std::span<const std::string> words);

/// False only when `find` on the line's `TextFold::words` is sure to find nothing: an ASCII line
/// none of whose words begins a balance-label phrase. Cheaper than folding the line.
[[nodiscard]] bool mayHoldLabel(std::string_view text);

/// The label of one raw line of text; no value when it is none of the four.
[[nodiscard]] std::optional<LineLabel> classify(std::string_view text);

/// How many content words of a raw line no label, totals or page phrase explains.
[[nodiscard]] std::int64_t extraWords(std::string_view text);
}  // namespace mirovan::StatementLabels
