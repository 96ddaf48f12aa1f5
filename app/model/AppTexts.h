#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

/// Outside text (a file name, a bank's words, a search) set apart for a sentence on screen: between
/// U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE, so a name that starts in Arabic or
/// Hebrew keeps its own direction and leaves the sentence's alone. Isolates the text holds itself are
/// balanced first. Only for what is shown: exported and stored texts never pass through here.
[[nodiscard]] std::string isolated(std::string_view outside);
/// A name between typographic quotation marks, isolated inside them: “name”.
[[nodiscard]] std::string quoted(std::string_view name);
/// A sentence on screen as it reads, without its isolate marks (U+2066 to U+2069): what the copy key
/// puts on the clipboard, so a name pasted elsewhere is the name itself.
[[nodiscard]] std::string withoutIsolates(std::string_view shown);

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
/// `countText` is the count with its word ("3 files"); the first three `names` are listed, then "…"
/// when there are more.
[[nodiscard]] std::string skippedMany(std::string_view countText, std::span<const std::string> names);
/// "gone.pdf can't be found, so it was skipped."
[[nodiscard]] std::string missingOne(std::string_view name);
/// As `skippedMany`, for paths where nothing is found.
[[nodiscard]] std::string missingMany(std::string_view countText, std::span<const std::string> names);
[[nodiscard]] std::string onlyFirstAdded(std::int64_t limit);
inline constexpr std::string_view nothingToAdd = "There were no PDF, image or CSV files to add.";
/// `otherName` none: the other file is no longer listed, and the sentence says "a file you already added".
[[nodiscard]] std::string duplicateDropped(std::string_view name, std::optional<std::string_view> otherName);
inline constexpr std::string_view aFileYouAlreadyAdded = "a file you already added";
inline constexpr std::string_view editsCleared =
    "Your edits to individual lines were cleared because the columns changed.";
inline constexpr std::string_view columnFixesNotSaved =
    "Mirovan couldn't save your column fixes for this bank, so you'll need to make them again next time.";

// The open panel.
inline constexpr std::string_view openPanelTitle =
    "Choose bank or card statements (PDF, scanned PDF, image or CSV), or a folder of them";
inline constexpr std::string_view openPanelAccept = "Add";

// The main window.
inline constexpr std::string_view appName = "Mirovan";
inline constexpr std::string_view dropHeading = "Drop your bank or card statements here";
inline constexpr std::string_view dropKinds =
    "PDF, scanned PDF, image or CSV. You can drop several files or a whole folder.";
inline constexpr std::string_view chooseFilesOrFolder = "Choose Files or Folder\u2026";
inline constexpr std::string_view stepAddTitle = "1. Add";
inline constexpr std::string_view stepAdd =
    "Mirovan reads the transactions and finds the opening and closing balance.";
inline constexpr std::string_view stepCheckTitle = "2. Check";
inline constexpr std::string_view stepCheck =
    "It adds the lines up and shows whether they match the statement. Fix any column or value that looks "
    "wrong.";
inline constexpr std::string_view stepExportTitle = "3. Export";
inline constexpr std::string_view stepExport =
    "Save CSV, Excel, OFX, QBO, QIF and more for your accounting or budgeting app.";
inline constexpr std::string_view dropToAdd = "Drop to add";
inline constexpr std::string_view privacyFooter =
    "Your statements never leave this computer. Mirovan never goes online; updates come through your "
    "system's package manager.";
inline constexpr std::string_view confirmRemoveAll = "Remove all files from Mirovan?";
inline constexpr std::string_view confirmRemoveAllMessage =
    "Your original files aren't touched. Edits you made in Mirovan are lost.";
inline constexpr std::string_view removeAll = "Remove All";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view ok = "OK";
inline constexpr std::string_view getStarted = "Get Started";

