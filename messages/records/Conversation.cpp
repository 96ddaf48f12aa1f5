/*
 * Picks a conversation's group events around a point in time, and converts and hashes the whole
 * conversation. The earlier side merges both event lists, drops repeated identifiers and sorts;
 * the later side only filters the main list. Both comparisons are strict, so an event dated
 * exactly at a shared boundary appears in neither result. The JSON form keeps the two lists apart,
 * and its writer and reader must use the same keys.
 */
#include "messages/records/Conversation.h"

#include <algorithm>
#include <unordered_set>

#include "messages/records/KeyedCoding.h"
#include "messages/records/RecordHashing.h"

namespace pelliton {
std::vector<ConversationEvent> Conversation::eventsBefore(Date cutoff) const {
    // 1. The earlier list, then the main list, each entry strictly before the cutoff.
    // 2. The first copy of each identifier wins.
    // 3. A stable sort by date keeps that order for equal dates.
    std::vector<ConversationEvent> chosen;
    std::unordered_set<std::string> seen;
    const auto take = [&](const std::vector<ConversationEvent>& list) {
        for (const ConversationEvent& event : list) {
            // The date test comes first, so a copy dated at or after the cutoff does not claim its
            // identifier and cannot hide a valid copy found later. A NaN date fails the test too,
            // which keeps the sort's comparison consistent.
            if (event.date < cutoff && seen.insert(event.id).second) chosen.push_back(event);
        }
    };
    // With cutoff 100, earlier events a at 50 and b at 70, then main events a at 60, c at 70 and d
    // at 100, the result is a at 50, b, c: the second a is a repeat and d is too late.
    take(earlierEvents);
    take(events);
    std::stable_sort(
        chosen.begin(), chosen.end(), [](const ConversationEvent& left, const ConversationEvent& right) {
            return left.date < right.date;
        });
    return chosen;
}

std::vector<ConversationEvent> Conversation::eventsAfter(Date date) const {
    std::vector<ConversationEvent> later;
    // Unlike eventsBefore, this neither sorts nor looks for repeated identifiers, and
    // earlierEvents is not consulted.
    std::copy_if(
        events.begin(), events.end(), std::back_inserter(later), [&](const ConversationEvent& event) {
            return event.date > date;
        });
    return later;
}

nlohmann::json writeValue(const Conversation& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "id", value.id);
    KeyedCoding::put(json, "title", value.title);
    KeyedCoding::put(json, "participants", value.participants);
    KeyedCoding::put(json, "isGroup", value.isGroup);
    KeyedCoding::put(json, "messageCount", value.messageCount);
    KeyedCoding::putOptional(json, "firstDate", value.firstDate);
    KeyedCoding::putOptional(json, "lastDate", value.lastDate);
    KeyedCoding::put(json, "source", value.source);
    KeyedCoding::putOptional(json, "chatIdentifier", value.chatIdentifier);
    KeyedCoding::putOptional(json, "groupID", value.groupID);
    KeyedCoding::put(json, "events", value.events);
    KeyedCoding::put(json, "earlierEvents", value.earlierEvents);
    return json;
}

// Nothing is recomputed: messageCount and the two dates are taken as stored, not checked against
// the events.
Conversation readValue(const nlohmann::json& json, Conversation*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return Conversation{
        .id = KeyedCoding::required<std::string>(object, "id"),
        .title = KeyedCoding::required<std::string>(object, "title"),
        .participants = KeyedCoding::required<std::vector<Participant>>(object, "participants"),
        .isGroup = KeyedCoding::required<bool>(object, "isGroup"),
        .messageCount = KeyedCoding::required<std::int64_t>(object, "messageCount"),
        .firstDate = KeyedCoding::optional<Date>(object, "firstDate"),
        .lastDate = KeyedCoding::optional<Date>(object, "lastDate"),
        .source = KeyedCoding::required<SourceKind>(object, "source"),
        .chatIdentifier = KeyedCoding::optional<std::string>(object, "chatIdentifier"),
        .groupID = KeyedCoding::optional<std::string>(object, "groupID"),
        .events = KeyedCoding::required<std::vector<ConversationEvent>>(object, "events"),
        .earlierEvents = KeyedCoding::required<std::vector<ConversationEvent>>(object, "earlierEvents"),
    };
}
}  // namespace pelliton

std::size_t std::hash<pelliton::Conversation>::operator()(
    const pelliton::Conversation& conversation) const noexcept {
    // The participants go through a helper of their own, so they are absent from both hashAll
    // calls. A new field belongs in the last group; left out, conversations that differ only there
    // would collide.
    std::size_t hasher = platform::hashAll(conversation.id, conversation.title);
    pelliton::hashParticipants(hasher, conversation.participants);
    platform::detail::hashCombine(hasher,
                                  platform::hashAll(conversation.isGroup,
                                                    conversation.messageCount,
                                                    conversation.firstDate,
                                                    conversation.lastDate,
                                                    conversation.source,
                                                    conversation.chatIdentifier,
                                                    conversation.groupID,
                                                    conversation.events,
                                                    conversation.earlierEvents));
    return hasher;
}
