/*
 * Estimates the memory a list of messages occupies by adding the size of the objects to the heap
 * blocks they own. ownSize walks the messages and their nested lists, and calls the heapBytes
 * overloads for the texts, whose objects are already part of the enclosing size. The allocator's
 * own overhead is not counted.
 */
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "messages/records/Message.h"

namespace bench {
/// The heap block behind a text, 0 when it is stored inside the object.
inline std::size_t heapBytes(const std::string& text) {
    // An empty string's capacity is the room inside the object, so only a larger one means a
    // separate block; the 1 is for the terminating null. With an inline room of 15, capacity 15
    // gives 0 and 30 gives 31.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}
inline std::size_t heapBytes(const std::optional<std::string>& text) { return text ? heapBytes(*text) : 0; }
inline std::size_t heapBytes(const std::vector<std::string>& texts) {
    // Capacity, because unused slots take memory too.
    std::size_t bytes = texts.capacity() * sizeof(std::string);
    for (const auto& text : texts) bytes += heapBytes(text);
    return bytes;
}

/// The bytes the messages hold: each object and the heap blocks of its texts and lists.
inline std::size_t ownSize(const std::vector<pelliton::Message>& messages) {
    // Size, not capacity: spare slots of the outer list stay out of the figure.
    std::size_t bytes = messages.size() * sizeof(pelliton::Message);
    for (const pelliton::Message& message : messages) {
        bytes += heapBytes(message.id) + heapBytes(message.guid) + heapBytes(message.sender.handle) +
                 heapBytes(message.sender.displayName) + heapBytes(message.text) +
                 heapBytes(message.replyToGUID) + heapBytes(message.evidenceID) +
                 heapBytes(message.recoveredText) + heapBytes(message.reactions) +
                 heapBytes(message.mergedIDs);
        bytes += message.attachments.capacity() * sizeof(pelliton::Attachment);
        for (const auto& attachment : message.attachments) {
            bytes += heapBytes(attachment.id) + heapBytes(attachment.filename) +
                     heapBytes(attachment.mimeType) + heapBytes(attachment.storedPath) +
                     heapBytes(attachment.sourceEntryID);
        }
        bytes += message.previousVersions.capacity() * sizeof(pelliton::MessageVersion);
        for (const auto& version : message.previousVersions) bytes += heapBytes(version.text);
        bytes += message.reactionEvents.capacity() * sizeof(pelliton::ReactionEvent);
        for (const auto& event : message.reactionEvents) {
            bytes += heapBytes(event.guid) + heapBytes(event.actorHandle) + heapBytes(event.actorName) +
                     heapBytes(event.emoji);
        }
        bytes += message.recoveredTextSources.capacity() * sizeof(pelliton::SourceKind);
    }
    return bytes;
}
}  // namespace bench