// The toolbar: titles and tooltips.
inline constexpr std::string_view toolbarAddFiles = "Add Files";
inline constexpr std::string_view toolbarAddFilesHelp = "Add statements or a folder of statements (Ctrl+O)";
inline constexpr std::string_view toolbarExportAll = "Export All\u2026";
inline constexpr std::string_view toolbarExportAllHelp = "Export every file into one folder (Ctrl+Shift+E)";
inline constexpr std::string_view toolbarExport = "Export\u2026";
inline constexpr std::string_view toolbarExportHelp = "Export this statement (Ctrl+E)";

// The menus.
inline constexpr std::string_view menuFile = "&File";
inline constexpr std::string_view menuEdit = "&Edit";
inline constexpr std::string_view menuHelp = "&Help";
inline constexpr std::string_view menuAddFiles = "Add Files or Folder\u2026";
inline constexpr std::string_view menuExport = "Export\u2026";
inline constexpr std::string_view menuExportAll = "Export All\u2026";
inline constexpr std::string_view menuRemoveFile = "Remove File";
inline constexpr std::string_view menuRemoveAll = "Remove All Files\u2026";
inline constexpr std::string_view menuQuit = "Quit";
inline constexpr std::string_view menuFind = "Find Transactions";
inline constexpr std::string_view menuHelpPage = "Mirovan Help";
inline constexpr std::string_view menuHowItWorks = "How Mirovan Works";
inline constexpr std::string_view menuGuides = "Conversion Guides";
inline constexpr std::string_view menuPrivacy = "Privacy";
inline constexpr std::string_view menuContact = "Contact Support";
inline constexpr std::string_view menuAbout = "About Mirovan";
inline constexpr std::string_view menuAcknowledgements = "Acknowledgements";
inline constexpr std::string_view menuCheckForUpdates = "Check for Updates\u2026";

// The About window and the support mail.
inline constexpr std::string_view aboutCredits =
    "Turns bank and card statements into clean files for your accounting or budgeting app, and checks that "
    "the numbers add up. Your statements never leave this computer.\n\nMade by Sorrendel. ";
[[nodiscard]] std::string aboutVersion(std::string_view version, std::string_view build);
inline constexpr std::string_view supportMailSubject = "Mirovan";
[[nodiscard]] std::string supportMailBody(std::string_view version, std::string_view build,
                                          std::string_view systemVersion);

// The review pane: totals card.
inline constexpr std::string_view totalsTitle = "Totals check";
inline constexpr std::string_view figureOpening = "Opening";
inline constexpr std::string_view figureMoneyIn = "Money in";
inline constexpr std::string_view figureMoneyOut = "Money out";
inline constexpr std::string_view figureClosing = "Closing";
inline constexpr std::string_view figureComputedClosing = "Computed closing";
inline constexpr std::string_view balanced = "Balanced";
inline constexpr std::string_view doesntAddUp = "Doesn't add up";
inline constexpr std::string_view offBy = "Off by ";
inline constexpr std::string_view cantCheck = "Can't check";
inline constexpr std::string_view balanceSentence =
    "Opening balance plus the transactions equals the closing balance";
inline constexpr std::string_view runningBalanceSentence =
    "There is no printed closing balance to compare against, but ";
inline constexpr std::string_view fromRunningBalance = " (running balance)";
inline constexpr std::string_view unbalancedExplanation =
    "The statement's numbers and the sum of its lines don't match. A line may be missing, misread, or in "
    "the wrong column. Check the highlighted rows and the Columns bar below, or correct a value by "
    "double-clicking its row.";
inline constexpr std::string_view cantCheckExplanation =
    "This statement shows no opening or closing balance to compare against, so the totals can't be "
    "verified.";
/// The same for a statement whose balances were read from the running balance of its lines.
inline constexpr std::string_view cantCheckRunningBalanceExplanation =
    "The opening and closing balances come from the running balance of the lines themselves, so the totals "
    "can't be verified.";
/// The same for a statement with lines left out, which the running balance would have to count.
inline constexpr std::string_view cantCheckLinesLeftOutExplanation =
    "Lines were left out of this statement, so the totals can't be verified from its running balance.";

