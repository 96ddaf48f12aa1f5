#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/model/StatementFile.h"
#include "engine/records/ConversionProgress.h"

// What the detail pane of the selected file shows, decided without a display.
namespace mirovan {
enum class DetailState { reading, cancelled, error, results };

/// Queued or running: reading; cancelled; otherwise results when there is a result, else error.
[[nodiscard]] DetailState detailState(const StatementFile& file);

/// The reading state's indicator and texts for the file and its latest report, if any.
struct ReadingContent {
    std::optional<double> fraction{};  // a determinate bar, 0 to 1; none: an indeterminate indicator
    std::string text{};                // "Reading March.pdf…"
    std::optional<std::string> pageCounter{};
    std::optional<std::string> pagesDone{};  // "5 of 12 pages done", after the page counter
    friend bool operator==(const ReadingContent&, const ReadingContent&) = default;
};

/// A bar only while the file runs and has a report (its fraction clamped to 0…1); a page counter
/// only for a report of two or more pages, worded by the report's phase; the pages done while
/// several are recognised at once.
[[nodiscard]] ReadingContent readingContent(const StatementFile& file,
                                            const std::optional<ConversionProgress>& progress);
/// "Reading March.pdf was cancelled."
[[nodiscard]] std::string cancelledText(const StatementFile& file);
/// The stored failure text exactly, or "This file could not be read.".
[[nodiscard]] std::string errorText(const StatementFile& file);
/// The last path component of the file's URL.
[[nodiscard]] std::string shownFileName(const StatementFile& file);
}  // namespace mirovan
