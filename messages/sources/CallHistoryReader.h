#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/records/Call.h"
#include "messages/records/Date.h"
#include "messages/sources/CallHistoryReaderError.h"

namespace pelliton {
class SQLiteReader;
class SQLiteRow;

/// Reads the calls of a platform call-history database (its ZCALLRECORD table), sorted by date.
class CallHistoryReader {
public:
    /// A handle to a display name; none when the handle names nobody.
    using ContactLookup = std::function<std::optional<std::string>(const std::string& handle)>;

    /// Reads a private copy of a live file. Throws the copy's `SQLiteReaderError`.
    [[nodiscard]] static std::unique_ptr<CallHistoryReader> openCopy(const std::filesystem::path& url);
    /// Reads a file that is already private. Throws `SQLiteReaderError`.
    [[nodiscard]] static std::unique_ptr<CallHistoryReader> openInPlace(const std::filesystem::path& url);
    ~CallHistoryReader();
    CallHistoryReader(const CallHistoryReader&) = delete;
    CallHistoryReader& operator=(const CallHistoryReader&) = delete;

    /// The calls dated within [from, to] (each bound optional and inclusive), named through
    /// `lookup` when given. Throws `CallHistoryReaderError` or the query's error; the counters
    /// describe the last successful read only.
    [[nodiscard]] std::vector<Call> readCalls(std::optional<Date> from = std::nullopt,
                                              std::optional<Date> to = std::nullopt,
                                              const ContactLookup& lookup = {});
    void close();

    /// Rows of the last read dropped for a missing or unusable date.
    [[nodiscard]] std::int64_t skippedRecords() const { return m_skippedRecords; }
    /// Rows of the last read kept with a duration of 0 because theirs was unusable.
    [[nodiscard]] std::int64_t invalidDurations() const { return m_invalidDurations; }

    /// A call's duration is refused beyond 31 days.
    static constexpr double maximumDuration = 2678400;

private:
    explicit CallHistoryReader(std::unique_ptr<SQLiteReader> reader);

    std::unique_ptr<SQLiteReader> m_reader;
    std::int64_t m_skippedRecords = 0;
    std::int64_t m_invalidDurations = 0;
};
}  // namespace pelliton
