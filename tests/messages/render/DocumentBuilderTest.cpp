/*
 * Drives a DocumentBuilder from hand-made selections to the rows it lays out, and checks the
 * formatting functions beside it. A selection goes through inputOf, which adds fixed options, and
 * builderOf, which adds the page size; the tests then ask for the cover, messages, calls or
 * verification rows. Rows hold drawing operations, so drawnText, facts and directionsOf turn them
 * back into text, table cells and writing directions that can be compared. Several tests lay out
 * the same input with another tape mode or thread pool and require equal results.
 */
#include "messages/render/DocumentBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "messages/render/AttributedText.h"
#include "platform/Unicode.h"
#include "tests/messages/render/ExhibitSelections.h"

namespace pelliton {
namespace {
using namespace exhibit_fixtures;

/// The text the rows draw, one line per drawn line, bidirectional controls removed.
std::string drawnText(const std::vector<Row>& rows) {
    std::string text;
    for (const Row& row : rows) {
        for (const DrawOp& op : row.ops) {
            const auto* drawn = std::get_if<DrawOp::Text>(&op.value);
            if (!drawn) continue;
            // A LineSpec is a range into the text its operation holds, so a paragraph that wraps
            // comes out with a newline at the wrap. A search for a long phrase can miss it for
            // that reason, unless the newlines are erased first or a short part is searched.
            for (const LineSpec& line : drawn->lines)
                text += drawn->text->substring(line.range).utf8() + "\n";
        }
    }
    return strippingBidiControls(text);
}

DocumentBuilder builderOf(RenderInput input) {
    // The geometry test computes its positions from this page: US Letter is 612 points wide, with
    // margins of 54. Another size here would break those numbers.
    return DocumentBuilder(std::move(input), PageGeometry{.size = size(ExhibitPageSize::usLetter)});
}

RenderInput inputOf(ExportSelection selection) {
    RenderInput input;
    input.selection = std::move(selection);
    // A fixed zone keeps printed times independent of the machine. The cover test relies on it:
    // 11:00 from the fixture's clock is expected as 06:00:00 EST.
    input.options.timeZone = workbook::TimeZone("America/New_York");
    input.version = {.version = "development", .build = "0"};
    return input;
}

TEST(DocumentBuilderTest, FormatsByteCountsInDecimalUnits) {
    // The unit is chosen before rounding, so 999999 stays in KB and reads "1000.0 KB" instead of
    // moving up to MB. Below 1000 the plain count is printed, with "bytes" even for 1.
    const std::pair<std::optional<std::int64_t>, std::string> cases[] = {{999, "999 bytes"},
                                                                         {1, "1 bytes"},
                                                                         {1000, "1.0 KB"},
                                                                         {999999, "1000.0 KB"},
                                                                         {1500000, "1.5 MB"},
                                                                         {3000000000, "3.0 GB"},
                                                                         {std::nullopt, "size unknown"}};
    for (const auto& [count, expected] : cases) EXPECT_EQ(formatByteCount(count), expected);
}

TEST(DocumentBuilderTest, FormatsCallDurationsAndRefusesDamagedOnes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are rounded before they are split, so 59.6 becomes 60 and reads "1:00"; the hour
    // field appears from 3600. Finite negative values count as zero, however large. NaN, both
    // infinities and very long durations give "unknown", and 315576000 is already too long.
    const std::pair<double, std::string> cases[] = {{59.6, "1:00"},
                                                    {3599, "59:59"},
                                                    {3600, "1:00:00"},
                                                    {-5, "0:00"},
                                                    {-0.0, "0:00"},
                                                    {-1e300, "0:00"},
                                                    {nan, "unknown"},
                                                    {inf, "unknown"},
                                                    {-inf, "unknown"},
                                                    {3.2e8, "unknown"},
                                                    {315576000.0, "unknown"},
                                                    {0, "0:00"}};
    for (const auto& [seconds, expected] : cases) EXPECT_EQ(formatCallDuration(seconds), expected) << seconds;
}

TEST(DocumentBuilderTest, WordsAttachmentCountsAndSources) {
    // The arguments are the total, then those not available, unreadable and redacted. The exported
    // count is what remains: 3 - 1 - 0 - 1 = 1. Parts that are zero are left out, except "0
    // exported" when another part is named. In the last case 2 - 3 - 4 would be negative and is
    // shown as 0.
    EXPECT_EQ(attachmentCountText(3, 1, 0, 1),
              "3 attachments: 1 exported, 1 not available in source, 1 redacted (not exported)");
    EXPECT_EQ(attachmentCountText(0, 0, 0, 0), "0 attachments");
    EXPECT_EQ(attachmentCountText(1, 0, 0, 0), "1 attachment: 1 exported");
    EXPECT_EQ(attachmentCountText(4, 1, 2, 0),
              "4 attachments: 1 exported, 1 not available in source, 2 could not be read from source");
    EXPECT_EQ(attachmentCountText(2, 3, 0, 4),
              "2 attachments: 0 exported, 3 not available in source, 4 redacted (not exported)");
    EXPECT_EQ(sourceNamesText({SourceKind::macMessages, SourceKind::iPhoneBackup, SourceKind::macMessages}),
              "Messages on this computer and the iPhone backup");
    EXPECT_EQ(sourceNamesText({}), "another source");
    EXPECT_EQ(serviceLabel(Service::unknown), "Unknown service");
}

TEST(DocumentBuilderTest, SortsCallsOldestFirstKeepingTies) {
    const std::vector<Call> sorted = sortCallsByDate(
        {Call{.id = "late", .date = 20}, Call{.id = "tieA", .date = 10}, Call{.id = "tieB", .date = 10}});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].id, "tieA");
    EXPECT_EQ(sorted[1].id, "tieB");
    EXPECT_EQ(sorted[2].id, "late");
}