// The review pane: issues list.
inline constexpr std::string_view nothingToFlag = "Nothing to flag.";
inline constexpr std::string_view showFewer = "Show fewer";
inline constexpr std::string_view show = "Show";
inline constexpr std::string_view showTheLineFor = "Show the line for: ";

// The review pane: header and banner.
inline constexpr std::string_view factAccount = "Account";
inline constexpr std::string_view factPeriod = "Period";
inline constexpr std::string_view factCurrency = "Currency";
inline constexpr std::string_view factFile = "File";
inline constexpr std::string_view exportEllipsis = "Export\u2026";
inline constexpr std::string_view dismiss = "Dismiss";

// The review pane: columns bar.
inline constexpr std::string_view columnsHeading = "Columns";
inline constexpr std::string_view columnsExplanation =
    "Check what Mirovan found in each column. Changes apply right away and are remembered for this "
    "bank's layout.";
// A layout whose key holds no bank's name is used for any file with the same columns.
inline constexpr std::string_view columnsExplanationWithoutBank =
    "Check what Mirovan found in each column. Changes apply right away and are remembered for files "
    "with these columns.";
inline constexpr std::string_view columnWord = "Column ";
inline constexpr std::string_view columnHint = "Choose what this column contains";
inline constexpr std::string_view dateOrderLabel = "Date order";
inline constexpr std::string_view decimalSeparatorLabel = "Decimal separator";
inline constexpr std::string_view separatorPoint = "1,234.56 (point)";
inline constexpr std::string_view separatorComma = "1.234,56 (comma)";
inline constexpr std::string_view flipSigns = "Card statement (flip signs)";
inline constexpr std::string_view flipSignsHelp =
    "Card statements show purchases as positive numbers. Turn this on so money spent is negative.";
inline constexpr std::string_view usingSavedLayout = "Using your saved layout for this bank";
inline constexpr std::string_view usingSavedLayoutWithoutBank =
    "Using your saved layout for files with these columns";
inline constexpr std::string_view forget = "Forget";
inline constexpr std::string_view forgetHelp = "Go back to automatic column detection for this layout";

// The review pane: transaction rows and the editing row.
inline constexpr std::string_view youEditedThisLine = "You edited this line";
inline constexpr std::string_view needsALook = "Needs a look";
inline constexpr std::string_view doubleClickToEdit = "Double-click to edit";
inline constexpr std::string_view datePlaceholder = "YYYY-MM-DD";
inline constexpr std::string_view editDateLabel = "Date";
inline constexpr std::string_view editDescriptionLabel = "Description";
inline constexpr std::string_view editAmountPlaceholder = "Amount";
inline constexpr std::string_view editAmountLabel = "Amount, negative for money out";
inline constexpr std::string_view save = "Save";
inline constexpr std::string_view editCaption =
    "Use a minus sign for money out. The totals check runs again when you save.";
inline constexpr std::string_view editDateInvalid =
    "That date isn't valid. Use YYYY-MM-DD, for example 2026-03-14.";
inline constexpr std::string_view editAmountInvalid =
    "That amount isn't valid. Use digits with a decimal point, for example -12.50.";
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

// The settings window.
inline constexpr std::string_view settingsTitle = "Settings";
inline constexpr std::string_view menuSettings = "Settings\u2026";
inline constexpr std::string_view settingsGeneral = "General";
inline constexpr std::string_view settingsDefaults = "Defaults";
inline constexpr std::string_view settingsLayouts = "Layouts";
inline constexpr std::string_view updatesSection = "Updates";
inline constexpr std::string_view checkAutomatically = "Check for updates automatically";
inline constexpr std::string_view updatesCaption =
    "Mirovan never goes online; updates come through your system's package manager.";
// Not the privacy footer: the Updates caption above it already says that Mirovan never goes online.
inline constexpr std::string_view settingsPrivacyNote =
    "Your statements never leave this computer. Mirovan has no account and sends no files anywhere.";
