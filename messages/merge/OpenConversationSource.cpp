/*
 * Adapts an opened source to the interface that the index and the readers use. Calls are passed on
 * to the borrowed source, with optional start and end dates turned into one range and call results
 * repacked. Two helpers build the adapters and then the pointers to them, so the sources must
 * outlive the adapters and the adapters the pointers.
 */
#include "messages/merge/OpenConversationSource.h"

#include <limits>

#include "messages/database/MessageSource.h"

namespace pelliton {
namespace {
// The source takes a closed range; an open end stands for every date on that side.
std::optional<OpenSource::DateRange> dateRange(std::optional<Date> start, std::optional<Date> end) {
    // No limits give no range at all; a start of 100 alone gives 100 to infinity.
    if (!start && !end) return std::nullopt;
    constexpr Date infinity = std::numeric_limits<Date>::infinity();
    return OpenSource::DateRange{start.value_or(-infinity), end.value_or(infinity)};
}
}  // namespace

std::vector<Conversation> OpenConversationSource::conversations() {
    if (!m_source.hasMessages()) return {};
    try {
        // Inside the try, so that a failure to obtain the source is mapped like a failure to read
        // it.
        MessageSource& source = m_source.source();
        return source.conversations();
    } catch (...) {
        LibraryError::rethrowMapped(std::current_exception(), m_source.isBackup());
    }
}

MessagesDBSource::ChatContents OpenConversationSource::readChat(std::string_view chatID,
                                                                std::optional<Date> start,
                                                                std::optional<Date> end) {
    return m_source.readChat(chatID, dateRange(start, end));
}

std::vector<std::string> OpenConversationSource::contactNames(std::string_view handle) {
    const auto& names = m_source.contactNames();
    // The lookup may be unset, so it is tested before the call.
    return names ? names(handle) : std::vector<std::string>{};
}

ConversationSource::CallsRead OpenConversationSource::readCalls(std::optional<Date> start,
                                                                std::optional<Date> end) {
    OpenSource::CallReading reading = m_source.readCalls(dateRange(start, end));
    return CallsRead{.calls = std::move(reading.calls),
                     .missingDates = reading.skippedRecords,
                     .damagedDurations = reading.invalidDurations};
}

std::vector<OpenConversationSource> readersOf(const std::vector<std::shared_ptr<OpenSource>>& sources) {
    std::vector<OpenConversationSource> readers;
    readers.reserve(sources.size());
    // Each pointer is dereferenced and must not be null. The reader shares no ownership.
    for (const auto& source : sources) readers.emplace_back(*source);
    return readers;
}

std::vector<ConversationSource*> pointersTo(std::vector<OpenConversationSource>& readers) {
    std::vector<ConversationSource*> pointers;
    // The pointers refer to elements of `readers`, which must not grow or go away while they are
    // used.
    for (auto& reader : readers) pointers.push_back(&reader);
    return pointers;
}
}  // namespace pelliton
