/*
 * Turns a statement file and its latest progress report into what the detail pane shows. The
 * file's phase picks the state first, and the presence of a result settles the finished phases.
 * The functions keep no state, so the same file and report give the same answer.
 */
#include "app/model/DetailContent.h"

#include <algorithm>

#include "app/model/AppTexts.h"
#include "app/model/ProgressText.h"

namespace mirovan {
DetailState detailState(const StatementFile& file) {
    switch (file.phase) {
        case FilePhase::queued:
        case FilePhase::running: return DetailState::reading;
        case FilePhase::cancelled: return DetailState::cancelled;
        case FilePhase::done:
        case FilePhase::failed: break;
    }
    // A finished file without a result shows the error state, and a failed file that still holds a
    // result shows that result.
    return file.result ? DetailState::results : DetailState::error;
}

std::string shownFileName(const StatementFile& file) { return file.url.filename().string(); }

ReadingContent readingContent(const StatementFile& file, const std::optional<ConversionProgress>& progress) {
    ReadingContent content;
    content.text = AppTexts::readingFile(shownFileName(file));
    // A report left over for a file that is not running gives no bar, though it can still give a
    // page counter below.
    if (progress && file.phase == FilePhase::running) {
        // Not std::clamp alone: a NaN fraction would pass through it.
        content.fraction = progress->fraction > 0 ? std::min(progress->fraction, 1.0) : 0.0;
    }
    if (progress && progress->pageCount >= 2) {
        content.pageCounter = progress->phase == ConversionProgress::Phase::recognizing
                                  ? AppTexts::scannedPageCounter(progress->page, progress->pageCount)
                                  : AppTexts::pageCounter(progress->page, progress->pageCount);
        if (const auto done = shownPagesDone(*progress))
            content.pagesDone = AppTexts::pagesDone(*done, progress->pageCount);
    }
    return content;
}

std::string cancelledText(const StatementFile& file) {
    return AppTexts::readingCancelled(shownFileName(file));
}

std::string errorText(const StatementFile& file) {
    return file.error ? *file.error : std::string(AppTexts::fileCouldNotBeRead);
}
}  // namespace mirovan
