/*
 * Decides what a file's progress view shows from its phase and its latest report, if there is one.
 * progressDisplay settles the waiting and not-yet-reported cases first, then builds the bar from
 * the fraction and takes the wording from progressText and the page tally from shownPagesDone.
 * Both helpers treat a document of fewer than two pages as having no pages to name.
 */
#include "app/model/ProgressText.h"

#include <algorithm>

#include "app/model/AppTexts.h"

namespace mirovan {
std::string progressText(ConversionProgress::Phase phase, std::int64_t page, std::int64_t pageCount) {
    const bool pages = pageCount >= 2;
    switch (phase) {
        case ConversionProgress::Phase::reading:
            return pages ? AppTexts::readingPage(page, pageCount) : std::string(AppTexts::reading);
        case ConversionProgress::Phase::recognizing:
            return pages ? AppTexts::readingScannedPage(page, pageCount) : std::string(AppTexts::readingScan);
        case ConversionProgress::Phase::analyzing: return std::string(AppTexts::checkingNumbers);
    }
    // Reached only by a value outside the enumerators; each named phase returns above.
    return {};
}

std::optional<std::int64_t> shownPagesDone(const ConversionProgress& progress) {
    if (progress.pageCount < 2) return std::nullopt;
    return progress.pagesDone;
}

ProgressDisplay progressDisplay(FilePhase phase, const std::optional<ConversionProgress>& progress) {
    if (phase == FilePhase::queued) return {.text = std::string(AppTexts::waiting)};
    if (!progress)
        return {.bar = ProgressDisplay::Bar::indeterminate, .text = std::string(AppTexts::reading)};
    // Not std::clamp alone: a NaN fraction would pass through it.
    const double value = progress->fraction > 0 ? std::min(progress->fraction, 1.0) : 0.0;
    ProgressDisplay shown{.bar = ProgressDisplay::Bar::determinate,
                          .value = value,
                          .text = progressText(progress->phase, progress->page, progress->pageCount)};
    // Left unset for a single page, so the text stands alone.
    if (const auto done = shownPagesDone(*progress))
        shown.pagesDone = AppTexts::pagesDoneShort(*done, progress->pageCount);
    return shown;
}
}  // namespace mirovan
