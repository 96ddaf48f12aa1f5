#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The display texts of the exhibit records, in one place.
namespace pelliton::RecordTexts {
/// The owner of the sources in every display text.
inline constexpr std::string_view me = "Me";
/// A reacting person with neither a name nor a handle.
inline constexpr std::string_view unknownPerson = "Unknown";
/// A group member whose label is unknown.
inline constexpr std::string_view someone = "someone";

/// True for a character that shows nothing, white space aside: a default-ignorable code point
/// (format characters such as U+200B and U+2060, the combining grapheme joiner U+034F, the Hangul
/// fillers such as U+3164), any other format character, or U+2800, the blank Braille pattern.
[[nodiscard]] bool showsNothing(char32_t c);
/// True for a text that shows nothing: empty, or only white space and characters that show
/// nothing, as a damaged handle may be.
[[nodiscard]] bool isBlank(std::string_view text);

/// The label of a reaction code: "Loved", "Reacted 😀", "Sticker", …
[[nodiscard]] std::string reactionLabel(std::int64_t kind, const std::optional<std::string>& emoji);
/// " (item 2)" for the part with index 1; empty for part 0 and parts outside 1 to 10000.
[[nodiscard]] std::string reactionItem(std::int64_t part);
/// label + item + " by " + name.
[[nodiscard]] std::string reactionText(std::string_view label, std::string_view item, std::string_view name);

// Group event sentences; `actor` is the actor's label, `member` the target's (or "someone").
[[nodiscard]] std::string renamed(const std::optional<std::string>& actor, std::string_view title);
[[nodiscard]] std::string nameRemoved(const std::optional<std::string>& actor);
[[nodiscard]] std::string memberAdded(const std::optional<std::string>& actor, std::string_view member);
[[nodiscard]] std::string memberRemoved(const std::optional<std::string>& actor, std::string_view member);
[[nodiscard]] std::string memberLeft(const std::optional<std::string>& actor, std::string_view member);
[[nodiscard]] std::string photoChanged(const std::optional<std::string>& actor);
}  // namespace pelliton::RecordTexts
