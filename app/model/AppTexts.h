#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every sentence and mark the application shows, in one table. Texts that would send a user to a
// macOS program name its Linux counterpart.
namespace mirovan::AppTexts {
/// A missing value.
inline constexpr std::string_view missingValue = "\u2014";
/// Put before the last letters and digits of an account number.
inline constexpr std::string_view shortenedMark = "\u2026";

inline constexpr std::string_view periodJoiner = " to ";
inline constexpr std::string_view periodFrom = "from ";
inline constexpr std::string_view periodTo = "to ";

/// A name between typographic quotation marks: “name”.
[[nodiscard]] std::string quoted(std::string_view name);

// The size rule's failures.
[[nodiscard]] std::string csvTooLarge(std::string_view fileName);
[[nodiscard]] std::string fileTooLarge(std::string_view fileName);

// The failure texts of a file, by error.
[[nodiscard]] std::string unknownEncoding(std::string_view fileName);
[[nodiscard]] std::string unreadableFile(std::string_view fileName);
/// `shownName` is the file's extension with its dot, or the name itself when it has none.
[[nodiscard]] std::string unsupportedFile(std::string_view shownName);
[[nodiscard]] std::string exportFailed(std::string_view detail);
/// `limitSentence` is the engine's own sentence with its opening words replaced by "Limit: ".
[[nodiscard]] std::string tooLarge(std::string_view fileName, std::string_view limitSentence);
/// The opening words of the engine's too-large sentence, replaced by `tooLargeLimit`.
inline constexpr std::string_view engineTooLargeOpening = "This file is too large to convert: ";
inline constexpr std::string_view tooLargeLimit = "Limit: ";
[[nodiscard]] std::string emptyDocument(std::string_view fileName);
[[nodiscard]] std::string readFailed(std::string_view fileName, std::string_view description);
/// The description of a read error that says only that the file is not a regular one.
inline constexpr std::string_view notRegularFile = "not a regular file";

// The acknowledgements window.
inline constexpr std::string_view acknowledgementsTitle = "Acknowledgements";
inline constexpr std::string_view acknowledgementsMissing =
    "The acknowledgements file is missing from this copy of Mirovan.";

// Software updates: the Linux build never goes online.
inline constexpr std::string_view updatesThroughPackageManager =
    "Updates for Mirovan come through your system's package manager.";

// Menus until the menu bar arrives.
inline constexpr std::string_view fileMenu = "&File";
inline constexpr std::string_view helpMenu = "&Help";
inline constexpr std::string_view quit = "Quit";

/// Printed when a running instance does not take a later launch's request.
inline constexpr std::string_view instanceNotAnswering =
    "mirovan: the running Mirovan did not answer; close it and try again.";

// Progress of a file being read.
inline constexpr std::string_view waiting = "Waiting\u2026";
inline constexpr std::string_view reading = "Reading\u2026";
inline constexpr std::string_view readingScan = "Reading the scan\u2026";
inline constexpr std::string_view checkingNumbers = "Checking the numbers\u2026";
/// "Reading page 3 of 12…"
[[nodiscard]] std::string readingPage(std::int64_t page, std::int64_t pageCount);
/// "Reading scanned page 2 of 5…"
[[nodiscard]] std::string readingScannedPage(std::int64_t page, std::int64_t pageCount);

// The titles of the status badge.
inline constexpr std::string_view statusBalanced = "Balanced";
inline constexpr std::string_view statusDoesntAdd = "Doesn't add up";
inline constexpr std::string_view statusCantCheck = "Can't check";
inline constexpr std::string_view statusFailed = "Couldn't read";
inline constexpr std::string_view statusCancelled = "Cancelled";

// The document model's notices.
inline constexpr std::string_view layoutsUnreadable =
    "Saved bank layouts couldn't be read, so Mirovan started with an empty list.";
[[nodiscard]] std::string skippedOne(std::string_view name);
/// `countText` is the count with its word ("3 files"); `names` the first three names joined by ", ".
[[nodiscard]] std::string skippedMany(std::string_view countText, std::string_view names, bool more);
[[nodiscard]] std::string onlyFirstAdded(std::int64_t limit);
inline constexpr std::string_view nothingToAdd = "There were no PDF, image or CSV files to add.";
[[nodiscard]] std::string duplicateDropped(std::string_view name, std::string_view otherName);
inline constexpr std::string_view aFileYouAlreadyAdded = "a file you already added";
inline constexpr std::string_view editsCleared =
    "Your edits to individual lines were cleared because the columns changed.";
inline constexpr std::string_view columnFixesNotSaved =
    "Mirovan couldn't save your column fixes for this bank, so you'll need to make them again next time.";

// The open panel.
inline constexpr std::string_view openPanelTitle =
    "Choose bank or card statements (PDF, scanned PDF, image or CSV), or a folder of them";
inline constexpr std::string_view openPanelAccept = "Add";

// The sidebar.
inline constexpr std::string_view sidebarFiles = "Files";
inline constexpr std::string_view noFilesYet = "No files yet";
inline constexpr std::string_view cancelAll = "Cancel All";
inline constexpr std::string_view clearAll = "Clear All";
inline constexpr std::string_view showInFileManager = "Show in the file manager";
inline constexpr std::string_view tryAgain = "Try Again";
inline constexpr std::string_view cancelReading = "Cancel Reading";
inline constexpr std::string_view remove = "Remove";
inline constexpr std::string_view stopReadingThisFile = "Stop reading this file";
/// The cancel button's accessible name: "Cancel reading March.pdf".
[[nodiscard]] std::string cancelReadingFile(std::string_view fileName);
// The status words a screen reader says after a file's name.
inline constexpr std::string_view wordReading = "reading";
inline constexpr std::string_view wordBalanced = "balanced";
inline constexpr std::string_view wordDoesntAdd = "doesn't add up";
inline constexpr std::string_view wordCantCheck = "can't check totals";
inline constexpr std::string_view wordFailed = "couldn't be read";
inline constexpr std::string_view wordCancelled = "cancelled";
}  // namespace mirovan::AppTexts
