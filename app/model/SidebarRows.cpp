/*
 * Derives the texts, menu entries and row ids of the sidebar from the files' state, keeping
 * nothing between calls. The spoken name is built on the status word, and the menu uses the same
 * reading test that is offered to the rows, so a queued file counts as being read in both.
 */
#include "app/model/SidebarRows.h"

#include <algorithm>

#include "app/model/AppTexts.h"
#include "app/model/FileStatus.h"
#include "app/model/Formatters.h"

namespace mirovan::SidebarRows {
std::string statusWord(const StatementFile& file) {
    switch (fileStatus(file)) {
        case FileStatus::loading: return std::string(AppTexts::wordReading);
        case FileStatus::balanced: return std::string(AppTexts::wordBalanced);
        case FileStatus::doesntAdd: return std::string(AppTexts::wordDoesntAdd);
        case FileStatus::cantCheck: return std::string(AppTexts::wordCantCheck);
        case FileStatus::failed: return std::string(AppTexts::wordFailed);
        case FileStatus::cancelled: return std::string(AppTexts::wordCancelled);
    }
    // Reached only by a value outside the cases above; without a default case, a compiler can warn
    // when a new status is not handled.
    return {};
}

std::string accessibleName(const StatementFile& file) {
    return file.url.filename().string() + ", " + statusWord(file);
}

bool isReading(FilePhase phase) { return phase == FilePhase::queued || phase == FilePhase::running; }

std::vector<MenuItem> menu(FilePhase phase) {
    std::vector<MenuItem> items{MenuItem::showInFileManager};
    // Trying again and cancelling exclude each other, as no phase meets both conditions; a phase
    // that meets neither offers just showing and removing.
    if (phase == FilePhase::failed || phase == FilePhase::cancelled) items.push_back(MenuItem::tryAgain);
    if (isReading(phase)) items.push_back(MenuItem::cancelReading);
    items.push_back(MenuItem::divider);
    items.push_back(MenuItem::remove);
    return items;
}

std::vector<QUuid> idsAtOffsets(std::span<const StatementFile> files, std::vector<std::size_t> offsets) {
    // Sorting comes first because unique drops only adjacent repeats: {3, 1, 3} becomes {1, 3},
    // and with two files only offset 1 yields an id.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<QUuid> ids;
    for (const std::size_t offset : offsets)
        if (offset < files.size()) ids.push_back(files[offset].id);
    return ids;
}

std::string footerCount(std::size_t fileCount) {
    return fileCount == 0 ? std::string() : countText(static_cast<std::int64_t>(fileCount), "file");
}
}  // namespace mirovan::SidebarRows
