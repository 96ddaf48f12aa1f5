#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "messages/merge/ConversationSource.h"

// An opened source held in memory, for the index and reader tests.
namespace pelliton::testing {
/// A lower layer's error of a failing source, which the readers map to a library error.
struct SourceFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FakeSource : public ConversationSource {
public:
    explicit FakeSource(std::string entryID, std::string label = "Mac") : m_entryID(std::move(entryID)) {
        m_info.label = std::move(label);
    }

    std::vector<Conversation> chats;
    std::optional<std::string> chatListFailure;  // thrown by `conversations` when set
    std::function<void()> onChatList;            // runs first in `conversations`; may throw
    std::vector<std::string> warningTexts;
    std::map<std::string, MessagesDBSource::ChatContents> contents;
    std::vector<std::string> issues;
    std::vector<std::string> readChats;  // chat ids in the order they were read
    std::function<void()> onReadChat;    // runs after each chat read
    std::vector<std::pair<std::string, std::set<std::string>>> copiesRead;  // chat id and GUIDs asked for
    std::map<std::string, std::vector<std::string>> names;
    bool withContacts = false;
    bool withCallHistory = false;
    std::function<CallsRead()> calls;  // may throw
    bool backup = false;

    FakeSource& owner(std::string handle) {
        m_info.ownerHandle = std::move(handle);
        return *this;
    }

    const std::string& entryID() const override { return m_entryID; }
    const SourceInfo& info() const override { return m_info; }
    bool hasBackup() const override { return backup; }
    std::vector<LibraryError> warnings() const override {
        std::vector<LibraryError> result;
        for (const auto& text : warningTexts) result.push_back(LibraryError::messagesUnreadable(text));
        return result;
    }
    std::vector<Conversation> conversations() override {
        if (onChatList) onChatList();
        if (chatListFailure) throw SourceFailure(*chatListFailure);
        return chats;
    }
    /// The chat's contents with the messages outside the range left out, as a source reads them.
    MessagesDBSource::ChatContents readChat(std::string_view chatID, std::optional<Date> start,
                                            std::optional<Date> end) override {
        readChats.emplace_back(chatID);
        if (onReadChat) onReadChat();
        const auto found = contents.find(std::string(chatID));
        if (found == contents.end()) return {};
        MessagesDBSource::ChatContents read = found->second;
        std::erase_if(read.messages, [&](const Message& message) {
            return (start && message.date < *start) || (end && message.date > *end);
        });
        return read;
    }
    std::vector<Message> readCopies(std::string_view chatID,
                                    const std::unordered_set<std::string>& guids) override {
        copiesRead.emplace_back(chatID, std::set<std::string>(guids.begin(), guids.end()));
        std::vector<Message> copies;
        const auto found = contents.find(std::string(chatID));
        if (found == contents.end()) return copies;
        for (const auto& message : found->second.messages) {
            if (message.guid && guids.contains(*message.guid)) copies.push_back(message);
        }
        return copies;
    }
    std::vector<std::string> readIssues() override { return issues; }
    bool hasContactNames() const override { return withContacts; }
    std::vector<std::string> contactNames(std::string_view handle) override {
        const auto found = names.find(std::string(handle));
        return found == names.end() ? std::vector<std::string>{} : found->second;
    }
    bool hasCallHistory() const override { return withCallHistory; }
    CallsRead readCalls(std::optional<Date>, std::optional<Date>) override {
        return calls ? calls() : CallsRead{};
    }

private:
    std::string m_entryID;
    SourceInfo m_info;
};

}  // namespace pelliton::testing
