/*
 * Builds the shown sentences that carry a changing value, such as a file name, a count or a page
 * number, around fixed English words. Most functions hand their pieces to one joining helper. File
 * names nearly always pass through the isolating step first, directly or by way of the quoting and
 * list helpers, so that their writing direction cannot disturb the sentence. A reverse step takes
 * the marks out again for copied text. Nothing here keeps state, so the functions can be called in
 * any order.
 */
#include "app/model/AppTexts.h"

#include <algorithm>
#include <optional>

#include "app/model/Formatters.h"

namespace mirovan::AppTexts {
namespace {
// Copies the parts into a new string before returning. Callers may therefore pass temporaries such
// as isolated(name), which live until the end of the calling expression.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text += part;
    return text;
}

/// The names, each isolated, joined by ", ".
std::string isolatedList(std::span<const std::string> names) {
    std::string text;
    // An empty text means that no name has been added yet. This holds even after an empty name,
    // since isolated gives at least its two marks.
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + isolated(name);
    return text;
}

// In UTF-8 this is E2 81 A8, so isolateMarkAt recognises the marks that isolated itself adds.
constexpr std::string_view firstStrongIsolate = "\u2068";
constexpr std::string_view popDirectionalIsolate = "\u2069";
// U+2066 to U+2069 in UTF-8: these two bytes, then one of 0xA6 (LRI), 0xA7 (RLI), 0xA8 (FSI), 0xA9 (PDI).
constexpr std::string_view isolateLead = "\xE2\x81";
// The four last bytes follow one another, so a range test from this one to pdiLastByte covers all
// the marks.
constexpr unsigned char lriLastByte = 0xA6;
constexpr unsigned char pdiLastByte = 0xA9;

/// The last byte of the isolate mark that starts at `at`, if one does.
std::optional<unsigned char> isolateMarkAt(std::string_view text, std::size_t at) {
    // `at` must not lie past the end, or substr throws. The second test rejects a text that stops
    // right after the two lead bytes, where there is no third byte to read.
    if (text.substr(at, isolateLead.size()) != isolateLead || at + isolateLead.size() >= text.size())
        return std::nullopt;
    // Where char is signed, 0xA6 would read as -90 and fall outside the range, hence the cast
    // before comparing.
    const auto kind = static_cast<unsigned char>(text[at + isolateLead.size()]);
    if (kind < lriLastByte || kind > pdiLastByte) return std::nullopt;
    return kind;
}

/// The first three names, then "…" when there are more.
std::string firstNames(std::span<const std::string> names) {
    // span::first must not be asked for more names than there are, so the count is capped. Four
    // names a, b, c, d give "a, b, c, …", while three give no ellipsis.
    return isolatedList(names.first(std::min<std::size_t>(names.size(), 3))) +
           (names.size() > 3 ? ", \u2026" : "");
}
}  // namespace

// Keeps the text's own isolates only as balanced pairs. A closing mark with no opener is dropped,
// and an opener left unclosed gets its closing mark at the end. For example, RLI "ab" becomes FSI
// RLI "ab" PDI PDI, and "a" PDI "b" becomes FSI "ab" PDI.
std::string isolated(std::string_view outside) {
    std::string text(firstStrongIsolate);
    // Room for the text and the two outer marks of three bytes each. Closing marks added for open
    // isolates can exceed it, and the string then grows.
    text.reserve(outside.size() + 2 * firstStrongIsolate.size());
    // The text's own isolates must neither close this one early nor leave one open after it.
    std::size_t open = 0;
    for (std::size_t at = 0; at < outside.size(); ++at) {
        if (const auto kind = isolateMarkAt(outside, at)) {
            if (*kind != pdiLastByte) {
                ++open;
            } else if (open == 0) {
                // Moves over two bytes, and the loop's own step over the third, so the whole stray
                // mark is left out.
                at += isolateLead.size();
                continue;
            } else {
                --open;
            }
        }
        // A mark that is kept has only its first byte copied here. The next two rounds copy the
        // rest, and neither of those bytes can be taken for the start of another mark.
        text += outside[at];
    }
    // The inner isolates are closed first, so the last mark closes the outer one.
    for (; open > 0; --open) text += popDirectionalIsolate;
    text += popDirectionalIsolate;
    return text;
}

// The quotation marks stand outside the isolate, so they follow the sentence's direction and not
// the name's.
std::string quoted(std::string_view name) { return joined({"\u201c", isolated(name), "\u201d"}); }

