/*
 * Feeds record lists into a running hash, with one shared template behind a named function for
 * each element type.
 */
#include "messages/records/RecordHashing.h"

namespace pelliton {
namespace {
template <class T>
void hashList(std::size_t& hasher, const std::vector<T>& elements) {
    // With the count first, lists hashed in a row keep their boundaries: [a], [b, c] feeds
    // different input than [a, b], [c].
    platform::detail::hashCombine(hasher, elements.size());
    for (const T& element : elements) platform::detail::hashCombine(hasher, std::hash<T>{}(element));
}
}  // namespace

void hashMessageVersions(std::size_t& hasher, const std::vector<MessageVersion>& versions) {
    hashList(hasher, versions);
}

void hashAttachments(std::size_t& hasher, const std::vector<Attachment>& attachments) {
    hashList(hasher, attachments);
}

void hashParticipants(std::size_t& hasher, const std::vector<Participant>& participants) {
    hashList(hasher, participants);
}
}  // namespace pelliton