inline constexpr std::string_view exportSection = "Export";
inline constexpr std::string_view defaultFormatLabel = "Default format";
inline constexpr std::string_view csvDateFormatLabel = "CSV date format";
// Fixed example dates, not today's: one per date pattern of delimited exports.
inline constexpr std::string_view exampleDateISO = "2026-03-14";
inline constexpr std::string_view exampleDateDayFirst = "14/03/2026";
inline constexpr std::string_view exampleDateMonthFirst = "03/14/2026";
inline constexpr std::string_view defaultsCaption =
    "Formats you change in the Export window are remembered separately for each format. The date format "
    "applies to formats you haven't changed yet.";
inline constexpr std::string_view accountNamesSection = "Account names";
inline constexpr std::string_view accountChecking = "Checking";
inline constexpr std::string_view accountSavings = "Savings";
inline constexpr std::string_view accountCard = "Credit card";
inline constexpr std::string_view accountNamesCaption =
    "Used as the account name in the Export window for each account type.";
inline constexpr std::string_view savedLayoutsHeading = "Saved bank layouts";
inline constexpr std::string_view savedLayoutsCaption =
    "Mirovan remembers the column fixes you make for each bank's layout, on this computer only. Forget one "
    "to go back to automatic detection.";
inline constexpr std::string_view noSavedLayouts = "No saved layouts yet";
inline constexpr std::string_view savedLayoutWord = "saved layout";
inline constexpr std::string_view forgetAll = "Forget All";
inline constexpr std::string_view forgetAllQuestion = "Forget all saved layouts?";
/// Put before the role labels, joined by ", ", in a Forget button's accessible name.
inline constexpr std::string_view forgetLayoutPrefix = "Forget layout ";
inline constexpr std::string_view summaryRoleJoiner = " \u00b7 ";
inline constexpr std::string_view summaryDecimal = ", decimal ";
inline constexpr std::string_view summaryCardStatement = ", card statement";

// The first-run sheet.
inline constexpr std::string_view welcomeTitle = "Welcome to Mirovan";
inline constexpr std::string_view welcomeSubtitle =
    "Bank statements to clean files, with the totals checked.";
inline constexpr std::string_view cardWhatTitle = "What it does";
inline constexpr std::string_view cardWhatText =
    "Drop in PDF, scanned or CSV statements. Mirovan reads the transactions, adds them up against the "
    "statement's balances, and exports CSV, Excel, OFX, QBO, QIF and more.";
inline constexpr std::string_view cardPrivateTitle = "Private";
inline constexpr std::string_view cardPrivateText =
    "Your statements never leave this computer. Mirovan has no account and sends no files anywhere.";
// The review pane: transactions section, results view and detail pane.
inline constexpr std::string_view transactionsTitleOpening = "Transactions (";
inline constexpr std::string_view shownSuffix = " shown";
inline constexpr std::string_view undoOpening = "Undo ";
inline constexpr std::string_view searchPlaceholder = "Search";
inline constexpr std::string_view searchTransactions = "Search transactions";
inline constexpr std::string_view clearSearch = "Clear search";
inline constexpr std::string_view sortLabel = "Sort";
inline constexpr std::string_view sortStatementOrder = "Statement order";
inline constexpr std::string_view sortOldestFirst = "Date, oldest first";
inline constexpr std::string_view sortNewestFirst = "Date, newest first";
inline constexpr std::string_view sortByDate = "Sort by date";
inline constexpr std::string_view headingDate = "Date";
inline constexpr std::string_view headingDescription = "Description";
inline constexpr std::string_view headingPage = "Page";
inline constexpr std::string_view headingAmount = "Amount";
inline constexpr std::string_view headingBalance = "Balance";
inline constexpr std::string_view transactionsListLabel = "Transactions";
inline constexpr std::string_view noTransactionsRead =
    "No transactions were read from this file. Check the Columns bar above, or try the original file again.";
