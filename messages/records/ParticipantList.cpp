/*
 * Collects from a conversation, its messages and its sources two lists without repeats: the other
 * people, and the owner's own handles. Each person found passes through a Builder, which compares
 * canonical handles and keeps the first one met, so the order in which the constructor visits its
 * inputs decides both the order of the lists and whose display name is kept.
 */
#include "messages/records/ParticipantList.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "messages/sources/HandleIdentity.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
/// The working state of one build.
struct Builder {
    ParticipantList result;
    std::unordered_set<std::string> listed;
    RankedHandleIndex<bool> taken;
    std::unordered_set<std::string> own;

    void take(const Participant& participant) {
        std::string canonicalHandle = HandleIdentity::canonical(participant.handle);
        // A handle with no canonical form cannot be told from another, so the person is left out.
        if (canonicalHandle.empty()) return;
        // The listed set answers before the index, so a form already met is never re-checked.
        if (!listed.insert(canonicalHandle).second) return;
        // Only the presence of a flag matters, not its value. A form the index already answers for
        // belongs to someone taken earlier; it stays in the listed set, so the next meeting ends
        // one step sooner.
        if (ParticipantList::lookUpFlag(canonicalHandle, taken).has_value()) return;
        ParticipantList::recordFlag(canonicalHandle, true, taken);
        // The handle is stored as the source wrote it, unlike own handles, which are stored in
        // canonical form. isMe is not copied and so stays false.
        result.others.push_back({.handle = participant.handle, .displayName = participant.displayName});
    }

    void addOwnHandle(std::string_view handle) {
        std::string canonicalHandle = HandleIdentity::canonical(handle);
        if (canonicalHandle.empty() || canonicalHandle == "me") return;
        // The set keeps its own copy, which leaves the string free to be moved into the result.
        if (own.insert(canonicalHandle).second) result.ownHandles.push_back(std::move(canonicalHandle));
    }

    void takeEventPerson(const std::optional<Participant>& person) {
        if (!person) return;
        if (person->isMe) {
            addOwnHandle(person->handle);
        } else {
            take(*person);
        }
    }
};

// Accepts ASCII digits with at most one leading plus: "+1555" and "777" pass, while an empty text,
// "+" alone and "12a" do not.
bool isNumberHandle(std::string_view handle) {
    const std::string_view digits = handle.starts_with('+') ? handle.substr(1) : handle;
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), platform::Unicode::isASCIIDigit);
}
}  // namespace

// 1. Conversation participants, 2. sources' owner handles, 3. message senders gathered,
// 4. senders taken, 5. event actors and targets, 6. own numbers before other own handles.
ParticipantList::ParticipantList(const Conversation& conversation, const std::vector<Message>& messages,
                                 const std::vector<SourceInfo>& sources) {
    Builder builder;
    for (const auto& participant : conversation.participants) {
        // Participants come before senders, so when both have the same canonical handle the
        // participant's entry wins, even if only the sender has a display name.
        if (!participant.isMe) builder.take(participant);
    }
    for (const auto& source : sources) {
        if (source.ownerHandle) builder.addOwnHandle(*source.ownerHandle);
    }
    std::unordered_map<std::string, Participant> senders;
    std::vector<std::string> senderOrder;
    for (const auto& message : messages) {
        // Either mark makes the message the owner's, and its sender handle goes to the own handles
        // instead of the senders.
        if (message.isFromMe || message.sender.isMe) {
            builder.addOwnHandle(message.sender.handle);
            continue;
        }
        std::string canonicalHandle = HandleIdentity::canonical(message.sender.handle);
        Participant sender = message.sender;
        sender.isMe = false;
        // The first message from each canonical handle supplies the sender. The key is copied into
        // the map, not moved, because it is still needed for the order list on the next line.
        if (senders.emplace(canonicalHandle, std::move(sender)).second) {
            senderOrder.push_back(std::move(canonicalHandle));
        }
    }
    // An unordered map has no useful order, so the separate list replays the senders as they first
    // appeared. at() cannot fail here, since each listed key was inserted above.
    for (const auto& canonicalHandle : senderOrder) builder.take(senders.at(canonicalHandle));
    for (const auto* events : {&conversation.earlierEvents, &conversation.events}) {
        for (const auto& event : *events) {
            builder.takeEventPerson(event.actor);
            builder.takeEventPerson(event.target);
        }
    }
    others = std::move(builder.result.others);
    // Must run before the list is moved out below. The partition is stable, so each group keeps
    // its order: "abc", "+1555", "xyz", "777" becomes "+1555", "777", "abc", "xyz".
    std::stable_partition(builder.result.ownHandles.begin(),
                          builder.result.ownHandles.end(),
                          [](const auto& handle) { return isNumberHandle(handle); });
    ownHandles = std::move(builder.result.ownHandles);
}

void ParticipantList::recordName(std::string_view handle, std::string name,
                                 RankedHandleIndex<std::string>& index) {
    index.record(handle, std::move(name));
}

// The handle is passed on as given; the Builder hands over the canonical form both here and in
// lookUpFlag, so the two agree.
void ParticipantList::recordFlag(std::string_view handle, bool flag, RankedHandleIndex<bool>& index) {
    index.record(handle, flag);
}

std::optional<std::string> ParticipantList::displayName(std::string_view handle,
                                                        const RankedHandleIndex<std::string>& index) {
    return index.lookUp(handle);
}

std::optional<bool> ParticipantList::lookUpFlag(std::string_view handle,
                                                const RankedHandleIndex<bool>& index) {
    return index.lookUp(handle);
}
}  // namespace pelliton
