/*
 * Chooses the text that stands for a person in different places, and converts a person to and from
 * the keyed form. The name functions fall back from display name to handle, with blank texts
 * passed over by shortLabel and shownName; joinedShownNames builds a title from the latter.
 */
#include "messages/records/Participant.h"

#include <set>

#include "messages/records/KeyedCoding.h"
#include "messages/records/RecordTexts.h"
#include "platform/Unicode.h"

namespace pelliton {
std::string Participant::label() const {
    if (isMe) {
        // Only spaces and tabs: a line break stays inside the label.
        const std::string_view trimmed = platform::Unicode::trimSpaceOrTab(handle);
        // A handle that is empty after trimming, or that is itself the owner's label, would only
        // repeat the label in brackets. A handle of "+1555" with a space on either side gives "Me
        // (+1555)".
        if (trimmed.empty() || trimmed == RecordTexts::me) return std::string(RecordTexts::me);
        return std::string(RecordTexts::me) + " (" + std::string(trimmed) + ")";
    }
    if (displayName) return *displayName + " (" + handle + ")";
    return handle;
}

std::optional<std::string> Participant::shortLabel(const std::optional<Participant>& participant) {
    if (!participant) return std::nullopt;
    // The owner is checked first, so a display name or handle on the owner's record is not used
    // here.
    if (participant->isMe) return std::string(RecordTexts::me);
    if (participant->hasShownDisplayName()) return participant->displayName;
    if (!RecordTexts::isBlank(participant->handle)) return participant->handle;
    return std::nullopt;
}

// The view may point into this participant's own strings, so it must not outlive the participant
// or a change to them.
std::string_view Participant::shownName() const {
    if (hasShownDisplayName()) return *displayName;
    if (!RecordTexts::isBlank(handle)) return handle;
    return RecordTexts::unknownPerson;
}

bool Participant::hasShownDisplayName() const { return displayName && !RecordTexts::isBlank(*displayName); }

std::string joinedShownNames(const std::vector<Participant>& people) {
    std::string joined;
    std::set<std::string> names;
    for (const Participant& person : people) {
        // Only shown display names are checked for repeats; people known by handle alone are all
        // listed, even when alike. Comparing NFC forms makes an accented letter equal to its
        // decomposed spelling. Two entries named "Ana" and one with just the handle "+1555" give
        // "Ana, +1555".
        if (person.hasShownDisplayName() && !names.insert(platform::Unicode::nfc(*person.displayName)).second)
            continue;
        if (!joined.empty()) joined += ", ";
        joined += person.shownName();
    }
    return joined;
}

nlohmann::json writeValue(const Participant& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "handle", value.handle);
    KeyedCoding::putOptional(json, "displayName", value.displayName);
    KeyedCoding::put(json, "isMe", value.isMe);
    return json;
}

Participant readValue(const nlohmann::json& json, Participant*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return Participant{
        .handle = KeyedCoding::required<std::string>(object, "handle"),
        .displayName = KeyedCoding::optional<std::string>(object, "displayName"),
        .isMe = KeyedCoding::required<bool>(object, "isMe"),
    };
}

std::string_view rawValue(Participant::CodingKeys key) {
    switch (key) {
        case Participant::CodingKeys::handle: return "handle";
        case Participant::CodingKeys::displayName: return "displayName";
        case Participant::CodingKeys::isMe: return "isMe";
    }
    // Reached only by a value outside the enumeration; the switch has no default and names each
    // key.
    return {};
}
}  // namespace pelliton
