#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <QUuid>

#include "app/model/FilePhase.h"
#include "app/model/StatementFile.h"

// What the sidebar shows of each file and which commands its rows offer.
namespace mirovan::SidebarRows {
/// The lower-case word a screen reader says after the name: "reading", "balanced", …
[[nodiscard]] std::string statusWord(const StatementFile& file);
/// "March.pdf, doesn't add up"
[[nodiscard]] std::string accessibleName(const StatementFile& file);
/// True while the file waits or is read: the row shows progress and a cancel button.
[[nodiscard]] bool isReading(FilePhase phase);

/// A row's context menu items, in order; items are present or absent, never disabled.
enum class MenuItem { showInFileManager, tryAgain, cancelReading, divider, remove };
[[nodiscard]] std::vector<MenuItem> menu(FilePhase phase);

/// The ids at the given row offsets, ascending, all taken before anything is removed; offsets past
/// the list are left out.
[[nodiscard]] std::vector<QUuid> idsAtOffsets(std::span<const StatementFile> files,
                                              std::vector<std::size_t> offsets);

/// "1 file", "3 files"; empty for no files, when there is no footer.
[[nodiscard]] std::string footerCount(std::size_t fileCount);
}  // namespace mirovan::SidebarRows