TEST(DocumentBuilderTest, ShortensLongNamesToWholeCharacters) {
    const Font& font = Fonts::standard().metaBold;
    // A name that fits comes back unchanged, without isolates. Once shortened it is wrapped in
    // U+2068 and U+2069, and the ellipsis stays even when the width has no room for it.
    EXPECT_EQ(shortenForDisplay("Alice", font, 500), "Alice");
    EXPECT_EQ(shortenForDisplay("Alice Example", font, 1), "\u2068\u2026\u2069");
    // One cluster of 18 UTF-8 bytes: three emoji of four bytes and two joiners of three.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string shortened =
        shortenForDisplay(family + family + family + " and more words here", font, 40);
    EXPECT_TRUE(shortened.ends_with("\u2026\u2069"));
    // Only whole family clusters remain before the ellipsis.
    const std::string body = shortened.substr(3, shortened.size() - 3 - 6);
    // The body leaves out the opening isolate, 3 bytes, and the ellipsis with the closing isolate,
    // 6 bytes. A cut inside a family would leave a length that 18 does not divide.
    EXPECT_EQ(body.size() % family.size(), 0u) << body;
    // A cut inside a run of no-break spaces drops them all, as it drops plain spaces.
    std::string spaced = "A";
    for (int i = 0; i < 60; ++i) spaced += "\u00A0";
    EXPECT_EQ(shortenForDisplay(spaced + "B", font, 100), "\u2068A\u2026\u2069");
}

TEST(DocumentBuilderTest, DerivesTitlesMonthsAndDocumentInformation) {
    ExportSelection selection;
    selection.conversation.title = "Family";
    selection.messages = {message("a", at(2024, 3, 10, 15), false, "x"),
                          message("b", at(2024, 4, 2, 15), false, "y"),
                          message("c", at(2024, 3, 20, 15), false, "z")};
    RenderInput input = inputOf(selection);
    input.options.exhibitLabel = "EX-1";
    DocumentBuilder builder = builderOf(input);
    EXPECT_EQ(builder.documentTitle(), "EX-1: Family");
    // Months are recorded by message index where the month changes, not once per calendar month.
    // The selection runs March, April, March, so there are three starts, not two.
    EXPECT_EQ(builder.monthStarts.size(), 3u);
    EXPECT_EQ(builder.monthStarts.at(0), "March 2024");
    EXPECT_EQ(builder.monthStarts.at(1), "April 2024");
    const auto info = builder.documentInfo();
    EXPECT_EQ(info.at("Creator"), "Pelliton development (0)");
    EXPECT_FALSE(info.contains("Author"));

    DocumentBuilder empty = builderOf(inputOf({}));
    EXPECT_EQ(empty.documentTitle(), "");
    // The title itself may be empty, but the PDF's Title entry then falls back to a fixed wording.
    EXPECT_EQ(empty.documentInfo().at("Title"), "Messages export");
    EXPECT_EQ(empty.dateRangeText(), "No messages in the selection");
    EXPECT_TRUE(empty.monthStarts.empty());
}

TEST(DocumentBuilderTest, NamesParticipantsOncePerPerson) {
    ExportSelection selection;
    selection.conversation.participants = {alice(),
                                           Participant{.handle = "+15550100"},
                                           Participant{.handle = "x@example.org", .displayName = ""}};
    DocumentBuilder builder = builderOf(inputOf(selection));
    const auto& lines = builder.participantLines();
    // Three lines come from three participants because "Me" is added and the bare "+15550100" is
    // folded into Alice, who has the same handle. The empty display name counts as absent, so the
    // third person appears by handle, isolated left to right.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Me (owner of the sources)");
    EXPECT_EQ(strippingBidiControls(lines[1]), "Alice Example (+15550100)");
    EXPECT_EQ(lines[2], "\u2066x@example.org\u2069");
    EXPECT_EQ(builder.participantName(Participant{.handle = "ME", .isMe = true}, true), "Me");
}

// Issue 60: a blank handle ("", " ", U+200B) gave an empty sender and an empty cover line.
TEST(DocumentBuilderTest, NamesSomeoneWithABlankHandleUnknown) {
    ExportSelection selection;
    selection.conversation.participants = {Participant{.handle = " "}, alice()};
    selection.messages = {message("m1", 7.0e8, false, "hi")};
    selection.messages[0].sender = Participant{.handle = "\u200B"};
    DocumentBuilder builder = builderOf(inputOf(selection));
    const auto& lines = builder.participantLines();
    ASSERT_EQ(lines.size(), 3u);  // one line for the blank handles, which name nobody in particular
    EXPECT_EQ(lines[1], "\u2066Unknown\u2069");
    EXPECT_EQ(builder.participantName(selection.messages[0].sender, false), "\u2066Unknown\u2069");
    // A display name is used even when the handle is blank, so "Unknown" replaces the handle just
    // where there is no name to show.
    EXPECT_EQ(strippingBidiControls(builder.participantName({.handle = "", .displayName = "Ann"}, false)),
              "Ann ()");
}

