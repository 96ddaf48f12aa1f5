#include "messages/render/DocumentBuilder.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "messages/render/AttributedText.h"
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
            for (const LineSpec& line : drawn->lines)
                text += drawn->text->substring(line.range).utf8() + "\n";
        }
    }
    return strippingBidiControls(text);
}

DocumentBuilder builderOf(RenderInput input) {
    return DocumentBuilder(std::move(input), PageGeometry{.size = size(ExhibitPageSize::usLetter)});
}

RenderInput inputOf(ExportSelection selection) {
    RenderInput input;
    input.selection = std::move(selection);
    input.options.timeZone = TimeZone("America/New_York");
    input.version = {.version = "development", .build = "0"};
    return input;
}

TEST(DocumentBuilderTest, FormatsByteCountsInDecimalUnits) {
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
    EXPECT_EQ(attachmentCountText(3, 1, 1),
              "3 attachments: 1 exported, 1 not available in source, 1 redacted (not exported)");
    EXPECT_EQ(attachmentCountText(0, 0, 0), "0 attachments");
    EXPECT_EQ(attachmentCountText(1, 0, 0), "1 attachment: 1 exported");
    EXPECT_EQ(attachmentCountText(2, 3, 4),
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
    EXPECT_EQ(shortenForDisplay("Alice", font, 500), "Alice");
    EXPECT_EQ(shortenForDisplay("Alice Example", font, 1), "\u2068\u2026\u2069");
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::string shortened =
        shortenForDisplay(family + family + family + " and more words here", font, 40);
    EXPECT_TRUE(shortened.ends_with("\u2026\u2069"));
    // Only whole family clusters remain before the ellipsis.
    const std::string body = shortened.substr(3, shortened.size() - 3 - 6);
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
    EXPECT_EQ(builder.monthStarts.size(), 3u);
    EXPECT_EQ(builder.monthStarts.at(0), "March 2024");
    EXPECT_EQ(builder.monthStarts.at(1), "April 2024");
    const auto info = builder.documentInfo();
    EXPECT_EQ(info.at("Creator"), "Pelliton development (0)");
    EXPECT_FALSE(info.contains("Author"));

    DocumentBuilder empty = builderOf(inputOf({}));
    EXPECT_EQ(empty.documentTitle(), "");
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
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Me (owner of the sources)");
    EXPECT_EQ(strippingBidiControls(lines[1]), "Alice Example (+15550100)");
    EXPECT_EQ(lines[2], "\u2066x@example.org\u2069");
    EXPECT_EQ(builder.participantName(Participant{.handle = "ME", .isMe = true}, true), "Me");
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
    std::erase(unsentText, '\n');
    EXPECT_NE(unsentText.find("; the original text is not available in the sources."), std::string::npos)
        << unsentText;
    EXPECT_EQ(unsentText.find("Edited at"), std::string::npos);
    EXPECT_NE(
        drawnText(builder.messageItems(3, reply)).find("Reply to a message not included in this export"),
        std::string::npos);

    const auto rows = builder.messageItems(2, tiny);
    const auto bubbleRow =
        std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.bubble.has_value(); });
    ASSERT_NE(bubbleRow, rows.end());
    const double contentWidth = 612 - 108;
    EXPECT_EQ(bubbleRow->bubble->width, 40);
    EXPECT_EQ(bubbleRow->bubble->x, 54 + contentWidth - 40);
    EXPECT_EQ(rows.front().anchorMessage, 2);
}

TEST(DocumentBuilderTest, CutsLongReplyQuotesAtWholeClusters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 8 UTF-16 units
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
    for (int i = 0; i < 100; ++i)
        selection.messages.push_back(
            message("m" + std::to_string(i),
                    at(2024, 3, 4, 10) + i * 60,
                    i % 2 == 0,
                    std::string(static_cast<std::size_t>(i * 7 % 300), 'w') + " words and more"));
    DocumentBuilder builder = builderOf(inputOf(selection));
    std::vector<std::size_t> indices(100);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    const auto parallel = buildMessageItemsInParallel(indices, builder, selection.messages);
    LayoutTape joined;
    LayoutTape sequential(LayoutTape::Mode::record);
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
    input.scope.historyEventCount = 1;
    input.omittedBefore = {{"#end", 3}};
    DocumentBuilder builder = builderOf(input);
    std::vector<Row> rows;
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
    gaps.omittedBefore = {{"a", 1}, {"b", 3}};
    DocumentBuilder gapBuilder = builderOf(gaps);
    std::vector<Row> gapRows;
    gapBuilder.messagesSection({}, [&gapRows](std::vector<Row> group) {
        gapRows.insert(gapRows.end(), group.begin(), group.end());
    });
    const std::string gapText = drawnText(gapRows);
    EXPECT_NE(gapText.find("\u2026 1 message omitted from this excerpt \u2026"), std::string::npos);
    EXPECT_NE(gapText.find("\u2026 3 messages omitted"), std::string::npos);
    EXPECT_LT(gapText.find("first"), gapText.find("The group photo was changed"));
}

TEST(DocumentBuilderTest, BatchedAndSingleMeasuringGiveTheSameRows) {
    for (const int count : {64, 65}) {
        ExportSelection selection;
        for (int i = 0; i < count; ++i)
            selection.messages.push_back(message("m" + std::to_string(i),
                                                 at(2024, 3, 4, 10) + i * 3600,
                                                 i % 2 == 1,
                                                 "text " + std::to_string(i)));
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
    EXPECT_NE(text.find("\n-\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Missed"), std::string::npos);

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
    input.options.batesPrefix = " \t";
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
    EXPECT_EQ(text.find("private.jpg"), std::string::npos);

    input.options.batesPrefix = "ABC";
    input.options.batesStart = 1;
    DocumentBuilder stamped = builderOf(input);
    EXPECT_NE(drawnText(stamped.verificationPage(12).rows).find("ABC000001 to ABC000012"), std::string::npos);
}
}  // namespace
}  // namespace pelliton
