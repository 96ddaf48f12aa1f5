#pragma once

#include <optional>
#include <string_view>

namespace mirovan {
/// The kind of section a statement heading opens.
enum class SectionKind {
    credits,  // money-in lines follow
    debits,   // money-out lines follow
    pending,  // pending, reserved or authorised lines follow
    daily,    // a daily-balance summary follows
    ignore,   // a block without transactions: rewards, year-to-date totals, messages
    posted,   // the list of posted transactions follows
};

/// The kind of section heading a raw line of text names; no value when it is no heading.
[[nodiscard]] std::optional<SectionKind> classifySection(std::string_view text);
}  // namespace mirovan
