#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/Attachment.h"
#include "messages/records/Date.h"
#include "messages/records/MessageVersion.h"
#include "messages/records/Participant.h"
#include "messages/records/ReactionEvent.h"
#include "messages/records/Service.h"
#include "messages/records/SourceKind.h"

namespace pelliton {
/// One message of a conversation, as read from one source or merged from several copies.
/// Identified by `id`; equality covers every field, so copies from two sources differ.
struct Message {
    /// The constructor's inputs: the first 22 fields. Without `evidenceID` it is
    /// `evidenceKey(guid, id)`; without `mergedIDs` it is the one `id`.
    struct Fields {
        std::string id{};
        std::optional<std::string> guid{};
        Date date = 0;
        std::optional<Date> dateRead{};
        std::optional<Date> dateDelivered{};
        std::optional<Date> dateEdited{};
        Participant sender{};
        bool isFromMe = false;
        Service service = Service::unknown;
        std::string text{};
        std::vector<Attachment> attachments{};
        bool isEdited = false;
        bool isUnsent = false;
        std::vector<std::string> reactions{};
        std::optional<std::string> replyToGUID{};
        SourceKind source = SourceKind::macMessages;
        std::optional<std::string> evidenceID{};
        std::optional<Date> dateUnsent{};
        std::vector<MessageVersion> previousVersions{};
        bool bodyUndecodable = false;
        std::optional<std::string> recoveredText{};
        std::optional<std::vector<std::string>> mergedIDs{};
    };

    Message() = default;
    /// `reactionEvents` and `recoveredTextSources` start empty.
    explicit Message(Fields fields);

    std::string id{};
    std::optional<std::string> guid{};
    Date date = 0;
    std::optional<Date> dateRead{};
    std::optional<Date> dateDelivered{};
    std::optional<Date> dateEdited{};
    Participant sender{};
    bool isFromMe = false;
    Service service = Service::unknown;
    std::string text{};
    std::vector<Attachment> attachments{};
    bool isEdited = false;
    bool isUnsent = false;
    std::vector<std::string> reactions{};  // display texts of the reactions in force
    std::optional<std::string> replyToGUID{};
    SourceKind source = SourceKind::macMessages;
    std::string evidenceID{};  // names the message in exhibits and matches its copies
    std::optional<Date> dateUnsent{};
    std::vector<MessageVersion> previousVersions{};
    bool bodyUndecodable = false;
    std::optional<std::string> recoveredText{};  // set by merging only
    std::vector<std::string> mergedIDs{};        // the `id` of every copy merged into this one
    std::vector<ReactionEvent> reactionEvents{};
    std::vector<SourceKind> recoveredTextSources{};

    /// "guid:" + guid when the guid is present and not empty, else "id:" + id.
    [[nodiscard]] static std::string evidenceKey(const std::optional<std::string>& guid, std::string_view id);
    /// The text of each earlier version, in order.
    [[nodiscard]] std::vector<std::string> previousTexts() const;
    /// Replaces the earlier versions by one undated version per text.
    void setPreviousTexts(const std::vector<std::string>& texts);
    /// True when `text` is the `id`, the `evidenceID` or one of the `mergedIDs` (exact).
    [[nodiscard]] bool matchesID(std::string_view text) const;

    friend bool operator==(const Message&, const Message&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const Message& value);
[[nodiscard]] Message readValue(const nlohmann::json& json, Message*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::Message> {
    std::size_t operator()(const pelliton::Message& message) const noexcept;
};
