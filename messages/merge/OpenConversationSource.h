#pragma once

#include <memory>
#include <vector>

#include "messages/merge/ConversationSource.h"
#include "messages/sources/OpenSource.h"

namespace pelliton {
/// An opened source as the conversation index and the readers see it. It borrows the source:
/// the caller keeps it open (and leased) while the index or a reading runs.
class OpenConversationSource final : public ConversationSource {
public:
    explicit OpenConversationSource(OpenSource& source) : m_source(source) {}

    [[nodiscard]] OpenSource& openSource() const { return m_source; }

    [[nodiscard]] const std::string& entryID() const override { return m_source.entryID(); }
    [[nodiscard]] const SourceInfo& info() const override { return m_source.info(); }
    [[nodiscard]] bool hasBackup() const override { return m_source.isBackup(); }
    [[nodiscard]] std::vector<LibraryError> warnings() const override { return m_source.warnings(); }
    [[nodiscard]] std::vector<Conversation> conversations() override;
    [[nodiscard]] MessagesDBSource::ChatContents readChat(std::string_view chatID, std::optional<Date> start,
                                                          std::optional<Date> end) override;
    [[nodiscard]] std::vector<Message> readCopies(std::string_view chatID,
                                                  const std::unordered_set<std::string>& guids) override {
        return m_source.readCopies(chatID, guids);
    }
    [[nodiscard]] std::vector<std::string> readIssues() override { return m_source.readIssues(); }
    [[nodiscard]] bool hasContactNames() const override { return static_cast<bool>(m_source.contactNames()); }
    [[nodiscard]] std::vector<std::string> contactNames(std::string_view handle) override;
    [[nodiscard]] bool hasCallHistory() const override { return m_source.callHistoryURL().has_value(); }
    [[nodiscard]] CallsRead readCalls(std::optional<Date> start, std::optional<Date> end) override;

private:
    OpenSource& m_source;
};

/// The opened sources as the index and the readers see them; the views live only for the call.
[[nodiscard]] std::vector<OpenConversationSource> readersOf(
    const std::vector<std::shared_ptr<OpenSource>>& sources);
/// The views as the index and the readers take them.
[[nodiscard]] std::vector<ConversationSource*> pointersTo(std::vector<OpenConversationSource>& readers);
}  // namespace pelliton
