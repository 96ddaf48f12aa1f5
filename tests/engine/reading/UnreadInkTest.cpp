#include "engine/reading/UnreadInk.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/reading/GreyImage.h"

namespace mirovan {
namespace {
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// A white picture with a black rectangle for each of `marks`.
GreyImage pictureOf(int width, int height, const std::vector<Box>& marks) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    for (const Box& mark : marks) {
        for (int y = mark.top; y < mark.bottom; ++y) {
            for (int x = mark.left; x < mark.right; ++x) bytes[static_cast<std::size_t>(y * width + x)] = 0;
        }
    }
    return *GreyImage::fromGreyBytes(bytes.data(), width, height, width);
}

RecognisedWord wordAt(const Box& box, std::string text = "Buchungstag") {
    return RecognisedWord{.text = std::move(text),
                          .left = box.left,
                          .top = box.top,
                          .right = box.right,
                          .bottom = box.bottom,
                          .lineTop = box.top,
                          .lineBottom = box.bottom};
}

std::vector<Box> boxesOf(const std::vector<UnreadInk::Patch>& patches) {
    std::vector<Box> boxes;
    for (const UnreadInk::Patch& patch : patches)
        boxes.push_back({.left = patch.left, .top = patch.top, .right = patch.right, .bottom = patch.bottom});
    return boxes;
}

bool operator==(const Box& a, const Box& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void PrintTo(const Box& box, std::ostream* out) {
    *out << "[" << box.left << "," << box.top << " - " << box.right << "," << box.bottom << "]";
}

TEST(UnreadInkTest, FindsTheRunsOfPrintNoWordCovers) {
    // Letters 30 pixels tall, as 10-point print at 300 dpi: one word read, "0.01" beside it not
    // read, its full stop a fixed-width font's gap from the digits, and a heading further up.
    const std::vector<Box> read = {{100, 100, 120, 130}, {124, 100, 144, 130}, {148, 100, 168, 130}};
    const std::vector<Box> unread = {{400, 100, 420, 130},
                                     {432, 124, 437, 130},
                                     {449, 100, 469, 130},
                                     {473, 100, 493, 130},
                                     {410, 40, 430, 70},
                                     {434, 40, 454, 70}};
    std::vector<Box> marks = read;
    marks.insert(marks.end(), unread.begin(), unread.end());
    const GreyImage picture = pictureOf(700, 300, marks);
    const std::vector<RecognisedWord> words = {wordAt({100, 100, 168, 130})};
    EXPECT_EQ(boxesOf(UnreadInk::uncoveredRuns(picture, words)),
              (std::vector<Box>{{410, 40, 454, 70}, {400, 100, 493, 130}}));
    // Without words read there is no print to measure the marks against.
    EXPECT_TRUE(UnreadInk::uncoveredRuns(picture, {}).empty());
}

TEST(UnreadInkTest, TakesNoSpeckRuleStampOrMarkTouchingAWordForPrint) {
    const Box word = {100, 100, 168, 130};
    const struct {
        const char* name;
        Box mark;
    } cases[] = {
        {"a speck", {400, 100, 402, 102}},
        {"a full stop alone", {400, 124, 405, 130}},
        {"a rule down the page", {400, 20, 403, 290}},
        {"a rule across the page", {20, 200, 680, 202}},
        {"a stamp", {400, 150, 480, 290}},
        {"a letter the word's box missed by a pixel", {169, 100, 180, 130}},
        {"a letter the picture's edge cuts", {0, 100, 12, 130}},
    };
    for (const auto& [name, mark] : cases) {
        SCOPED_TRACE(name);
        const GreyImage picture = pictureOf(700, 300, {{100, 100, 120, 130}, {148, 100, 168, 130}, mark});
        EXPECT_TRUE(UnreadInk::uncoveredRuns(picture, std::vector{wordAt(word)}).empty());
    }
}
TEST(UnreadInkTest, TakesAMinusASpaceBeforeAFigureIntoItsRun) {
    // A fixed-width font prints "- 75.43": the dash, far too low to be print of its own, lies a
    // space before the digits. Digits 30 pixels tall; the figure's run starts at 400.
    const Box word = {100, 100, 168, 130};
    const std::vector<Box> figure = {{400, 100, 420, 130}, {424, 100, 444, 130}};
    const struct {
        const char* name;
        Box mark;
        int runLeft;
    } cases[] = {
        {"a minus a space before", {360, 113, 376, 116}, 360},
        {"a minus close before", {380, 113, 394, 116}, 380},
        {"a rule under the line", {360, 127, 376, 130}, 400},
        {"a dash a column away", {300, 113, 316, 116}, 400},
        {"a dash after the figure", {468, 113, 484, 116}, 400},
    };
    for (const auto& [name, mark, runLeft] : cases) {
        SCOPED_TRACE(name);
        std::vector<Box> marks = {{100, 100, 120, 130}, {148, 100, 168, 130}, mark};
        marks.insert(marks.end(), figure.begin(), figure.end());
        const std::vector<UnreadInk::Patch> runs =
            UnreadInk::uncoveredRuns(pictureOf(700, 300, marks), std::vector{wordAt(word)});
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].left, runLeft);
        EXPECT_EQ(runs[0].right, 444);
    }
}

TEST(UnreadInkTest, TellsPrintReadAcrossTheRowsFromTallPrint) {
    // The recogniser took the first digits of a column of balances for a line on its side and
    // read them as letters as tall as the rows, with small words over them; a word beside them on
    // that line is print of its own. Print 30 pixels tall, one line of words a row.
    std::vector<RecognisedWord> words;
    const auto onLine = [&words](std::size_t line, Box box, std::string text) {
        RecognisedWord word = wordAt(box, std::move(text));
        word.line = line;
        words.push_back(word);
    };
    for (int row = 0; row < 6; ++row)
        onLine(static_cast<std::size_t>(row), {100, 100 + 40 * row, 260, 130 + 40 * row}, "Miete");
    onLine(6, {600, 100, 614, 330}, "PRP");
    onLine(6, {600, 140, 630, 170}, "oO");
    onLine(6, {700, 140, 760, 170}, "Saldo");
    onLine(7, {100, 400, 400, 460}, "STATEMENT");
    onLine(8, {100, 480, 112, 540}, "I");
    onLine(9, {100, 560, 106, 620}, "|");
    EXPECT_EQ(
        UnreadInk::wordsAcrossRows(words),
        (std::vector<bool>{false, false, false, false, false, false, true, true, false, false, false, true}));
}
}  // namespace
}  // namespace mirovan
