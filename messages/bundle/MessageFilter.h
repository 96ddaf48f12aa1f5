#pragma once

#include <optional>
#include <string>
#include <vector>

#include "messages/records/Date.h"
#include "messages/records/Message.h"
#include "workbook/TimeZone.h"

namespace pelliton {
/// Narrows messages to a window of dates, chosen senders and a search text; a field that is
/// none does not restrict.
struct MessageFilter {
    std::optional<Date> start{};         // earlier messages do not match
    std::optional<Date> endExclusive{};  // messages at or after it do not match
    std::optional<std::string> searchText{};
    std::optional<std::vector<std::string>> senderHandles{};
    bool includeFromMe = false;  // own messages pass the sender test only with this

    /// A filter over the whole days (in `zone`) from the day of `firstDay` to that of `lastDay`.
    [[nodiscard]] static MessageFilter forDays(std::optional<Date> firstDay, std::optional<Date> lastDay,
                                               const workbook::TimeZone& zone,
                                               std::optional<std::string> searchText,
                                               std::optional<std::vector<std::string>> senderHandles,
                                               bool includeFromMe);
    [[nodiscard]] bool matches(const Message& message) const;
    /// The two date tests of `matches` alone.
    [[nodiscard]] bool inDateWindow(const Message& message) const;
    /// The matching messages, in their order.
    [[nodiscard]] std::vector<Message> apply(const std::vector<Message>& messages) const;

    friend bool operator==(const MessageFilter&, const MessageFilter&) = default;
};
}  // namespace pelliton