TEST(DocumentBuilderTest, BuildsBubbleNotesAndGeometry) {
    ExportSelection selection;
    Message empty = message("e", at(2024, 3, 4, 15), false, "");
    Message unsent = message("u", at(2024, 3, 4, 16), false, "");
    unsent.isUnsent = true;
    unsent.isEdited = true;
    Message tiny = message("t", at(2024, 3, 4, 17), true, ".");
    Message reply = message("r", at(2024, 3, 4, 18), false, "answer");
    reply.replyToGUID = "guid-nowhere";
    selection.messages = {empty, unsent, tiny, reply};
    DocumentBuilder builder = builderOf(inputOf(selection));

    EXPECT_NE(drawnText(builder.messageItems(0, empty)).find("(no text)"), std::string::npos);
    std::string unsentText = drawnText(builder.messageItems(1, unsent));
    // The note is wider than one line, so its newlines are removed before the phrase is searched.
    std::erase(unsentText, '\n');
    EXPECT_NE(unsentText.find("; the original text is not available in the sources."), std::string::npos)
        << unsentText;
    // The message is flagged both unsent and edited; the unsent note takes precedence and no edit
    // time is printed.
    EXPECT_EQ(unsentText.find("Edited at"), std::string::npos);
    EXPECT_NE(
        drawnText(builder.messageItems(3, reply)).find("Reply to a message not included in this export"),
        std::string::npos);

    const auto rows = builder.messageItems(2, tiny);
    const auto bubbleRow =
        std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.bubble.has_value(); });
    ASSERT_NE(bubbleRow, rows.end());
    // The page width less two margins of 54 gives 504. The single dot is narrower than the
    // smallest bubble, so the width comes out as 40, and a sent message sits flush right: 54 + 504
    // - 40 = 518.
    const double contentWidth = 612 - 108;
    EXPECT_EQ(bubbleRow->bubble->width, 40);
    EXPECT_EQ(bubbleRow->bubble->x, 54 + contentWidth - 40);
    // The first row carries the index passed to messageItems, which ties the message to its place
    // in the layout.
    EXPECT_EQ(rows.front().anchorMessage, 2);
}

TEST(DocumentBuilderTest, CutsLongReplyQuotesAtWholeClusters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 8 UTF-16 units
    // Exactly 140 UTF-16 units, the longest text quoted in full. The next message puts a family of
    // 8 units at 136, so a cut at 140 would split it. The quote must go back to 136 and end there
    // with the ellipsis.
    Message whole = message("w", at(2024, 3, 4, 15), false, std::string(140, 'a'));
    Message cut = message("c", at(2024, 3, 4, 15, 1), false, std::string(136, 'b') + family + "tail");
    Message first = message("r1", at(2024, 3, 4, 16), false, "re");
    first.replyToGUID = "guid-w";
    Message second = message("r2", at(2024, 3, 4, 17), false, "re");
    second.replyToGUID = "guid-c";
    ExportSelection selection;
    selection.messages = {whole, cut, first, second};
    DocumentBuilder builder = builderOf(inputOf(selection));
    const std::string shown = builder.replyQuote(first)->utf8();
    EXPECT_TRUE(shown.ends_with(std::string(140, 'a') + "\u201D"));
    const std::string shortened = builder.replyQuote(second)->utf8();
    EXPECT_TRUE(shortened.ends_with(std::string(136, 'b') + "\u2026\u201D")) << shortened;
}

TEST(DocumentBuilderTest, MeasuresInParallelAsSequentially) {
    ExportSelection selection;
    // The unbroken run of letters varies from 0 to 295, as i * 7 wraps at 300: i = 42 gives 294
    // and i = 43 gives 1. Short messages and words too long for a line are therefore mixed.
    for (int i = 0; i < 100; ++i)
        selection.messages.push_back(
            message("m" + std::to_string(i),
                    at(2024, 3, 4, 10) + i * 60,
                    i % 2 == 0,
                    std::string(static_cast<std::size_t>(i * 7 % 300), 'w') + " words and more"));
    DocumentBuilder builder = builderOf(inputOf(selection));
    std::vector<std::size_t> indices(100);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    // The result keeps the order of the indices, and each element pairs a message's rows with the
    // tape recorded while measuring them.
    const auto parallel = buildMessageItemsInParallel(indices, builder, selection.messages);
    LayoutTape joined;
    LayoutTape sequential(LayoutTape::Mode::record);
    // An empty recording tape is installed before the sequential pass, so it holds that pass
    // alone. Joining the parallel tapes in index order must reproduce it exactly; joining them in
    // the order the workers finish would not be repeatable.
    builder.tape = LayoutTape(LayoutTape::Mode::record);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        joined.append(parallel[i].second);
        const auto rows = builder.messageItems(i, selection.messages[i]);
        ASSERT_EQ(rows.size(), parallel[i].first.size());
        for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r].height, parallel[i].first[r].height);
    }
    EXPECT_EQ(joined.entries, builder.tape.entries);
    EXPECT_EQ(joined.packed, builder.tape.packed);
}

