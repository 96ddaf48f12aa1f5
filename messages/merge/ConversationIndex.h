#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "messages/library/LibraryConversation.h"
#include "messages/library/LibraryError.h"
#include "messages/merge/ConversationMember.h"
#include "messages/merge/ConversationSource.h"
#include "messages/records/Conversation.h"
#include "messages/records/Participant.h"
#include "messages/sources/HandleIdentity.h"

namespace pelliton {
/// The library's single list of conversations, grouped from the chats of all opened sources.
struct ConversationIndex {
    std::vector<LibraryConversation> conversations{};                  // latest first
    std::map<std::string, std::vector<ConversationMember>> members{};  // member chats per library id
    std::vector<LibraryError> problems{};                              // in source order
    /// The sources whose chat list could not be read, by entry ID, with their problem.
    std::map<std::string, LibraryError> unreadSources{};

    /// Groups the chats of the sources (in the caller's order, which decides the first chat of a
    /// group, the order of problems and which id gets a "#" suffix). A source whose chat list fails
    /// adds its error, mapped by `LibraryError::from`, to `problems` and `unreadSources` and no
    /// chats; a cancellation passes through. `region` stands in for the current locale.
    [[nodiscard]] static ConversationIndex build(
        const std::vector<ConversationSource*>& sources,
        const std::optional<std::string>& region = HandleIdentity::localeRegion());

    /// The participants before the first owner entry (all of them when there is none).
    [[nodiscard]] static std::vector<Participant> currentOthers(const Conversation& conversation);
    /// The current others' names (else handles) joined with ", ", each name once.
    [[nodiscard]] static std::string joinedNames(const Conversation& conversation);
    /// The calling code that other participants' local numbers take: that of the first source
    /// whose owner handle is international, else the one `region` gives.
    [[nodiscard]] static std::optional<std::string> defaultCallingCode(
        const std::vector<ConversationSource*>& sources, const std::optional<std::string>& region);
    /// The third ";"-separated piece when there are exactly three, else the whole text.
    [[nodiscard]] static std::string guidTail(std::string_view id);
};
}  // namespace pelliton
