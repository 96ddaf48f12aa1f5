#include "app/model/AppTexts.h"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

namespace mirovan {
namespace {
constexpr std::string_view fsi = "\u2068";
constexpr std::string_view pdi = "\u2069";

std::string isolate(std::string_view name) { return std::string(fsi) + std::string(name) + std::string(pdi); }

TEST(AppTextsTest, IsolatesOutsideTextWithItsOwnIsolatesBalanced) {
    const std::tuple<std::string, std::string> cases[] = {
        {"March.pdf", isolate("March.pdf")},
        {"", isolate("")},
        // Balanced isolates of the name stay as they are.
        {"a\u2067b\u2069c", isolate("a\u2067b\u2069c")},
        // A stray PDI would close the sentence's isolate early: it goes.
        {"a\u2069b", isolate("ab")},
        {"\u2069\u2069x", isolate("x")},
        // An isolate the name leaves open is closed before the sentence goes on.
        {"a\u2066b", isolate("a\u2066b\u2069")},
        {"\u2068\u2067x", isolate("\u2068\u2067x\u2069\u2069")},
        // Embeddings and overrides end at the closing PDI by the bidi rules themselves.
        {"photo\u202egpj.exe", isolate("photo\u202egpj.exe")},
        // A broken UTF-8 tail is copied, not read past.
        {"x\xE2\x81", isolate("x\xE2\x81")},
    };
    for (const auto& [outside, expected] : cases) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(AppTexts::isolated(outside), expected);
    }
}

// Issue 70: a name copied from a notice carried the invisible isolate marks, so it no longer matched
// the file's name where it was pasted.
TEST(AppTextsTest, TheCopiedTextReadsWithoutIsolateMarks) {
    const std::tuple<std::string, std::string> cases[] = {
        {AppTexts::skippedOne("\u05d3\u05d5\u05d7 notes.docx"),
         "\u05d3\u05d5\u05d7 notes.docx isn't a PDF, image or CSV file, so it was skipped."},
        {AppTexts::duplicateDropped("b.csv", "a.csv"),
         "b.csv has the same contents as a.csv, so it wasn't added again."},
        // Every isolate mark goes, left-to-right and right-to-left ones too; other marks stay.
        {"\u2066a\u2069 \u2067b\u2069 \u200fc\u202e", "a b \u200fc\u202e"},
        // A broken UTF-8 tail is copied, not read past.
        {"x\xE2\x81", "x\xE2\x81"},
        {"", ""},
    };
    for (const auto& [shown, expected] : cases) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(AppTexts::withoutIsolates(shown), expected);
    }
}

// Issue 58: a file name that starts in Arabic or Hebrew turned the whole English sentence right to
// left. Qt takes a paragraph's direction from its first strong letter outside isolates.
TEST(AppTextsTest, ASentenceKeepsItsDirectionWhateverTheNameStartsWith) {
    const std::vector<std::string> names{"\u05d3\u05d5\u05d7 March.pdf", "\u0643\u0634\u0641.csv"};
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> sentences{
        {"skippedOne", [](const std::string& name) { return AppTexts::skippedOne(name); }},
        {"skippedMany",
         [](const std::string& name) {
             const std::vector<std::string> names{name, "b.doc", "c.doc", "d.doc"};
             return AppTexts::skippedMany("4 files", names);
         }},
        {"missingOne", [](const std::string& name) { return AppTexts::missingOne(name); }},
        {"missingMany",
         [](const std::string& name) {
             const std::vector<std::string> names{name, "b.pdf"};
             return AppTexts::missingMany("2 files", names);
         }},
        {"duplicateDropped", [](const std::string& name) { return AppTexts::duplicateDropped(name, name); }},
        {"unreadableFile", [](const std::string& name) { return AppTexts::unreadableFile(name); }},
        {"csvTooLarge", [](const std::string& name) { return AppTexts::csvTooLarge(name); }},
        {"readingFile", [](const std::string& name) { return AppTexts::readingFile(name); }},
        {"readingCancelled", [](const std::string& name) { return AppTexts::readingCancelled(name); }},
        {"noTransactionsMatch", [](const std::string& name) { return AppTexts::noTransactionsMatch(name); }},
        {"savesAs", [](const std::string& name) { return AppTexts::savesAs(name); }},
        {"unbalancedOffBy", [](const std::string& name) { return AppTexts::unbalancedOffBy(name, "-4.50"); }},
        {"exportNamedUnbalanced",
         [](const std::string& name) { return AppTexts::exportNamedUnbalanced(name); }},
        {"runningBalanceDoesntFollow",
         [](const std::string& name) { return AppTexts::runningBalanceDoesntFollow(name); }},
        {"exportLeftOut",
         [](const std::string& name) { return AppTexts::exportLeftOut(std::vector<std::string>{name}); }},
        {"exportFailureLine",
         [](const std::string& name) { return AppTexts::exportFailureLine(name, "boom"); }},
        {"savedTransactions", [](const std::string& name) { return AppTexts::savedTransactions(3, name); }},
        {"savedFiles", [](const std::string& name) { return AppTexts::savedFiles(3, name); }},
    };
    for (const std::string& name : names) {
        ASSERT_TRUE(QString::fromStdString(name).isRightToLeft());
        for (const auto& [which, sentence] : sentences) {
            SCOPED_TRACE(std::string(which) + ": " + name);
            const std::string text = sentence(name);
            EXPECT_NE(text.find(isolate(name)), std::string::npos) << text;
            EXPECT_FALSE(QString::fromStdString(text).isRightToLeft()) << text;
        }
    }
}

TEST(AppTextsTest, NamesTheStatementsExportAllLeavesOut) {
    EXPECT_EQ(AppTexts::exportLeftOut(std::vector<std::string>{"March.pdf"}),
              isolate("March.pdf") + " has no transactions, so it won't be exported.");
    EXPECT_EQ(
        AppTexts::exportLeftOut(std::vector<std::string>{"March.pdf", "April.pdf", "May.pdf", "June.pdf"}),
        "4 statements have no transactions, so they won't be exported (" + isolate("March.pdf") + ", " +
            isolate("April.pdf") + ", " + isolate("May.pdf") + ", " + isolate("June.pdf") + ").");
}
}  // namespace
}  // namespace mirovan
