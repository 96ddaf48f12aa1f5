#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/model/FilePhase.h"
#include "engine/records/ConversionProgress.h"

namespace mirovan {
/// The reading text of a progress report, e.g. "Reading page 3 of 12…"; a page count below 2
/// names no pages.
[[nodiscard]] std::string progressText(ConversionProgress::Phase phase, std::int64_t page,
                                       std::int64_t pageCount);

/// The pages done, while the engine recognises several pages of a document at once and the page
/// being read no longer tells how far the document has got; none otherwise.
[[nodiscard]] std::optional<std::int64_t> shownPagesDone(const ConversionProgress& progress);

/// What the progress view of a waiting or running file shows.
struct ProgressDisplay {
    enum class Bar { none, indeterminate, determinate };
    Bar bar = Bar::none;
    double value = 0;  // the determinate bar's value, 0 to 1
    std::string text{};
    std::optional<std::string> pagesDone{};  // "5 of 12 done", beside the text where it fits
    friend bool operator==(const ProgressDisplay&, const ProgressDisplay&) = default;
};

/// A queued file only waits, whatever its report; a running one shows its report's bar and text,
/// or a spinner and "Reading…" before the first report. The fraction is clamped to 0…1.
[[nodiscard]] ProgressDisplay progressDisplay(FilePhase phase,
                                              const std::optional<ConversionProgress>& progress);
}  // namespace mirovan