/// "No transactions match “zzz”."
[[nodiscard]] std::string noTransactionsMatch(std::string_view search);
inline constexpr std::string_view editEllipsis = "Edit\u2026";
inline constexpr std::string_view undoEdit = "Undo Edit";
inline constexpr std::string_view fileCouldNotBeRead = "This file could not be read.";
/// "Reading March.pdf…"
[[nodiscard]] std::string readingFile(std::string_view fileName);
/// "Reading March.pdf was cancelled."
[[nodiscard]] std::string readingCancelled(std::string_view fileName);
/// "Scanned page 3 of 12. Scans take a few seconds per page."
[[nodiscard]] std::string scannedPageCounter(std::int64_t page, std::int64_t pageCount);
/// "Page 3 of 12"
[[nodiscard]] std::string pageCounter(std::int64_t page, std::int64_t pageCount);
/// "5 of 12 pages done", while scanned pages are read several at once.
[[nodiscard]] std::string pagesDone(std::int64_t done, std::int64_t pageCount);
/// "5 of 12 done", the same beside a sidebar row's reading text.
[[nodiscard]] std::string pagesDoneShort(std::int64_t done, std::int64_t pageCount);
}  // namespace mirovan::AppTexts

// The export sheet.
namespace mirovan::AppTexts {
inline constexpr std::string_view exportTitle = "Export";
/// "Export All (3 files)": the word stays plural for one file.
[[nodiscard]] std::string exportAllTitle(std::int64_t count);
inline constexpr std::string_view exportFormatLabel = "Format";
inline constexpr std::string_view exportAccountNameLabel = "Account name";
inline constexpr std::string_view exportAccountTypeLabel = "Account type";
inline constexpr std::string_view exportCurrencyLabel = "Currency";
inline constexpr std::string_view exportFromStatement = " (from the statement)";
/// The Currency placeholder when no statement names a currency: the export then writes USD.
inline constexpr std::string_view exportNoStatementCurrency = "USD (no currency on the statement)";
/// The Currency placeholder of an Export All whose statements name different currencies.
inline constexpr std::string_view exportEachStatementCurrency =
    "Each statement's own (USD where none is given)";
inline constexpr std::string_view exportAccountIDLabel = "Account id";
inline constexpr std::string_view exportAccountIDPlaceholder = "Last 4 of the account number";
inline constexpr std::string_view exportBankIDLabel = "Bank id (INTU.BID)";
inline constexpr std::string_view exportCounterAccountLabel = "Counter account";
inline constexpr std::string_view exportDateFormatLabel = "Date format";
inline constexpr std::string_view exportDelimiterLabel = "Delimiter";
inline constexpr std::string_view exportDecimalLabel = "Decimal separator";
inline constexpr std::string_view exportIncludeBalance = "Include running balance";
inline constexpr std::string_view delimiterComma = "Comma ,";
inline constexpr std::string_view delimiterSemicolon = "Semicolon ;";
inline constexpr std::string_view delimiterTab = "Tab";
inline constexpr std::string_view decimalPoint = "Point 1234.56";
inline constexpr std::string_view decimalComma = "Comma 1234,56";
// The help under the format picker, by format.
inline constexpr std::string_view helpCSV =
    "A plain spreadsheet file. Works almost everywhere. Date and number formats are adjustable below.";
inline constexpr std::string_view helpXLSX =
    "An Excel workbook with real dates and numbers. Opens in Excel, LibreOffice Calc and Google Sheets.";
inline constexpr std::string_view helpOFX =
    "Modern bank file (OFX 2, XML). For Banktivity, MoneyWiz, Moneydance, Actual Budget and most budgeting "
    "apps.";
inline constexpr std::string_view helpOFX1 = "Older bank file (OFX 1, SGML). For apps that don't read OFX 2.";
inline constexpr std::string_view helpQFX = "Bank file for Quicken.";
inline constexpr std::string_view helpQBO =
    "Bank file for QuickBooks. QuickBooks only accepts bank ids it knows; 3000 is widely accepted, change it "
    "if your import is refused.";
inline constexpr std::string_view helpQIF = "Quicken Interchange Format. Older, but many apps still read it.";
inline constexpr std::string_view helpYNAB =
    "CSV in the layout YNAB imports (Date, Payee, Memo, Outflow, Inflow).";
inline constexpr std::string_view helpActual = "CSV in the layout Actual Budget imports.";
inline constexpr std::string_view helpLunchMoney = "CSV in the layout Lunch Money imports.";
inline constexpr std::string_view helpXero = "Bank statement CSV in the layout Xero imports.";
inline constexpr std::string_view helpBeancount = "Plain-text accounting entries for Beancount.";
inline constexpr std::string_view helpLedger = "Plain-text accounting entries for Ledger and hledger.";
inline constexpr std::string_view exportOneUnbalanced =
    "This statement doesn't add up. You can still export it after a confirmation.";
/// "March.pdf doesn't add up. You can still export it after a confirmation."
[[nodiscard]] std::string exportNamedUnbalanced(std::string_view fileName);
/// "2 of these statements don't add up. You can still export them after a confirmation."
[[nodiscard]] std::string exportSomeUnbalanced(std::int64_t count);
/// "Saves as Bank-1234-2024-03.csv"
[[nodiscard]] std::string savesAs(std::string_view fileName);
inline constexpr std::string_view exportAnywayEllipsis = "Export Anyway\u2026";
inline constexpr std::string_view chooseFolderEllipsis = "Choose Folder\u2026";
inline constexpr std::string_view unbalancedTitle = "These numbers don't add up";
inline constexpr std::string_view exportAnyway = "Export Anyway";
/// "March.pdf: off by -1,234.50 EUR"; `difference` is the formatted amount with its currency, if any.
[[nodiscard]] std::string unbalancedOffBy(std::string_view fileName, std::string_view difference);
/// "March.pdf: a running balance doesn't follow"
[[nodiscard]] std::string runningBalanceDoesntFollow(std::string_view fileName);
/// The statements an Export All leaves out because they hold no transactions, named in list order:
/// "March.pdf has no transactions, so it won't be exported." or "2 statements have no transactions, so
/// they won't be exported (March.pdf, April.pdf)."
[[nodiscard]] std::string exportLeftOut(std::span<const std::string> fileNames);
/// "card.pdf is a card statement, so it will be exported as the credit card account
/// “Liabilities:CreditCard”."
[[nodiscard]] std::string exportCardStatements(std::span<const std::string> fileNames,
                                               std::string_view accountName);
/// "March.pdf: " followed by why its export failed.
[[nodiscard]] std::string exportFailureLine(std::string_view fileName, std::string_view reason);
inline constexpr std::string_view unbalancedClosing =
    "The exported file will contain the same difference. Export it only if you know why.";
/// "Choose where to save the QuickBooks (.qbo) file"
[[nodiscard]] std::string chooseWhereToSave(std::string_view formatName);
inline constexpr std::string_view chooseExportFolder = "Choose a folder for the exported files";
inline constexpr std::string_view exportHere = "Export Here";
/// "Saved 42 transactions to March.csv."
[[nodiscard]] std::string savedTransactions(std::int64_t count, std::string_view fileName);
/// "Saved 3 files to the folder “Exports”."
[[nodiscard]] std::string savedFiles(std::int64_t count, std::string_view folderName);
/// "Saved 2 of 3 files."
[[nodiscard]] std::string savedSomeFiles(std::int64_t written, std::int64_t total);
inline constexpr std::string_view exportFinished = "Export finished";
inline constexpr std::string_view exportDone = "Done";
// The transactions list's rows as assistive technology sees them: action names, offered with
// `editEllipsis` and `undoEdit`.
inline constexpr std::string_view editActionName = "Edit";
inline constexpr std::string_view undoEditActionName = "Undo edit";
}  // namespace mirovan::AppTexts