TEST(DocumentBuilderTest, BuildsTheMessagesSectionAroundEventsAndGaps) {
    ExportSelection selection;
    selection.conversation.events = {
        ConversationEvent{
            .id = "e1", .date = at(2024, 3, 4, 10), .kind = ConversationEvent::Kind::photoChanged},
        ConversationEvent{.id = "e2",
                          .date = at(2024, 3, 4, 11),
                          .kind = ConversationEvent::Kind::memberLeft,
                          .target = alice()}};
    RenderInput input = inputOf(selection);
    // The first event of the selection belongs before the excerpt, so it goes under the history
    // heading. The second is drawn as an ordinary event.
    input.scope.historyEventCount = 1;
    // Omitted counts are keyed by the message they precede. "#end" stands for the place after the
    // last message, which is the sole place left when there are no messages.
    input.omittedBefore = {{"#end", 3}};
    DocumentBuilder builder = builderOf(input);
    std::vector<Row> rows;
    // The section hands its rows over in groups through a callback, so the test has to collect
    // them in order before it can search the text across groups.
    builder.messagesSection(
        {}, [&rows](std::vector<Row> group) { rows.insert(rows.end(), group.begin(), group.end()); });
    const std::string text = drawnText(rows);
    for (const char* expected : {"Messages (0)",
                                 "No messages in the selected range.",
                                 "Group history before this excerpt",
                                 "The group photo was changed",
                                 "Alice Example left the conversation",
                                 "\u2026 3 messages omitted from this excerpt \u2026"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_LT(text.find("Group history"), text.find("The group photo"));

    // Gaps of 1 and 3, and an event at a message's instant placed after it.
    ExportSelection two;
    two.messages = {message("a", at(2024, 3, 4, 10), false, "first"),
                    message("b", at(2024, 3, 4, 12), false, "second")};
    two.conversation.events = {ConversationEvent{
        .id = "e", .date = at(2024, 3, 4, 10), .kind = ConversationEvent::Kind::photoChanged}};
    RenderInput gaps = inputOf(two);
    // Message "a" has one omitted message before it and "b" has three, which covers the singular
    // and plural wording.
    gaps.omittedBefore = {{"a", 1}, {"b", 3}};
    DocumentBuilder gapBuilder = builderOf(gaps);
    std::vector<Row> gapRows;
    gapBuilder.messagesSection({}, [&gapRows](std::vector<Row> group) {
        gapRows.insert(gapRows.end(), group.begin(), group.end());
    });
    const std::string gapText = drawnText(gapRows);
    EXPECT_NE(gapText.find("\u2026 1 message omitted from this excerpt \u2026"), std::string::npos);
    EXPECT_NE(gapText.find("\u2026 3 messages omitted"), std::string::npos);
    // Event and message share the instant 10:00, so sorting by date alone would leave their order
    // open.
    EXPECT_LT(gapText.find("first"), gapText.find("The group photo was changed"));
}

TEST(DocumentBuilderTest, BatchedAndSingleMeasuringGiveTheSameRows) {
    // One run of messages measured alone, and several measured ahead of the one being placed.
    for (const int count : {64, 65, 700}) {
        ExportSelection selection;
        for (int i = 0; i < count; ++i)
            selection.messages.push_back(message("m" + std::to_string(i),
                                                 at(2024, 3, 4, 10) + i * 3600,
                                                 i % 2 == 1,
                                                 "text " + std::to_string(i)));
        // A fresh builder is made for each mode, so nothing one run measured can help the other.
        // The row count is compared along with the text, since rows without text would not show up
        // in drawnText.
        const auto collect = [&](LayoutTape::Mode mode) {
            DocumentBuilder builder = builderOf(inputOf(selection));
            builder.tape.mode = mode;
            std::vector<Row> rows;
            builder.messagesSection(
                {}, [&rows](std::vector<Row> group) { rows.insert(rows.end(), group.begin(), group.end()); });
            return std::make_pair(drawnText(rows), rows.size());
        };
        EXPECT_EQ(collect(LayoutTape::Mode::record), collect(LayoutTape::Mode::off)) << count;
    }
}

TEST(DocumentBuilderTest, ListsCallsWithDashesForMissedOnes) {
    ExportSelection selection;
    selection.calls = {Call{.id = "c",
                            .date = at(2024, 3, 4, 10),
                            .duration = 0,
                            .direction = CallDirection::missed,
                            .participant = alice(),
                            .service = "Phone"}};
    DocumentBuilder builder = builderOf(inputOf(selection));
    const std::string text = drawnText(builder.callsSection().rows);
    EXPECT_NE(text.find("Calls (1)"), std::string::npos);
    // drawnText ends each drawn line with a newline, so this matches a cell that holds nothing but
    // the dash, not a hyphen within other text.
    EXPECT_NE(text.find("\n-\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Missed"), std::string::npos);

    // The first builder was given a copy of the selection, so the change needs a second builder.
    // An incoming call of zero seconds shows "0:00", which keeps it apart from a missed one.
    selection.calls[0].direction = CallDirection::incoming;
    DocumentBuilder incoming = builderOf(inputOf(selection));
    EXPECT_NE(drawnText(incoming.callsSection().rows).find("\n0:00\n"), std::string::npos);
}

TEST(DocumentBuilderTest, WordsTheVerificationPage) {
    ExportSelection selection;
    Message withPicture = message("p", at(2024, 3, 4, 10), false, "look");
    withPicture.attachments = {Attachment({.id = "a1",
                                           .filename = "private.jpg",
                                           .mimeType = "image/jpeg",
                                           .localURL = FileURL::fromPath("/nonexistent/private.jpg")})};
    selection.messages = {withPicture};
    RenderInput input = inputOf(selection);
    // A prefix of whitespace is trimmed to nothing, and the page then states that numbering is
    // "Not used".
    input.options.batesPrefix = " \t";
    // The flags leave the text alone and withhold the attachments. The file does not exist, but
    // redaction takes precedence: the attachment is counted as redacted, not as missing.
    input.redactions = {Redaction("p", {}, false, true)};
    DocumentBuilder builder = builderOf(input);
    const std::string text = drawnText(builder.verificationPage(12).rows);
    for (const char* expected : {"No source details were recorded.",
                                 "No database fingerprints were recorded for this export.",
                                 "Not used",
                                 "[Redacted]",
                                 "Not exported (redacted)",
                                 "1 attachment: 0 exported, 1 redacted (not exported)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Searches the whole page, so the name may not leak through the path either.
    EXPECT_EQ(text.find("private.jpg"), std::string::npos);

    input.options.batesPrefix = "ABC";
    input.options.batesStart = 1;
    DocumentBuilder stamped = builderOf(input);
    // The argument is the page count, and the range includes both ends: starting at 1, the twelfth
    // page has the number 1 + 12 - 1 = 12.
    EXPECT_NE(drawnText(stamped.verificationPage(12).rows).find("ABC000001 to ABC000012"), std::string::npos);
}
}  // namespace
}  // namespace pelliton

namespace pelliton {
namespace {
using namespace exhibit_fixtures;

/// The first cell and the other cells of each table row, in order, as the texts the rows
/// draw; the other cells are joined by " | ".
std::vector<std::pair<std::string, std::string>> facts(const std::vector<Row>& rows) {
    // Left margin plus cell padding. The x position is the one thing that tells a label from a
    // value here, so this must equal the table's own layout exactly.
    constexpr double labelX = 54 + 3;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Row& row : rows) {
        std::string label, value;
        double cellX = labelX;
        for (const DrawOp& op : row.ops) {
            const auto* drawn = std::get_if<DrawOp::Text>(&op.value);
            if (!drawn) continue;
            for (const LineSpec& line : drawn->lines) {
                // A new x position means a new cell and adds the separator; wrapped lines of one
                // cell share their x and are joined directly. The comparison has to come before
                // cellX is updated, or a new cell would never be noticed. With values at two
                // positions, "A" and "B" become "A | B".
                if (line.x != labelX && line.x != cellX && !value.empty()) value += " | ";
                if (line.x != labelX) cellX = line.x;
                (line.x == labelX ? label : value) += drawn->text->substring(line.range).utf8();
            }
        }
        // Rows with text in just one of the two places, such as headings and paragraphs, are not
        // table facts and are dropped.
        if (!label.empty() && !value.empty())
            pairs.emplace_back(strippingBidiControls(label), strippingBidiControls(value));
    }
    return pairs;
}

std::vector<std::string> labels(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> result;
    for (const auto& pair : pairs) result.push_back(pair.first);
    return result;
}

std::string valueOf(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view label) {
    for (const auto& [key, value] : pairs)
        if (key == label) return value;
    // A missing row yields a readable text instead of an empty one, so a failure names the label,
    // and tests can expect this text to show that a row is absent. With repeated labels the first
    // row wins.
    return "(no " + std::string(label) + " row)";
}

bool isShaded(const Row& row) {
    return std::any_of(row.ops.begin(), row.ops.end(), [](const DrawOp& op) {
        const auto* fill = std::get_if<DrawOp::Fill>(&op.value);
        // The height test leaves out thin fills of the same grey, which do not shade a row.
        return fill && fill->color == Ink::lightGrey && fill->rect.height > 1;
    });
}

/// The writing direction of each drawn run of `rows` that holds `word`, in order: the direction
/// of its isolate, or the paragraph's when it is in none.
std::vector<WritingDirection> directionsOf(const std::vector<Row>& rows, std::string_view word) {
    std::vector<WritingDirection> directions;
    for (const Row& row : rows) {
        for (const DrawOp& op : row.ops) {
            const auto* drawn = std::get_if<DrawOp::Text>(&op.value);
            if (!drawn) continue;
            const std::string text = drawn->text->utf8();
            const std::size_t at = text.find(word);
            if (at == std::string::npos) continue;
            // find counts UTF-8 bytes, while direction runs count UTF-16 units, so the text before
            // the word is measured again in units. An Arabic letter takes two bytes but one unit,
            // and a byte offset would land in the wrong run.
            const auto unit = static_cast<std::int64_t>(platform::Unicode::utf16Length(text.substr(0, at)));
            WritingDirection direction =
                drawn->text->paragraphStyleAt(unit).value_or(WritingDirection::leftToRight);
            // An isolate that contains the word overrides the paragraph's direction found above.
            // The end of a run is exclusive.
            for (const DirectionRun& run : drawn->text->directions)
                if (unit >= run.range.location && unit < run.range.end()) direction = run.direction;
            directions.push_back(direction);
        }
    }
    return directions;
}

// Issue 79: a right-to-left name with its surname redacted read "أحمد [Redacted]" in the
// Conversation row, a left-to-right run, and "[Redacted] أحمد" in the Participants row, isolated
// by its first strong character. Both rows, and the page header, isolate it now.
TEST(DocumentBuilderTest, DrawsARightToLeftTitleInTheOrderOfTheParticipantsName) {
    ExportSelection selection;
    selection.conversation.title = "أحمد الخطيب";
    selection.conversation.participants = {{.handle = "+15550111", .displayName = "أحمد الخطيب"}};
    selection.messages = {message("a", at(2024, 3, 4, 15), false, "first")};
    RenderInput input = inputOf(selection);
    // The term covers the surname alone, so the Latin "[Redacted]" ends up next to the Arabic
    // first name, the mix in which direction matters.
    input.terms = RedactionTerms(std::vector<std::string>{"الخطيب"});
    DocumentBuilder builder = builderOf(input);
    const std::vector<Row> cover = builder.coverPage().rows;
    EXPECT_EQ(valueOf(facts(cover), "Conversation"), "أحمد [Redacted]");
    for (const auto& rows : {cover, builder.verificationPage(2).rows}) {
        const std::vector<WritingDirection> directions = directionsOf(rows, "أحمد");
        // The name is expected in at least two places, the title and the participant. Without this
        // check the loop below would pass on an empty list.
        EXPECT_GE(directions.size(), 2u);
        for (const WritingDirection direction : directions)
            EXPECT_EQ(direction, WritingDirection::rightToLeft);
    }
    // U+2068 takes its direction from the first strong character, here an Arabic letter, so the
    // Latin marker after it does not turn the title round.
    EXPECT_EQ(builder.headerTitle(), "\u2068أحمد [Redacted]\u2069");
    // A left-to-right title stays a left-to-right run.
    input.selection.conversation.title = "Family";
    DocumentBuilder family = builderOf(input);
    EXPECT_EQ(directionsOf(family.coverPage().rows, "Family"),
              std::vector<WritingDirection>{WritingDirection::leftToRight});
}

RenderInput coverInput() {
    ExportSelection selection;
    selection.conversation.title = "Zebra plans";
    selection.conversation.participants = {alice()};
    selection.messages = {message("a", at(2024, 3, 4, 15), false, "first"),
                          message("b", at(2024, 3, 4, 16), true, "second")};
    RenderInput input = inputOf(selection);
    input.options.caseName = "Doe v. Zebra Ltd";
    input.options.exhibitLabel = "EX-7";
    // The term is lower case while the title and the case name say "Zebra", so the scrubbing has
    // to ignore case to give "[Redacted] plans".
    input.terms = RedactionTerms(std::vector<std::string>{"zebra"});
    input.exportDate = at(2024, 3, 5, 12);
    return input;
}

TEST(DocumentBuilderTest, CoverStatesTheFactsOfAWholeConversation) {
    DocumentBuilder builder = builderOf(coverInput());
    const Section cover = builder.coverPage();
    EXPECT_TRUE(cover.startsNewPage);
    EXPECT_FALSE(cover.showsHeader);
    const auto pairs = facts(cover.rows);
    // Compares the order of the rows and also their absence: with no calls, preparer or source
    // notes in the input, no rows for them may appear.
    EXPECT_EQ(labels(pairs),
              (std::vector<std::string>{"Conversation",
                                        "Participants",
                                        "Selection",
                                        "Messages dated",
                                        "Messages",
                                        "Attachments",
                                        "Sources read",
                                        "Exported",
                                        "Time zone used",
                                        "Software"}));
    EXPECT_EQ(valueOf(pairs, "Conversation"), "[Redacted] plans");
    EXPECT_EQ(valueOf(pairs, "Selection"), "Complete conversation as stored in the sources (2 messages)");
    EXPECT_EQ(valueOf(pairs, "Messages"), "2");
    EXPECT_EQ(valueOf(pairs, "Attachments"), "0 attachments");
    EXPECT_EQ(valueOf(pairs, "Sources read"), "Not recorded");
    EXPECT_EQ(valueOf(pairs, "Software"), "Pelliton development (build 0), PellitonCore 1.0.0");
    EXPECT_TRUE(std::none_of(cover.rows.begin(), cover.rows.end(), isShaded));  // no notice, no emphasis
    // The case name is scrubbed in the title block as everywhere else.
    const std::string text = drawnText(cover.rows);
    EXPECT_NE(text.find("EX-7\nDoe v. [Redacted] Ltd\n"), std::string::npos) << text;
    // Folding the case first catches the word in whatever capitals it might have been drawn.
    EXPECT_EQ(platform::Unicode::caseFolded(text).find("zebra"), std::string::npos) << text;
    EXPECT_NE(text.find("Message content is reproduced as stored"), std::string::npos);
}

TEST(DocumentBuilderTest, CoverOfAnExcerptWithCallsAndSources) {
    RenderInput input = coverInput();
    // The last two numbers are the messages shown and the messages in the conversation. They give
    // "2 of 340" in the notice and in the Messages row.
    input.scope.excerpt = ExportScope::ExcerptInfo({"a"}, 1, 2, 340);
    input.selection.calls = {Call{.id = "c", .date = at(2024, 3, 4, 15, 30), .duration = 65}};
    input.sources = {SourceInfo{.kind = SourceKind::macMessages,
                                .label = "Messages on this computer",
                                .path = "/home/ann/chat.db",
                                .systemVersion = "6.18",
                                .capturedAt = at(2024, 3, 5, 11)}};
    input.options.preparedBy = "Zebra & Co";
    DocumentBuilder builder = builderOf(input);
    const Section cover = builder.coverPage();
    const auto pairs = facts(cover.rows);
    const std::string notice =
        "Excerpt: 2 of 340 messages in the conversation, with 1 message of context; "
        "omitted messages are marked";
    EXPECT_EQ(valueOf(pairs, "Selection"), notice);
    EXPECT_EQ(valueOf(pairs, "Messages"), "2 shown of 340 in the conversation");
    EXPECT_EQ(valueOf(pairs, "Calls"), "1");
    EXPECT_EQ(valueOf(pairs, "Sources read"),
              "Messages on this computer, Linux 6.18, read Tue 5 Mar 2024, 06:00:00 EST");
    EXPECT_EQ(valueOf(pairs, "Prepared by"), "Zebra & Co");  // as entered
    // The notice box above the facts, and the shaded "Selection" row.
    const auto shaded = std::count_if(cover.rows.begin(), cover.rows.end(), isShaded);
    EXPECT_EQ(shaded, 2);
    const std::string text = drawnText(cover.rows);
    // The notice may wrap, so its first 30 characters are searched. "Conversation" with a capital
    // finds the row label, because the notice spells the word in lower case.
    EXPECT_LT(text.find(notice.substr(0, 30)), text.find("Conversation"));

    // No calls, but a source whose call history could not be read: the row says so. The
    // scope's notes stand in when the input has none.
    input.selection.calls.clear();
    // The Calls row turns this note into a short statement, while the Source notes row repeats it.
    // With neither calls nor a note the cover has no Calls row, as the whole-conversation test
    // shows.
    input.scope.sourceNotes = {
        "Messages on this computer: Calls not available from this source: its call "
        "history could not be read"};
    DocumentBuilder noCalls = builderOf(input);
    const auto withNote = facts(noCalls.coverPage().rows);
    EXPECT_EQ(valueOf(withNote, "Calls"), "Not available (the call history could not be read)");
    EXPECT_NE(valueOf(withNote, "Source notes").find("its call history could not be read"),
              std::string::npos);
}

TEST(DocumentBuilderTest, VerificationRowsDescribeSourcesAndSelection) {
    ExportSelection selection;
    selection.conversation.title = "Zebra plans";
    // The family here and the flag in the second message are sequences of several code points,
    // which is what makes the page choose the search note about separate parts.
    Message first =
        message("a", at(2024, 3, 4, 15), false, "look \U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Without a localURL the attachment counts as not available in the source, yet its MIME type
    // still puts it in the tally as "1 image".
    first.attachments = {Attachment({.id = "p1", .filename = "one.jpg", .mimeType = "image/jpeg"})};
    selection.messages = {first, message("b", at(2024, 3, 4, 16), true, "\U0001F1F3\U0001F1F4")};
    RenderInput input = inputOf(selection);
    input.options.caseName = "Doe v. Zebra";
    input.terms = RedactionTerms(std::vector<std::string>{"zebra"});
    input.scope.redactionTermCount = 1;
    input.scope.mergedDuplicates = 4;  // one source: no "Merging" row
    // Two messages are shown of a conversation said to hold one. The difference, 1 - 2, would be
    // negative, and the Excerpt row must state 0 omitted.
    input.scope.excerpt = ExportScope::ExcerptInfo({"a"}, 2, 2, 1);
    input.sources = {
        SourceInfo{.kind = SourceKind::macMessages, .path = "/home/ann/chat.db", .systemVersion = "6.18"},
        SourceInfo{.kind = SourceKind::iPhoneBackup, .path = "/b/0001", .ownerHandle = "+15550199"}};
    input.fingerprints = {
        SourceFingerprint{.sourcePath = "/elsewhere/zebra", .fileName = "sms.db", .sha256 = "ab"}};
    DocumentBuilder builder = builderOf(input);
    // The verification page reports the count the builder holds when the page is built, so it has
    // to be set before verificationPage is called. One character also tests the singular wording.
    builder.undrawableCharacters = 1;
    const std::vector<Row> rows = builder.verificationPage(3).rows;
    const auto pairs = facts(rows);

    // Sources: this computer by its own system; a backup known only by its owner's handle.
    EXPECT_EQ(valueOf(pairs, "1. Messages on this computer"),
              "Linux 6.18 | Not recorded | /home/ann/chat.db");
    EXPECT_EQ(valueOf(pairs, "2. iPhone backup (ID 0001)"), "Owner: +15550199 | Not recorded | /b/0001");
    // A fingerprint of no listed source names its path on a line of its own, scrubbed.
    EXPECT_EQ(valueOf(pairs, "Source\n/elsewhere/[Redacted]"), "sms.db | ab");

    EXPECT_EQ(valueOf(pairs, "Conversation"), "[Redacted] plans");
    EXPECT_NE(valueOf(pairs, "Excerpt").find("2 of 1 messages in the conversation shown, 0 omitted"),
              std::string::npos);
    EXPECT_EQ(valueOf(pairs, "Redactions"),
              "None; 1 redacted word(s) removed from all text, names and file names");
    EXPECT_EQ(valueOf(pairs, "Merging").find("4 message(s) found in more than one source"), 0u);
    EXPECT_EQ(valueOf(pairs, "Case"), "Doe v. [Redacted]");
    EXPECT_EQ(valueOf(pairs, "Attachments"), "1 attachment: 0 exported, 1 not available in source; 1 image");
    // Combined emoji and flags print as their parts: the page says so instead of claiming they
    // print correctly.
    EXPECT_EQ(valueOf(pairs, "Search note"),
              "Some messages use combined emoji and flags (for example family, skin-tone or flag emoji) that "
              "print and copy out of the PDF as their separate parts. The Excel file holds the exact text.");
    EXPECT_EQ(valueOf(pairs, "Not drawn").find("1 character could not be drawn: "), 0u);

    // With one source, duplicates counted or not, there is nothing merged to tell.
    input.sources.pop_back();
    EXPECT_EQ(valueOf(facts(builderOf(input).verificationPage(3).rows), "Merging"), "(no Merging row)");
}

TEST(DocumentBuilderTest, CountsUndrawableCharactersOnlyWhenThereAreSome) {
    ExportSelection selection;
    selection.messages = {message("a", at(2024, 3, 4, 15), false, "\u0645\u0631\u062D\u0628\u0627")};
    RenderInput input = inputOf(selection);
    // With the text appendix enabled, the notes name the text file next to the workbook as a place
    // that holds the exact text.
    input.scope.textAppendix = true;
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "(no Not drawn row)"},
        {3,
         "3 characters could not be drawn: no installed font has them or they are not valid text (shown as "
         "\uFFFD), or they are marks beyond the first 64 on one letter (left out). The Excel file and "
         "Messages "
         "as text.txt hold the exact text."},
    };
    for (const auto& [count, expected] : cases) {
        DocumentBuilder builder = builderOf(input);
        builder.undrawableCharacters = count;
        const auto pairs = facts(builder.verificationPage(2).rows);
        EXPECT_EQ(valueOf(pairs, "Not drawn"), expected);
        // Arabic prints correctly; only searching and copying it may fail.
        EXPECT_NE(valueOf(pairs, "Search note").find("although they print correctly. The Excel file and"),
                  std::string::npos);
    }
}

TEST(DocumentBuilderTest, ReadsAPicturesSizeOncePerBuilder) {
    // Regression for issue 49: both layout passes read the picture; a file that changed in
    // between gave the passes different rows.
    TemporaryFolder folder("picture-once");
    const fs::path picture = writePNG(folder.path / "leaf.png");  // 40 x 20
    Message withPicture = message("p", at(2024, 3, 4, 10), false, "");
    withPicture.attachments = {Attachment({.id = "a1",
                                           .filename = "leaf.png",
                                           .mimeType = "image/png",
                                           .localURL = FileURL::fromPath(picture.string())})};
    ExportSelection selection;
    selection.messages = {withPicture};
    DocumentBuilder builder = builderOf(inputOf(selection));
    // Returns the first image found, or an empty rectangle if there is none. A picture that
    // disappears from the second layout would therefore fail the width comparison instead of
    // passing unnoticed.
    const auto imageRect = [](const std::vector<Row>& rows) {
        for (const Row& row : rows)
            for (const DrawOp& op : row.ops)
                if (const auto* image = std::get_if<DrawOp::Image>(&op.value)) return image->rect;
        return Rect{};
    };
    const Rect first = imageRect(builder.messageItems(0, withPicture));
    EXPECT_EQ(first.width, 40);
    // With the file gone, the second call can match the first just by using what the builder kept
    // from it. A new builder would have nothing to fall back on.
    fs::remove(picture);
    const Rect second = imageRect(builder.messageItems(0, withPicture));
    EXPECT_EQ(second.width, first.width);
    EXPECT_EQ(second.height, first.height);
}
}  // namespace
}  // namespace pelliton