// Drops each of the four marks wherever it stands, without pairing them, so marks that came with
// the name go too.
std::string withoutIsolates(std::string_view shown) {
    std::string text;
    text.reserve(shown.size());
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (isolateMarkAt(shown, at)) {
            at += isolateLead.size();
            continue;
        }
        text += shown[at];
    }
    return text;
}

std::string csvTooLarge(std::string_view fileName) {
    // The limit is part of the wording and not passed in, so a change to the size rule must be
    // made here as well.
    return joined({quoted(fileName),
                   " is larger than 50 MB, which is more than a bank statement CSV should be. Split it into "
                   "smaller files (for example one per year) and add those."});
}

std::string fileTooLarge(std::string_view fileName) {
    return joined({quoted(fileName),
                   " is larger than 300 MB, which is more than Mirovan can read safely. Split the PDF into "
                   "smaller parts in a PDF viewer and add those."});
}

std::string unknownEncoding(std::string_view fileName) {
    return joined({quoted(fileName),
                   " uses a text encoding Mirovan doesn't recognise. In Excel or LibreOffice Calc, save it "
                   "again as CSV UTF-8, then add it again."});
}

std::string unreadableFile(std::string_view fileName) {
    return joined({"Mirovan couldn't read ",
                   quoted(fileName),
                   ". It may be damaged or not a statement. Try opening it in a PDF viewer first."});
}

std::string unsupportedFile(std::string_view shownName) {
    return joined({"Mirovan reads PDF, image and CSV files. ", quoted(shownName), " isn't one of them."});
}

std::string exportFailed(std::string_view detail) {
    // A full stop follows `detail`, so it should come without one.
    return joined({"Mirovan couldn't save the file: ",
                   detail,
                   ". Check that the folder can be written to and try again."});
}

std::string tooLarge(std::string_view fileName, std::string_view limitSentence) {
    // Nothing is added after `limitSentence`, which has to bring its own closing punctuation.
    return joined({quoted(fileName), " is too large. ", limitSentence});
}

std::string emptyDocument(std::string_view fileName) {
    return joined(
        {"Nothing readable was found in ", quoted(fileName), ". If it is a scan, try a sharper copy."});
}

std::string readFailed(std::string_view fileName, std::string_view description) {
    return joined({"Mirovan couldn't read ", quoted(fileName), ": ", description});
}

std::string readingPage(std::int64_t page, std::int64_t pageCount) {
    return joined({"Reading page ", std::to_string(page), " of ", std::to_string(pageCount), "\u2026"});
}

std::string readingScannedPage(std::int64_t page, std::int64_t pageCount) {
    return joined(
        {"Reading scanned page ", std::to_string(page), " of ", std::to_string(pageCount), "\u2026"});
}

std::string skippedOne(std::string_view name) {
    return joined({isolated(name), " isn't a PDF, image or CSV file, so it was skipped."});
}

std::string skippedMany(std::string_view countText, std::span<const std::string> names) {
    // Here `countText` is the parameter, finished words such as "5 files", and hides the function
    // of that name called further down.
    return joined(
        {countText, " were skipped because they aren't PDF, image or CSV files (", firstNames(names), ")."});
}

std::string missingOne(std::string_view name) {
    return joined({isolated(name), " can't be found, so it was skipped."});
}

std::string missingMany(std::string_view countText, std::span<const std::string> names) {
    return joined({countText, " were skipped because they can't be found (", firstNames(names), ")."});
}

std::string onlyFirstAdded(std::int64_t limit) {
    return joined({"Only the first ", std::to_string(limit), " files were added."});
}

std::string duplicateDropped(std::string_view name, std::optional<std::string_view> otherName) {
    // Only the other file's name is isolated. The fallback words belong to the sentence itself,
    // and are made a string so that both branches have one type.
    return joined({isolated(name),
                   " has the same contents as ",
                   otherName ? isolated(*otherName) : std::string(aFileYouAlreadyAdded),
                   ", so it wasn't added again."});
}

std::string aboutVersion(std::string_view version, std::string_view build) {
    return joined({"Version ", version, " (", build, ")"});
}

std::string supportMailBody(std::string_view version, std::string_view build,
                            std::string_view systemVersion) {
    // The leading line breaks leave empty lines above the version details for the sender's own
    // message.
    return joined({"\n\n\nMirovan ",
                   version,
                   " (",
                   build,
                   "), Linux ",
                   systemVersion,
                   "\nPlease don't attach statements; a description is enough."});
}

