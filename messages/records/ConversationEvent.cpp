/*
 * Gives a group event its sentence, its kind's text form and its JSON form. The sentence is made
 * by turning the two people into labels and then choosing the wording by kind; only the member
 * kinds use the target, and only a rename uses the new title. The writer and reader must agree on
 * the key texts.
 */
#include "messages/records/ConversationEvent.h"

#include "messages/records/KeyedCoding.h"
#include "messages/records/RecordTexts.h"

namespace pelliton {
std::string_view rawValue(ConversationEvent::Kind kind) {
    switch (kind) {
        case ConversationEvent::Kind::renamed: return "renamed";
        case ConversationEvent::Kind::memberAdded: return "memberAdded";
        case ConversationEvent::Kind::memberRemoved: return "memberRemoved";
        case ConversationEvent::Kind::memberLeft: return "memberLeft";
        case ConversationEvent::Kind::photoChanged: return "photoChanged";
    }
    return {};
}

std::string ConversationEvent::description() const {
    // The actor may stay without a label, since the wording functions receive the optional itself;
    // the target falls back to a general word below.
    const std::optional<std::string> actorLabel = Participant::shortLabel(actor);
    const std::string member = Participant::shortLabel(target).value_or(std::string(RecordTexts::someone));
    switch (kind) {
        case Kind::renamed:
            // An empty title is treated like a missing one: both say that the name was removed, so
            // no sentence quotes an empty name.
            if (newTitle && !newTitle->empty()) return RecordTexts::renamed(actorLabel, *newTitle);
            return RecordTexts::nameRemoved(actorLabel);
        case Kind::memberAdded: return RecordTexts::memberAdded(actorLabel, member);
        case Kind::memberRemoved: return RecordTexts::memberRemoved(actorLabel, member);
        case Kind::memberLeft: return RecordTexts::memberLeft(actorLabel, member);
        case Kind::photoChanged: return RecordTexts::photoChanged(actorLabel);
    }
    // Reached only by a kind outside the five enumerators, which gives an empty sentence.
    return {};
}

nlohmann::json writeValue(const ConversationEvent& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "id", value.id);
    KeyedCoding::putOptional(json, "guid", value.guid);
    KeyedCoding::put(json, "date", value.date);
    KeyedCoding::put(json, "kind", value.kind);
    KeyedCoding::putOptional(json, "actor", value.actor);
    KeyedCoding::putOptional(json, "target", value.target);
    KeyedCoding::putOptional(json, "newTitle", value.newTitle);
    KeyedCoding::put(json, "source", value.source);
    return json;
}

// The pointer is there for overload selection, which return types cannot drive; its value is not
// read.
ConversationEvent readValue(const nlohmann::json& json, ConversationEvent*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return ConversationEvent{
        .id = KeyedCoding::required<std::string>(object, "id"),
        .guid = KeyedCoding::optional<std::string>(object, "guid"),
        .date = KeyedCoding::required<Date>(object, "date"),
        .kind = KeyedCoding::required<ConversationEvent::Kind>(object, "kind"),
        .actor = KeyedCoding::optional<Participant>(object, "actor"),
        .target = KeyedCoding::optional<Participant>(object, "target"),
        .newTitle = KeyedCoding::optional<std::string>(object, "newTitle"),
        .source = KeyedCoding::required<SourceKind>(object, "source"),
    };
}
}  // namespace pelliton