namespace pelliton {
namespace {
using namespace exhibit_fixtures;

TEST(DocumentBuilderTest, LaysOutTheAttachmentTableAloneAsOnWorkers) {
    // Enough attachments for the table's rows to go to the workers, some with names long enough
    // to wrap and one withheld; every layout gives the same rows in the same order.
    ExportSelection selection;
    for (int i = 0; i < 90; ++i) {
        Message sent = message("m" + std::to_string(i), at(2024, 3, 4, 10) + i * 60, i % 2 == 0, "see");
        std::string name = "picture-" + std::to_string(i);
        // Every ninth name grows by 40 + i letters, from 40 at i = 0 to 121 at i = 81, so rows of
        // different heights are spread through the table.
        if (i % 9 == 0) name += std::string(static_cast<std::size_t>(40 + i), 'x');
        sent.attachments = {Attachment({.id = "a" + std::to_string(i),
                                        .filename = name + ".jpg",
                                        .mimeType = "image/jpeg",
                                        .localURL = FileURL::fromPath("/nonexistent/" + name + ".jpg")})};
        selection.messages.push_back(std::move(sent));
    }
    RenderInput input = inputOf(selection);
    input.redactions = {Redaction("m3", {}, false, true)};
    // Heights are returned with the text because they also reveal rows that draw nothing or are
    // spaced differently. The pool is passed by reference and outlives the builder, which keeps a
    // pointer to it.
    const auto layout = [&](platform::ThreadPool& workers, LayoutTape::Mode mode) {
        DocumentBuilder builder = builderOf(input);
        builder.pool = &workers;
        builder.tape.mode = mode;
        const std::vector<Row> rows = builder.verificationPage(7).rows;
        std::vector<double> heights;
        for (const Row& row : rows) heights.push_back(row.height);
        return std::pair{drawnText(rows), heights};
    };
    platform::ThreadPool one(1);
    platform::ThreadPool several(4);
    const auto alone = layout(one, LayoutTape::Mode::off);
    EXPECT_NE(alone.first.find("picture-89.jpg"), std::string::npos);
    EXPECT_NE(alone.first.find("[Redacted]"), std::string::npos);
    // The rows follow the order of the messages; sorted by name, "picture-10" would come before
    // "picture-8". Including ".jpg" keeps the search from matching "picture-80".
    EXPECT_LT(alone.first.find("picture-8.jpg"), alone.first.find("picture-10.jpg"));
    EXPECT_EQ(layout(several, LayoutTape::Mode::off), alone);
    // A recording tape keeps the table on the calling thread, in the order of its calls.
    EXPECT_EQ(layout(several, LayoutTape::Mode::record), alone);
}
}  // namespace
}  // namespace pelliton