// The name goes in without isolate marks, unlike in readingFile, because this text is a button's
// accessible name.
std::string cancelReadingFile(std::string_view fileName) { return joined({"Cancel reading ", fileName}); }

std::string readingFile(std::string_view fileName) {
    return joined({"Reading ", isolated(fileName), "\u2026"});
}

std::string readingCancelled(std::string_view fileName) {
    return joined({"Reading ", isolated(fileName), " was cancelled."});
}

std::string noTransactionsMatch(std::string_view search) {
    return joined({"No transactions match \u201c", isolated(search), "\u201d."});
}

std::string scannedPageCounter(std::int64_t page, std::int64_t pageCount) {
    return joined({"Scanned page ",
                   std::to_string(page),
                   " of ",
                   std::to_string(pageCount),
                   ". Scans take a few seconds per page."});
}

std::string pageCounter(std::int64_t page, std::int64_t pageCount) {
    return joined({"Page ", std::to_string(page), " of ", std::to_string(pageCount)});
}

std::string pagesDone(std::int64_t done, std::int64_t pageCount) {
    return joined({std::to_string(done), " of ", std::to_string(pageCount), " pages done"});
}

std::string pagesDoneShort(std::int64_t done, std::int64_t pageCount) {
    return joined({std::to_string(done), " of ", std::to_string(pageCount), " done"});
}
}  // namespace mirovan::AppTexts

// The export sheet.
namespace mirovan::AppTexts {
std::string exportAllTitle(std::int64_t count) { return "Export All (" + std::to_string(count) + " files)"; }

std::string exportNamedUnbalanced(std::string_view fileName) {
    return joined({isolated(fileName), " doesn't add up. You can still export it after a confirmation."});
}

std::string exportSomeUnbalanced(std::int64_t count) {
    // Worded for two or more; exportNamedUnbalanced has the wording for a single file.
    return std::to_string(count) +
           " of these statements don't add up. You can still export them after a confirmation.";
}

std::string chooseWhereToSave(std::string_view formatName) {
    // The view is made a string because a literal and a string_view cannot be joined with +.
    return "Choose where to save the " + std::string(formatName) + " file";
}

std::string savesAs(std::string_view fileName) { return "Saves as " + isolated(fileName); }

std::string unbalancedOffBy(std::string_view fileName, std::string_view difference) {
    return joined({isolated(fileName), ": off by ", difference});
}

std::string runningBalanceDoesntFollow(std::string_view fileName) {
    return joined({isolated(fileName), ": a running balance doesn't follow"});
}

std::string exportLeftOut(std::span<const std::string> fileNames) {
    // front() is reached only with exactly one name. The plural sentence lists every name, with no
    // cut after three as in skippedMany.
    if (fileNames.size() == 1) {
        return joined({isolated(fileNames.front()), " has no transactions, so it won't be exported."});
    }
    return joined({countText(static_cast<std::int64_t>(fileNames.size()), "statement"),
                   " have no transactions, so they won't be exported (",
                   isolatedList(fileNames),
                   ")."});
}

std::string exportCardStatements(std::span<const std::string> fileNames, std::string_view accountName) {
    if (fileNames.size() == 1) {
        return joined({isolated(fileNames.front()),
                       " is a card statement, so it will be exported as the credit card account ",
                       quoted(accountName),
                       "."});
    }
    // The account name comes before the bracketed list, so a long list of files does not push it
    // to the end.
    return joined({countText(static_cast<std::int64_t>(fileNames.size()), "statement"),
                   " are card statements, so they will be exported as the credit card account ",
                   quoted(accountName),
                   " (",
                   isolatedList(fileNames),
                   ")."});
}

std::string exportFailureLine(std::string_view fileName, std::string_view reason) {
    return joined({isolated(fileName), ": ", reason});
}

std::string savedTransactions(std::int64_t count, std::string_view fileName) {
    // countText supplies the number together with its word, so the sentence adds no noun of its
    // own.
    return "Saved " + countText(count, "transaction") + " to " + isolated(fileName) + ".";
}

std::string savedFiles(std::int64_t count, std::string_view folderName) {
    return "Saved " + countText(count, "file") + " to the folder " + quoted(folderName) + ".";
}

std::string savedSomeFiles(std::int64_t written, std::int64_t total) {
    return "Saved " + std::to_string(written) + " of " + std::to_string(total) + " files.";
}
}  // namespace mirovan::AppTexts
