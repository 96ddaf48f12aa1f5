#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "messages/database/DateRanges.h"
#include "platform/HashAll.h"

namespace pelliton {
/// What one export covers, and the sentences every output uses to say so.
struct ExportScope {
    /// The picked messages of an excerpt and its counts.
    struct ExcerptInfo {
        std::set<std::string> pickedIDs{};
        std::int64_t context = 0;  // never negative
        std::int64_t shown = 0;
        std::int64_t totalInRange = 0;
        std::int64_t pickedTotal = 0;  // at least the number of `pickedIDs`

        ExcerptInfo() = default;
        /// A negative context counts as 0; `pickedTotal` is at least the number of picked IDs.
        ExcerptInfo(std::set<std::string> pickedIDs, std::int64_t context, std::int64_t shown,
                    std::int64_t totalInRange, std::optional<std::int64_t> pickedTotal = std::nullopt);
        /// max(totalInRange - shown, 0).
        [[nodiscard]] std::int64_t omitted() const;
        friend bool operator==(const ExcerptInfo&, const ExcerptInfo&) = default;
    };

    std::optional<DateRange> requestedRange{};
    std::optional<ExcerptInfo> excerpt{};
    std::int64_t redactionTermCount = 0;
    std::int64_t mergedDuplicates = 0;
    bool callsLimitedToExcerpt = false;
    bool textAppendix = false;
    std::vector<std::string> sourceNotes{};
    std::int64_t redactionsWidened = 0;
    std::int64_t historyEventCount = 0;
    std::int64_t historyEventsNotShown = 0;

    static constexpr std::string_view groupHistoryTitle = "Group history before this excerpt";

    [[nodiscard]] bool isExcerpt() const { return excerpt.has_value(); }
    /// "in the conversation", or "in the selected date range" with a requested range.
    [[nodiscard]] std::string rangePhrase() const;
    /// What the export covers, e.g. "Complete conversation as stored in the sources (1 message)".
    [[nodiscard]] std::string scopeDescription(std::int64_t messageCount) const;
    /// True when a source note says the call history could not be read.
    [[nodiscard]] bool callsUnavailable() const;
    [[nodiscard]] std::string callsCountText(std::int64_t callCount) const;
    [[nodiscard]] std::string groupHistoryNote() const;
    [[nodiscard]] std::vector<std::string> sourceNoteLines() const;

    friend bool operator==(const ExportScope&, const ExportScope&) = default;
};

/// "[n word]": the count, a space and the word, with "s" unless the count is exactly 1.
[[nodiscard]] std::string countPhrase(std::int64_t count, std::string_view word);
}  // namespace pelliton

template <>
struct std::hash<pelliton::ExportScope::ExcerptInfo> {
    std::size_t operator()(const pelliton::ExportScope::ExcerptInfo& info) const noexcept {
        std::size_t ids = info.pickedIDs.size();
        for (const std::string& id : info.pickedIDs) ids = ids * 31 + std::hash<std::string>{}(id);
        return platform::hashAll(ids, info.context, info.shown, info.totalInRange, info.pickedTotal);
    }
};

template <>
struct std::hash<pelliton::ExportScope> {
    std::size_t operator()(const pelliton::ExportScope& scope) const noexcept {
        return platform::hashAll(scope.requestedRange,
                                 scope.excerpt,
                                 scope.redactionTermCount,
                                 scope.mergedDuplicates,
                                 scope.callsLimitedToExcerpt,
                                 scope.textAppendix,
                                 scope.sourceNotes,
                                 scope.redactionsWidened,
                                 scope.historyEventCount,
                                 scope.historyEventsNotShown);
    }
};
