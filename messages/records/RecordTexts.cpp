/*
 * Builds the English display texts for reactions and group events, and decides when a text would
 * show nothing to a reader. The functions hold no state and put names and titles in as given, so
 * callers choose fallbacks for blank ones beforehand, as the reaction code does with `isBlank`.
 */
#include "messages/records/RecordTexts.h"

#include <unicode/uchar.h>

#include "platform/Unicode.h"

namespace pelliton::RecordTexts {
bool showsNothing(char32_t c) {
    // U+00AD, the soft hyphen, is the lowest format or default-ignorable character, so plain ASCII
    // skips the Unicode lookups.
    if (c < 0xAD) return false;
    return c == 0x2800 || platform::Unicode::isFormatCharacter(c) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool isBlank(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        // The call moves `offset` past the character it reads, which is why the loop has no step
        // of its own.
        const char32_t c = platform::Unicode::nextCodePoint(text, offset);
        if (!platform::Unicode::isWhiteSpace(c) && !showsNothing(c)) return false;
    }
    return true;
}

std::string reactionLabel(std::int64_t kind, const std::optional<std::string>& emoji) {
    switch (kind) {
        case 2000: return "Loved";
        case 2001: return "Liked";
        case 2002: return "Disliked";
        case 2003: return "Laughed at";
        case 2004: return "Emphasized";
        case 2005: return "Questioned";
        // Without an emoji the label reads "Reacted with emoji".
        case 2006: return "Reacted " + emoji.value_or("with emoji");
        case 2007: return "Sticker";
        default: return "Reacted";
    }
}

std::string reactionItem(std::int64_t part) {
    // The upper limit equals `ReactionEvent::maxPart`; the two must change together.
    if (part < 1 || part > 10'000) return {};
    return " (item " + std::to_string(part + 1) + ")";
}

std::string reactionText(std::string_view label, std::string_view item, std::string_view name) {
    std::string text(label);
    text.append(item).append(" by ").append(name);
    return text;
}

std::string renamed(const std::optional<std::string>& actor, std::string_view title) {
    // The escapes are the curly double quotation marks.
    const std::string quoted = "\u201C" + std::string(title) + "\u201D";
    if (actor) return *actor + " named the conversation " + quoted;
    return "The conversation was named " + quoted;
}

std::string nameRemoved(const std::optional<std::string>& actor) {
    if (actor) return *actor + " removed the conversation name";
    return "The conversation name was removed";
}

std::string memberAdded(const std::optional<std::string>& actor, std::string_view member) {
    if (actor) return *actor + " added " + std::string(member);
    return std::string(member) + " was added to the conversation";
}

std::string memberRemoved(const std::optional<std::string>& actor, std::string_view member) {
    if (actor) return *actor + " removed " + std::string(member);
    return std::string(member) + " was removed from the conversation";
}

std::string memberLeft(const std::optional<std::string>& actor, std::string_view member) {
    // When an actor is given, `member` is ignored and the actor is the one who left.
    return (actor ? *actor : std::string(member)) + " left the conversation";
}

std::string photoChanged(const std::optional<std::string>& actor) {
    if (actor) return *actor + " changed the group photo";
    return "The group photo was changed";
}
}  // namespace pelliton::RecordTexts
