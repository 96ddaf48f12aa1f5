/*
 * Lays out synthetic pages of check entries, each a number, a date and an amount, and checks how
 * CheckLists::detect splits rows that hold them into one line per check. Rows of text and left
 * edges become positioned words through testing::page, then lines through detail::pageLines;
 * described turns the result back into short strings to compare. Reference transaction rows, added
 * by withReferences, supply the columns that split lines take over. TraceScope switches the trace
 * on through an environment variable, which the whole process shares.
 */
#include "engine/table/CheckLists.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/table/TableBuilderDetail.h"
#include "tests/engine/table/PositionedWords.h"

namespace mirovan {
namespace {
namespace detail = TableBuilder::detail;
using ::testing::ElementsAre;
using testing::Row;

/// Two checks side by side, the second entry 200 points right of the first.
Row checkRow(std::string first, std::string second) {
    return {{std::move(first), 40},
            {"03/02", 100},
            {"150.00", 250},
            {std::move(second), 320},
            {"03/05", 380},
            {"75.00", 500}};
}

// The single page is wrapped in a list, so the tests find its lines at index 0 of what detect
// returns.
detail::PageLines linesOf(const std::vector<Row>& rows) { return {detail::pageLines(testing::page(rows))}; }

std::vector<std::string> described(const detail::Line& line) {
    std::vector<std::string> result;
    for (const auto& phrase : line.phrases) {
        // The casts cut off fractions: a phrase from 150 to 212.4 reads 150-212. Exact positions
        // need a check of their own.
        result.push_back(phrase.text + "@" + std::to_string(static_cast<int>(phrase.minX)) + "-" +
                         std::to_string(static_cast<int>(phrase.maxX)));
    }
    return result;
}

/// Sets MIROVAN_DEBUG_CK for one test and captures standard error.
class TraceScope {
public:
    TraceScope() {
        setenv("MIROVAN_DEBUG_CK", "", 1);
        ::testing::internal::CaptureStderr();
    }
    // Without this the variable would stay set for the process, and later tests would trace as
    // well.
    ~TraceScope() { unsetenv("MIROVAN_DEBUG_CK"); }
    // Reading the text also ends the capture. GoogleTest allows one capture of standard error at a
    // time, so a scope must be read, once, before the next scope is made.
    std::string output() { return ::testing::internal::GetCapturedStderr(); }
};

TEST(CheckListsTest, SplitsEachCheckEntryLineIntoOneLinePerCheck) {
    const auto lines = CheckLists::detect(linesOf({checkRow("1234", "1235*"), checkRow("1236", "1237")}));
    ASSERT_EQ(lines.size(), 1U);
    ASSERT_EQ(lines[0].size(), 4U);
    // Each check line takes its columns from the line's own first entry: date at its date,
    // description 2 × height after it, amount right-aligned to the first amount.
    EXPECT_THAT(described(lines[0][0]), ElementsAre("03/02@100-130", "Check 1234@150-212", "150.00@250-286"));
    // The asterisk is gone from the text, yet the phrase ends at 228 and not at 212: its extent
    // still reflects the wider word 1235*. The amount, 30 points wide, keeps the right edge at 286
    // and so starts at 256.
    EXPECT_THAT(described(lines[0][1]), ElementsAre("03/05@100-130", "Check 1235@150-228", "75.00@256-286"));
    EXPECT_THAT(described(lines[0][2]), ElementsAre("03/02@100-130", "Check 1236@150-212", "150.00@250-286"));
    // The second check stands 0.01 below the first, so lines split from one row keep an order by
    // height, far within the 14 points between rows.
    EXPECT_NEAR(lines[0][1].midY - lines[0][0].midY, 0.01, 1e-9);
    for (const auto& line : lines[0]) {
        EXPECT_EQ(line.dateIdx, 0);
        EXPECT_TRUE(line.hasMoney);
    }
}

TEST(CheckListsTest, LeavesASingleCheckEntryLineAlone) {
    // Only one row holds entries here, although it holds two checks. The test above has two such
    // rows and sees them split.
    const auto lines = CheckLists::detect(linesOf({checkRow("1234", "1235"), {{"Coffee", 40}}}));
    ASSERT_EQ(lines[0].size(), 2U);
    EXPECT_EQ(lines[0][0].text, "1234 03/02 150.00 1235 03/05 75.00");
}

TEST(CheckListsTest, RecognisesOnlyNumberDateAmountTriples) {
    const auto isEntryLine = [](const Row& row) {
        return CheckLists::entryCells(linesOf({row})[0].front()).has_value();
    };
    EXPECT_TRUE(isEntryLine(checkRow("123", "1234567*")));
    EXPECT_FALSE(isEntryLine(checkRow("12", "1235")));        // two digits
    EXPECT_FALSE(isEntryLine(checkRow("12345678", "1235")));  // eight digits
    EXPECT_FALSE(isEntryLine(checkRow("1234**", "1235")));
    Row five = checkRow("1234", "1235");
    // Five cells do not divide into triples, and the whole line is refused, not just its
    // unfinished second entry.
    five.pop_back();
    EXPECT_FALSE(isEntryLine(five));
    Row notMoney = checkRow("1234", "1235");
    notMoney.back().first = "75";
    EXPECT_FALSE(isEntryLine(notMoney));

    const auto entries = CheckLists::entryCells(linesOf({checkRow("1234", "1235*")})[0].front());
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2U);
    // The cells keep the word as printed; the asterisk is missing only from the description that
    // detect writes.
    EXPECT_EQ((*entries)[1][0].text, "1235*");
    EXPECT_EQ((*entries)[1][1].text, "03/05");
    EXPECT_EQ((*entries)[1][2].text, "75.00");
}

// Check numbers in other digits, or with anything but digits and one trailing asterisk, are read
// as the pattern reads them.
TEST(CheckListsTest, ReadsCheckNumbersInAnyDigits) {
    // The word helper counts 6 points per byte. Four of the two-byte digits are 48 wide and end at
    // 88, still clear of the date at 100.
    const std::pair<std::string, bool> numbers[] = {
        {"\u0661\u0662\u0663\u0664", true},  // Arabic-Indic digits
        {"\u0661\u0662\u0663\u0664*", true},
        {"\u0661\u0662", false},                                      // two digits
        {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668", false},  // eight digits
        {"*1234", false},
        {"12a4", false},
        {"1234\u00B2", false},  // a superscript two is no decimal digit
    };
    for (const auto& [number, isCheck] : numbers) {
        EXPECT_EQ(CheckLists::entryCells(linesOf({checkRow(number, "1235")})[0].front()).has_value(), isCheck)
            << number;
    }
}

TEST(CheckListsTest, ReadsAnEntryLineFromLeftToRight) {
    // Lines put their words in order; one that holds them otherwise is still read by position.
    const auto at = [](std::string text, double x) {
        return TextItem{.text = std::move(text), .rect = {.x = x, .y = 100, .width = 20, .height = 10}};
    };
    // The phrase covers all three words by index, but they are stored as date, amount, number.
    // Their left edges of 100, 250 and 40 put the number first.
    const detail::Line line{.phrases = {detail::Phrase{.firstWord = 0, .wordCount = 3}},
                            .words = {at("03/02", 100), at("150.00", 250), at("1234", 40)}};
    const auto entries = CheckLists::entryCells(line);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1U);
    EXPECT_EQ((*entries)[0][0].text, "1234");
    EXPECT_EQ((*entries)[0][1].text, "03/02");
    EXPECT_EQ((*entries)[0][2].text, "150.00");
}

/// Reference transaction lines with amounts ending at `amountEnds`, under a header.
std::vector<Row> withReferences(const std::vector<double>& amountEnds, const Row& header) {
    std::vector<Row> rows{header};
    // The text 4.50 is 24 points wide, so starting it 24 points early puts its right edge exactly
    // at end.
    for (const double end : amountEnds) rows.push_back({{"03/01", 40}, {"Coffee", 100}, {"4.50", end - 24}});
    rows.push_back(checkRow("1234", "1235"));
    rows.push_back(checkRow("1236", "1237"));
    return rows;
}

TEST(CheckListsTest, PlacesChecksInTheMoneyOutColumnAHeaderNames) {
    TraceScope trace;
    const Row header{{"Date", 40}, {"Description", 100}, {"Withdrawals", 404}, {"Deposits", 500}};
    // The ends 400 and 402.5 count as one column at 400. Withdrawals starts at 404 and is 66 wide,
    // so its right edge at 470 lies 10 points from the column at 480 and 70 from the one at 400.
    // After the header and three references, the first check line has index 4.
    const auto lines = CheckLists::detect(linesOf(withReferences({400, 402.5, 480}, header)));
    EXPECT_THAT(described(lines[0][4]), ElementsAre("03/02@40-70", "Check 1234@100-162", "150.00@444-480"));
    const std::string output = trace.output();
    EXPECT_THAT(output, ::testing::StartsWith("CK edges [400.0, 480.0] chosen Optional(480.0) dx 3\n"));
    EXPECT_THAT(output,
                ::testing::HasSubstr(
                    "CK line [\"03/02@40-70\", \"Check 1234@100-162\", \"150.00@444-480\"] mr 480.0\n"));
}

TEST(CheckListsTest, FallsBackToTheLeftmostAmountColumn) {
    // In the second case Withdrawals ends at 475 + 66 = 541, which is 61 points past the nearer
    // column at 480 and too far to choose it.
    const std::vector<std::pair<std::string, Row>> cases{
        {"a header without money-out words", {{"Date", 40}, {"Description", 100}, {"Amount", 444}}},
        {"a keyword 61 points from every column", {{"Date", 40}, {"Description", 100}, {"Withdrawals", 475}}},
        {"a four-word header phrase",
         {{"Date", 40},
          {"Description", 100},
          {"Amount", 180},
          {"of", 220},
          {"the", 236},
          {"withdrawal", 258},
          {"Paid", 454}}},
    };
    for (const auto& [name, header] : cases) {
        SCOPED_TRACE(name);
        TraceScope trace;
        const auto lines = CheckLists::detect(linesOf(withReferences({400, 402.5, 480}, header)));
        EXPECT_THAT(described(lines[0][4]),
                    ElementsAre("03/02@40-70", "Check 1234@100-162", "150.00@364-400"));
        EXPECT_THAT(trace.output(), ::testing::StartsWith("CK edges [400.0, 480.0] chosen nil dx 3\n"));
    }
}

TEST(CheckListsTest, MovesTheDescriptionClearOfTheDateAndNarrowsTheAmount) {
    // Descriptions of the reference lines start 5 points after the date's end (under 0.8 × 10),
    // and the only amount column ends at 180, so the amount is squeezed after the description.
    std::vector<Row> rows;
    for (int index = 0; index < 2; ++index) rows.push_back({{"03/01", 40}, {"Coffee", 75}, {"4.50", 156}});
    rows.push_back(checkRow("1234", "1235"));
    rows.push_back(checkRow("1236", "1237"));
    const auto lines = CheckLists::detect(linesOf(rows));
    ASSERT_EQ(lines[0].size(), 6U);
    // Description at 70 + 1.5 × 10 = 85, 62.4 wide; the amount starts 8 points after it.
    EXPECT_THAT(described(lines[0][2]), ElementsAre("03/02@40-70", "Check 1234@85-147", "150.00@155-180"));
    // At its full 36 points the amount would start at 144, before the description ends at 147.4.
    // It starts at 155.4 instead and keeps its right edge at 180, which leaves it 24.6 wide.
    EXPECT_NEAR(lines[0][2].phrases[2].minX, 85 + 62.4 + 8, 1e-9);
}

TEST(CheckListsTest, TakesOnlyDateDescriptionAmountLinesAsReferences) {
    const std::vector<std::pair<std::string, Row>> cases{
        {"a value date second", {{"03/01", 40}, {"03/02", 100}, {"Coffee", 200}, {"4.50", 456}}},
        {"money second", {{"03/01", 40}, {"1.00", 100}, {"Coffee", 200}, {"4.50", 456}}},
        {"no money last", {{"03/01", 40}, {"Coffee", 100}, {"4.50", 200}, {"Oslo", 456}}},
        {"two phrases", {{"03/01", 40}, {"4.50", 456}}},
    };
    for (const auto& [name, reference] : cases) {
        SCOPED_TRACE(name);
        // Each unfit row stands twice, so it is its shape and not a lack of rows that keeps it
        // from serving as a reference.
        const auto lines = CheckLists::detect(
            linesOf({reference, reference, checkRow("1234", "1235"), checkRow("1236", "1237")}));
        // Without two reference lines each check line keeps its own first entry's columns.
        EXPECT_THAT(described(lines[0][2]),
                    ElementsAre("03/02@100-130", "Check 1234@150-212", "150.00@250-286"));
    }
}

TEST(CheckListsTest, WritesNoTraceWithoutTheVariable) {
    unsetenv("MIROVAN_DEBUG_CK");
    ::testing::internal::CaptureStderr();
    const Row header{{"Date", 40}, {"Description", 100}, {"Withdrawals", 404}};
    const auto lines = CheckLists::detect(linesOf(withReferences({400, 480}, header)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // A header, two references and four check lines make seven: the split did run, so the silence
    // is not for want of work.
    EXPECT_EQ(lines[0].size(), 7U);
}
}  // namespace
}  // namespace mirovan
