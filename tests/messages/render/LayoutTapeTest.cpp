/*
 * Tests a tape that records how texts were broken into lines and later hands those lines back in
 * place of typesetting them again. Recording and replay both go through lines(), and the tests
 * switch the mode in between. Replay follows the order of recording, so the same texts, break
 * modes and widths must come again in the same sequence; a call that differs turns the tape off
 * and is typeset normally. Separate tapes can be joined afterwards, which lets texts be recorded
 * on several threads.
 */
#include "messages/render/LayoutTape.h"

#include <thread>

#include <gtest/gtest.h>

#include "tests/messages/render/RenderTexts.h"

namespace pelliton {
namespace {
using testing::body;

// Equal indexes give equal text, which replay depends on. The phrase count cycles by 7 and the
// last digit by 10, so texts repeat only after 70 indexes, more than any test here uses. Index 9,
// for example, has three phrases and ends in 9. The Hebrew word puts both directions into each
// text.
std::shared_ptr<const AttributedText> message(int index) {
    std::u16string text = u"Message ";
    for (int word = 0; word <= index % 7; ++word) text += u"with several words \u05e9\u05dc\u05d5\u05dd ";
    text += static_cast<char16_t>(u'0' + index % 10);
    return body(text);
}

// Keeps the parts of a line that can be compared between two runs; the text pointer is left out
// because message() makes a new object on each call.
struct Summary {
    TextRange range;
    double width;
    double ascent;
    friend bool operator==(const Summary&, const Summary&) = default;
};

std::vector<Summary> summary(const std::vector<LaidLine>& lines) {
    std::vector<Summary> result;
    for (const LaidLine& line : lines) result.push_back({line.range, line.width, line.ascent});
    return result;
}

TEST(LayoutTapeTest, ReplaysWhatItRecorded) {
    LayoutTape tape(LayoutTape::Mode::record);
    std::vector<std::vector<Summary>> recorded;
    for (int index = 0; index < 50; ++index)
        recorded.push_back(summary(tape.lines(message(index), BreakMode::word, 120)));
    // One entry per call to lines(), however many lines the text was broken into.
    EXPECT_EQ(tape.entries.size(), 50u);

    tape.mode = LayoutTape::Mode::replay;
    std::int64_t lineCount = 0;
    for (int index = 0; index < 50; ++index) {
        const auto text = message(index);
        const auto lines = tape.lines(text, BreakMode::word, 120);
        EXPECT_EQ(summary(lines), recorded[static_cast<std::size_t>(index)]);
        // Compares pointers: a replayed line must refer to the text passed in this time, not to
        // the one it was recorded from.
        for (const LaidLine& line : lines) EXPECT_EQ(line.text, text);
        lineCount += static_cast<std::int64_t>(lines.size());
    }
    EXPECT_EQ(tape.mode, LayoutTape::Mode::replay);
    EXPECT_EQ(tape.replayed, lineCount);  // every line came from the tape
}

TEST(LayoutTapeTest, RecordsEmptyTextAsAnEntryWithoutLines) {
    LayoutTape tape(LayoutTape::Mode::record);
    EXPECT_TRUE(tape.lines(body(u""), BreakMode::word, 100).empty());
    ASSERT_EQ(tape.entries.size(), 1u);
    // An empty text still takes an entry, so later calls stay in step with the tape.
    EXPECT_EQ(tape.entries[0].count, 0);
    tape.mode = LayoutTape::Mode::replay;
    EXPECT_TRUE(tape.lines(body(u""), BreakMode::word, 100).empty());
    EXPECT_EQ(tape.mode, LayoutTape::Mode::replay);
}

TEST(LayoutTapeTest, LeavesTextsOver4096UnitsUnrecorded) {
    const auto exact = body(std::u16string(4096, u'a'));
    const auto over = body(std::u16string(4097, u'a'));
    LayoutTape tape(LayoutTape::Mode::record);
    (void)tape.lines(exact, BreakMode::cluster, 400);
    (void)tape.lines(over, BreakMode::cluster, 400);
    ASSERT_EQ(tape.entries.size(), 2u);
    EXPECT_EQ(tape.entries[0].length, 4096);
    // The text one unit over the limit leaves a placeholder of length -1, which keeps one entry
    // per call.
    EXPECT_EQ(tape.entries[1], (LayoutTape::Entry{.length = -1}));

    tape.mode = LayoutTape::Mode::replay;
    (void)tape.lines(exact, BreakMode::cluster, 400);
    const std::int64_t replayed = tape.replayed;
    EXPECT_GT(replayed, 0);
    EXPECT_FALSE(tape.lines(over, BreakMode::cluster, 400).empty());
    EXPECT_EQ(tape.replayed, replayed);  // typeset again
    EXPECT_EQ(tape.mode, LayoutTape::Mode::replay);
}

TEST(LayoutTapeTest, TurnsOffForGoodOnAMismatch) {
    // Each row departs from the recorded call in one respect: the width, the break mode or the
    // text.
    const std::tuple<double, BreakMode, std::u16string> mismatches[] = {
        {120.25, BreakMode::word, u"first text"},
        {120, BreakMode::cluster, u"first text"},
        {120, BreakMode::word, u"first text!"},
    };
    for (const auto& [width, mode, text] : mismatches) {
        LayoutTape tape(LayoutTape::Mode::record);
        (void)tape.lines(body(u"first text"), BreakMode::word, 120);
        (void)tape.lines(body(u"second"), BreakMode::word, 120);
        tape.mode = LayoutTape::Mode::replay;
        // The caller still gets lines on a mismatch; they are just not from the tape.
        EXPECT_EQ(tape.lines(body(text), mode, width).empty(), false);
        EXPECT_EQ(tape.mode, LayoutTape::Mode::off);
        (void)tape.lines(body(u"second"), BreakMode::word, 120);
        // This second call matches its recording, yet the tape stays off.
        EXPECT_EQ(tape.mode, LayoutTape::Mode::off);
        EXPECT_EQ(tape.replayed, 0);
    }
    // A tape with nothing recorded runs out on its first replay and turns off in the same way.
    LayoutTape exhausted(LayoutTape::Mode::replay);
    EXPECT_FALSE(exhausted.lines(body(u"x"), BreakMode::word, 10).empty());
    EXPECT_EQ(exhausted.mode, LayoutTape::Mode::off);
}

TEST(LayoutTapeTest, TapesRecordedInParallelAppendToOneRecording) {
    constexpr int messageCount = 64;
    LayoutTape sequential(LayoutTape::Mode::record);
    for (int index = 0; index < messageCount; ++index)
        (void)sequential.lines(message(index), BreakMode::word, 150);

    // One tape per message means no two threads write to the same tape, and the vector has its
    // full size before the first thread starts, so no element moves.
    std::vector<LayoutTape> tapes(messageCount, LayoutTape(LayoutTape::Mode::record));
    std::vector<std::thread> threads;
    for (int worker = 0; worker < 8; ++worker) {
        threads.emplace_back([&tapes, worker] {
            // Worker 3, for example, takes messages 3, 11, 19 and so on up to 59.
            for (int index = worker; index < messageCount; index += 8) {
                (void)tapes[static_cast<std::size_t>(index)].lines(message(index), BreakMode::word, 150);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    LayoutTape appended(LayoutTape::Mode::record);
    // Appends in message order, whichever thread finished first; that order is what makes the
    // result equal the sequential recording.
    for (const LayoutTape& tape : tapes) appended.append(tape);
    EXPECT_EQ(appended.entries, sequential.entries);
    EXPECT_EQ(appended.packed, sequential.packed);
}
}  // namespace
}  // namespace pelliton
