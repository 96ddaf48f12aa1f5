/*
 * Checks the text, order and layout of the workbook rows, cells and sheets that `ExhibitWorkbook`
 * builds from conversations made in memory. `message()` makes the messages, `contextFor()` derives
 * the reading order and the reply index that `messageRow` works from, and `textAt()` reads a cell
 * back. Later tests go through `summaryRows` or `sheets`, where a whole selection becomes labelled
 * summary lines and split tables. Dates are offsets in seconds from `noon`, which prints as
 * 2024-03-02 12:00:00 UTC, so the expected strings depend on that constant.
 */
#include "messages/bundle/ExhibitWorkbook.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/messages/support/ExportTesting.h"

namespace pelliton {
namespace {
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;

using pelliton::testing::noon;

// The sender is the same Ann for each message, and no `guid` is set, so tests about replies or
// other senders must overwrite those fields. Ids have to differ within one test, because pages,
// Bates numbers and redactions are looked up by id.
Message message(std::string id, Date date, std::string text) {
    Message result;
    result.id = std::move(id);
    result.date = date;
    result.text = std::move(text);
    result.sender = Participant{.handle = "+15550001", .displayName = "Ann"};
    return result;
}

// Pages, redactions, picked ids, Bates numbers and the owner's handle are left at their defaults,
// and a test fills in what it needs before calling `messageRow`.
ExhibitWorkbook::MessageRowContext contextFor(std::vector<Message> messages,
                                              std::vector<ConversationEvent> events = {}) {
    // The formatter is fixed to UTC so that printed times do not depend on the machine running the
    // tests.
    ExhibitWorkbook::MessageRowContext context{
        .formatter = ExhibitWorkbook::dateTimeFormatter(workbook::TimeZone("UTC"))};
    // The entries and the GUID index must be computed before the two moves below. Afterwards
    // `messages` and `events` are in a moved-from state, and both results would be built from
    // whatever is left in them.
    context.entries = ExhibitWorkbook::messageSheetEntries(messages, events);
    context.guidIndex = ExhibitWorkbook::guidIndex(messages);
    context.messages = std::move(messages);
    context.events = std::move(events);
    return context;
}

// `column` counts from 1, as a reader of the sheet would, while the row counts from 0:
// `textAt(row, 8)` reads `row[7]`. Passing 0 would wrap around to a huge index.
std::string textAt(const workbook::XLSXSheet::Row& row, std::size_t column) {
    return row.at(column - 1).string();
}

TEST(ExhibitWorkbookTest, LabelsOffsetsWithoutSeconds) {
    // An offset belongs to a zone and a date together. `noon` falls in early March, before
    // daylight saving starts in St. John's, hence -03:30 and not the summer -02:30. The half-hour
    // zones show that minutes are kept for offsets on both sides of UTC.
    const std::tuple<std::string, Date, std::string> cases[] = {
        {"UTC", noon, "UTC (UTC+00:00)"},
        {"America/St_Johns", noon, "America/St_Johns (UTC-03:30)"},
        {"Asia/Kolkata", noon, "Asia/Kolkata (UTC+05:30)"},
    };
    for (const auto& [zone, date, expected] : cases) {
        SCOPED_TRACE(zone);
        EXPECT_EQ(ExhibitWorkbook::utcOffsetLabel(workbook::TimeZone(zone), date), expected);
    }
}

TEST(ExhibitWorkbookTest, PutsAnEventAtAMessagesInstantAfterIt) {
    // The first member of an `Entry` is true for an event, and the second is the index in that
    // entry's own list. In time order this gives early (event 0), m1 (message 0), same (event 1),
    // m2 (message 1), late (event 2). Events "same" and m1 share an instant, and the message wins
    // the tie.
    const std::vector<Message> messages{message("m1", noon, "a"), message("m2", noon + 10, "b")};
    const std::vector<ConversationEvent> events{
        {.id = "early", .date = noon - 1}, {.id = "same", .date = noon}, {.id = "late", .date = noon + 99}};
    using Entry = ExhibitWorkbook::MessageSheetEntry;
    EXPECT_THAT(
        ExhibitWorkbook::messageSheetEntries(messages, events),
        ElementsAre(Entry{true, 0}, Entry{false, 0}, Entry{true, 1}, Entry{false, 1}, Entry{true, 2}));
    // Without messages there is nothing to interleave, yet the events still get their rows.
    EXPECT_THAT(ExhibitWorkbook::messageSheetEntries({}, events),
                ElementsAre(Entry{true, 0}, Entry{true, 1}, Entry{true, 2}));
}

TEST(ExhibitWorkbookTest, RepliesPointAtTheFirstMessageOfAGuidCutAt120Characters) {
    // One character over the limit: 120 are kept and an ellipsis is added after them.
    Message first = message("m1", noon, std::string(121, 'x'));
    first.guid = "G";
    // Shares GUID "G" with the message before it. The expected quote starts with the text of m1,
    // so a later message must not replace an earlier one in the index.
    Message copy = message("m2", noon + 1, "copy");
    copy.guid = "G";
    // The letter e and its combining accent are two code points but one visible character.
    // Counting code points would give 121 and wrongly cut this text.
    Message exact = message("m3", noon + 2, std::string(119, 'y') + "e\u0301");  // 120 characters
    exact.guid = "H";
    Message attachmentOnly = message("m4", noon + 3, "");
    attachmentOnly.guid = "I";
    std::vector<Message> messages{first, copy, exact, attachmentOnly};
    const std::tuple<std::string, std::string> cases[] = {
        {"G", "Ann, 2024-03-02 12:00:00 UTC (ABC000001): " + std::string(120, 'x') + "…"},
        {"H", "Ann, 2024-03-02 12:00:02 UTC: " + std::string(119, 'y') + "e\u0301"},
        {"I", "Ann, 2024-03-02 12:00:03 UTC: (attachment)"},
        {"missing", "A message not included in this export"},
        {"", ""},
    };
    // The reply is the latest message, so it is entry 4 after the four originals, and its quote is
    // in column 10. An unknown GUID yields a sentence, whereas an empty one means the message is
    // no reply and leaves the cell blank.
    for (const auto& [guid, expected] : cases) {
        SCOPED_TRACE(guid);
        Message reply = message("r", noon + 9, "reply");
        reply.replyToGUID = guid;
        std::vector<Message> all = messages;
        all.push_back(reply);
        auto context = contextFor(all);
        // Only m1 has a Bates number, which is why the expected text for "G" has one in
        // parentheses and the texts for "H" and "I" do not.
        context.messageBates = {{"m1", "ABC000001"}};
        EXPECT_EQ(textAt(ExhibitWorkbook::messageRow(4, context), 10), expected);
    }
}

TEST(ExhibitWorkbookTest, ScrubsContactNamesInSenderCells) {
    // Regression: only the handle was scrubbed, so a contact name with a term was printed.
    const RedactionTerms terms({"Secret"});
    EXPECT_EQ(ExhibitWorkbook::senderLabel({.handle = "+1555", .displayName = "Secret Santa"}, false, terms),
              "[Redacted] Santa");
    // Without a display name the handle is printed, and the term "Secret" also matches the
    // lower-case "secret". The owner's label below is plain "Me", so nothing of the handle is left
    // to scrub.
    EXPECT_EQ(ExhibitWorkbook::senderLabel({.handle = "secret@x.org"}, false, terms), "[Redacted]@x.org");
    EXPECT_EQ(ExhibitWorkbook::senderLabel({.handle = "secret@x.org", .isMe = true}, false, terms), "Me");
}

// Issue 60: a blank handle ("", " ", U+200B) showed as an empty sender and participant.
TEST(ExhibitWorkbookTest, NamesSomeoneWithABlankHandleUnknown) {
    const RedactionTerms terms;
    // An empty display name counts as none, so the label falls back to the handle. "Unknown" comes
    // only after that, when the handle is blank as well.
    EXPECT_EQ(ExhibitWorkbook::senderLabel({.handle = "h", .displayName = ""}, false, terms), "h");
    ExportSelection selection;
    for (const std::string handle : {"", " ", "\u200B"}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(ExhibitWorkbook::senderLabel({.handle = handle}, false, terms), "Unknown");
        selection.conversation.participants.push_back({.handle = handle});
    }
    ExhibitOptions options;
    options.timeZone = workbook::TimeZone("UTC");
    const auto rows = ExhibitWorkbook::summaryRows(selection, options, {}, {}, 0, {}, noon, {}, terms);
    // Issue 71: one line for the blank handles, which name nobody in particular, as in the PDF.
    EXPECT_THAT(rows, Contains(Pair("Participants", "Me (owner of the sources)\nUnknown")));
}

// Issue 71: a member whose handle was refused for its length is no participant of the chat, yet
// writes as "Unknown"; the PDF listed that sender and the workbook did not. Both list the people
// of the conversation, of its events and the senders, each once.
TEST(ExhibitWorkbookTest, ListsTheParticipantsThePDFLists) {
    // The names come from several places: the participants, the actor and target of the event, and
    // the message senders. The expected cell puts the owner first even though Ann precedes the
    // owner in the list.
    ExportSelection selection;
    selection.conversation.participants = {{.handle = "+15550001", .displayName = "Ann"},
                                           {.handle = "owner@x.org", .isMe = true}};
    selection.conversation.events = {
        {.id = "e1", .date = noon, .actor = Participant{.handle = "bo@x.org"}, .target = Participant{}}};
    selection.messages = {
        message("m1", noon, "hi"), message("m2", noon + 1, "who?"), message("m3", noon + 2, "me")};
    // This sender's handle is literally "Unknown", while the event's target has a blank handle
    // that is labelled the same way. Together they give a single "Unknown" line.
    selection.messages[1].sender = Participant{.handle = "Unknown"};
    // The same number as Ann's, written with spaces and without a name. It must be recognised as
    // Ann's, or the list would show her number a second time.
    selection.messages[2].sender = Participant{.handle = "+1 555 0001"};
    ExhibitOptions options;
    options.timeZone = workbook::TimeZone("UTC");
    const auto rows =
        ExhibitWorkbook::summaryRows(selection, options, {}, {}, 0, {}, noon, {}, RedactionTerms());
    EXPECT_THAT(
        rows,
        Contains(Pair("Participants", "Me (owner of the sources)\nAnn (+15550001)\nbo@x.org\nUnknown")));
}

// Issue 71: a handle of spaces or invisible characters showed them in the "Handle" column.
TEST(ExhibitWorkbookTest, ShowsABlankHandleAsAnEmptyHandleCell) {
    const RedactionTerms terms;
    // The last handle mixes an ordinary space with an invisible character, so blankness has to be
    // judged over the whole string. The sender cell still says "Unknown", because an empty name
    // would look like missing data, while the handle cell stays empty. Call rows keep the same
    // rule in column 6.
    for (const std::string handle : {"", " ", "\u200B", " \u2060"}) {
        SCOPED_TRACE(handle);
        Message blank = message("m1", noon, "hi");
        blank.sender = Participant{.handle = handle};
        const auto row = ExhibitWorkbook::messageRow(0, contextFor({blank}));
        EXPECT_EQ(textAt(row, 4), "Unknown");
        EXPECT_EQ(textAt(row, 5), "");
        const Call call{.date = noon, .participant = {.handle = handle}};
        EXPECT_EQ(textAt(ExhibitWorkbook::callRow(call, workbook::TimeZone("UTC"), terms), 6), "");
    }
    EXPECT_EQ(ExhibitWorkbook::handleText(" +1 555 ", terms), " +1 555 ");  // shown as stored
}

TEST(ExhibitWorkbookTest, FillsTheMessageColumns) {
    // One message combines several states so that their interplay shows: it is the owner's,
    // edited, unsent, partly redacted and picked.
    Message own = message("m1", noon, "see you at 7");
    own.isFromMe = true;
    own.sender = Participant{.handle = " ME "};
    own.isUnsent = true;
    own.isEdited = true;
    own.previousVersions = {MessageVersion{.text = "see you at 7"}};
    own.reactions = {"Loved by Ben"};
    Message undecodable = message("m2", noon + 1, "");
    undecodable.bodyUndecodable = true;
    ConversationEvent event{.id = "e1", .date = noon + 2, .kind = ConversationEvent::Kind::photoChanged};
    auto context = contextFor({own, undecodable}, {event});
    context.ownerHandle = "owner@x.org";
    // Messages and events share this map, so their ids must not collide. The event e1 gets its
    // page number from the same lookup as m1.
    context.messagePages = {{"m1", 3}, {"e1", 4}};
    // The range is half-open: {0, 3} covers "see" in "see you at 7" and leaves " you at 7". The
    // earlier version has the same text and must be redacted too, or column 12 would reveal the
    // word hidden in column 8.
    context.redactions = {{"m1", Redaction("m1", {{0, 3}}, true, false)}};
    // Once ids are picked, the other messages are labelled "Context", as m2 shows below.
    context.pickedIDs = std::set<std::string>{"m1"};

    // Row numbers follow the merged reading order, not the message list: m1 is row 0, m2 is row 1
    // and the event, dated last, is row 2.
    const workbook::XLSXSheet::Row row = ExhibitWorkbook::messageRow(0, context);
    ASSERT_EQ(row.size(), 19u);
    EXPECT_EQ(row[0], workbook::XLSXCell::date(noon));
    EXPECT_EQ(row[1], workbook::XLSXCell::time(noon));
    EXPECT_EQ(textAt(row, 4), "Me");
    EXPECT_EQ(textAt(row, 5), "owner@x.org");
    EXPECT_EQ(textAt(row, 6), "Sent");
    EXPECT_EQ(textAt(row, 7), "Unknown");
    EXPECT_EQ(textAt(row, 8), "[Redacted] you at 7");
    EXPECT_EQ(textAt(row, 11), "");  // unsent: no edit time
    EXPECT_EQ(textAt(row, 12), "time not recorded: [Redacted] you at 7");
    EXPECT_EQ(textAt(row, 13), "Yes (time not recorded); text above is still stored in the source");
    EXPECT_EQ(textAt(row, 15), "Mac Messages");
    EXPECT_EQ(textAt(row, 16), "Picked");
    // Plain indexing counts from 0, so `row[16]` is column 17, next to the "Picked" text in column
    // 16. The page is compared as a number cell, since a text cell holding "3" would not sort or
    // add up in a spreadsheet.
    EXPECT_EQ(row[16], workbook::XLSXCell::number(3));
    EXPECT_EQ(row[17], workbook::XLSXCell::empty());
    EXPECT_EQ(textAt(row, 19), "Message");

    const workbook::XLSXSheet::Row second = ExhibitWorkbook::messageRow(1, context);
    EXPECT_EQ(textAt(second, 6), "Received");
    // An undecodable body gets a placeholder, so the row cannot be mistaken for a message that was
    // sent without text.
    EXPECT_EQ(textAt(second, 8), "[Message text could not be decoded from the source database]");
    EXPECT_EQ(textAt(second, 16), "Context");

    const workbook::XLSXSheet::Row eventRow = ExhibitWorkbook::messageRow(2, context);
    // An event row is as wide as a message row, with cells such as the sender left empty. A
    // shorter row would shift the later columns, page number and row type among them.
    ASSERT_EQ(eventRow.size(), 19u);
    EXPECT_EQ(textAt(eventRow, 4), "");
    EXPECT_EQ(textAt(eventRow, 6), "Event");
    EXPECT_EQ(textAt(eventRow, 8), "The group photo was changed");
    EXPECT_EQ(eventRow[16], workbook::XLSXCell::number(4));
    EXPECT_EQ(textAt(eventRow, 19), "Group event");
}

TEST(ExhibitWorkbookTest, BuildsFourSheetsWithTheirColumns) {
    ExportSelection selection;
    selection.conversation.title = "Family";
    Message withFiles = message("m1", noon, "hi");
    withFiles.attachments = {Attachment{}, Attachment{}, Attachment{}};
    withFiles.attachments[0].id = "a1";
    withFiles.attachments[1].id = "a2";
    withFiles.attachments[2].id = "a3";
    selection.messages = {withFiles};
    // Listed before the earlier call on purpose. The Calls sheet is sorted by date, so c1 at
    // `noon` must be row 0 and c2, five seconds later, row 1.
    Call missed{.id = "c2", .date = noon + 5, .direction = CallDirection::missed};
    Call earlier{.id = "c1", .date = noon, .duration = 61, .direction = CallDirection::outgoing};
    selection.calls = {missed, earlier};
    ExhibitOptions options;
    // Each record stands for one outcome: a1 was copied and has a path, a2 has no path, and a3 was
    // found but could not be read. The two failures must keep different wording in the sheet and
    // in the summary counts.
    const std::vector<ExportedAttachment> records{
        {.attachmentID = "a1", .displayName = "a.jpg", .relativePath = "Attachments/a.jpg", .sha256 = "ab"},
        {.attachmentID = "a2", .displayName = "b.jpg"},
        {.attachmentID = "a3", .displayName = "c.jpg", .isUnreadable = true},
    };
    // a1 is also reported as missing by the PDF output. The record's path decides, so a1 still
    // counts as the one exported attachment.
    const PDFRenderOutput output{.pageCount = 0, .missingAttachmentIDs = {"a1"}};

    const std::vector<workbook::XLSXSheet> sheets =
        ExhibitWorkbook::sheets(selection, options, {}, {}, records, output, "EX.pdf", noon, {});

    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_EQ(sheets[0].name, "Summary");
    EXPECT_EQ(sheets[1].name, "Messages");
    EXPECT_EQ(sheets[1].rowCount(), 1);
    // Index 7 is the eighth column, the one `textAt(row, 8)` reads elsewhere. Moving a column
    // means changing the headings and the row cells together.
    EXPECT_EQ(sheets[1].columns.at(7), (workbook::XLSXColumn{"Text", 70, true}));
    EXPECT_EQ(sheets[2].row(0).at(3).string(), "Outgoing");
    EXPECT_EQ(sheets[2].row(0).at(6), workbook::XLSXCell::duration(61));
    EXPECT_EQ(sheets[2].row(1).at(3).string(), "Missed");
    EXPECT_EQ(sheets[3].row(1).at(7).string(), "Missing (file not available in the source)");
    EXPECT_EQ(sheets[3].row(2).at(7).string(), "Missing (file could not be read from the source)");
    EXPECT_EQ(sheets[3].row(0).at(7).string(), "Attachments/a.jpg");

    std::map<std::string, std::string> summary;
    for (std::int64_t index = 0; index < sheets[0].rowCount(); ++index) {
        summary[sheets[0].row(index).at(0).string()] = sheets[0].row(index).at(1).string();
    }
    // Issue 71: a copied attachment the PDF could not draw is exported, as the PDF counts it.
    EXPECT_EQ(summary["Attachments"],
              "3 attachments: 1 exported, 1 not available in source, 1 could not be read from source");
    EXPECT_EQ(summary["PDF"], "EX.pdf");
    EXPECT_EQ(summary["Redactions"], "None");
    EXPECT_EQ(summary["Checksums"],
              "SHA256SUMS.txt in the export folder lists the SHA-256 of every exported file.");
    EXPECT_EQ(summary["Messages dated"], "2024-03-02 12:00:00 UTC to 2024-03-02 12:00:00 UTC");
    // These items appear only when there is something to say: no events, sources or label were
    // given here. `contains` is used because `summary[...]` would insert the missing key and hide
    // the difference.
    EXPECT_FALSE(summary.contains("Group events"));
    EXPECT_FALSE(summary.contains("Merging"));
    EXPECT_FALSE(summary.contains("Exhibit label"));
}

TEST(ExhibitWorkbookTest, ContinuesLongListsOnNumberedSheetsWithoutDroppingARow) {
    ExportSelection selection;
    for (int index = 0; index < 7; ++index) {
        selection.messages.push_back(
            message("m" + std::to_string(index), noon + index, "text " + std::to_string(index)));
    }
    // The half second places the event between "text 3" and "text 4", in the middle of the second
    // sheet, so the split has to work on the merged list and not on messages alone.
    selection.conversation.events = {ConversationEvent{.id = "e1", .date = noon + 3.5}};
    for (int index = 0; index < 4; ++index) {
        selection.calls.push_back(Call{.id = "c" + std::to_string(index), .date = noon + index});
    }

    // With 3 rows per sheet, 7 messages and 1 event make 8 rows, split 3 + 3 + 2 over three
    // sheets. The 4 calls split 3 + 1 over two. With no attachments there is still one sheet,
    // empty but present.
    const std::vector<workbook::XLSXSheet> sheets = ExhibitWorkbook::sheets(
        selection, ExhibitOptions{}, {}, {}, {}, PDFRenderOutput{}, "EX.pdf", noon, {}, /*rowsPerSheet=*/3);

    std::vector<std::string> names;
    for (const workbook::XLSXSheet& sheet : sheets) names.push_back(sheet.name);
    EXPECT_THAT(
        names,
        ElementsAre(
            "Summary", "Messages", "Messages (2)", "Messages (3)", "Calls", "Calls (2)", "Attachments"));
    // Every message and the event, once each and in reading order, across the three sheets.
    std::vector<std::string> texts;
    for (std::size_t sheet = 1; sheet <= 3; ++sheet) {
        EXPECT_LE(sheets[sheet].rowCount(), 3);
        for (std::int64_t row = 0; row < sheets[sheet].rowCount(); ++row) {
            const workbook::XLSXSheet::Row cells = sheets[sheet].row(row);
            texts.push_back(textAt(cells, 6) == "Event" ? "event" : textAt(cells, 8));
        }
    }
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_THAT(texts,
                ElementsAre("text 0", "text 1", "text 2", "text 3", "event", "text 4", "text 5", "text 6"));
    EXPECT_EQ(sheets[4].rowCount() + sheets[5].rowCount(), 4);
    EXPECT_EQ(sheets[6].rowCount(), 0);
}

TEST(ExhibitWorkbookTest, SummarisesAnExportWithoutMessages) {
    ExportSelection selection;
    selection.conversation.events = {ConversationEvent{.id = "e1", .date = noon}};
    ExhibitOptions options;
    // A label made of spaces is printed unchanged: only a label that was not set leaves the line
    // out.
    options.exhibitLabel = "  ";
    options.timeZone = workbook::TimeZone("Asia/Kolkata");
    ExportDocumentInfo info;
    info.scope.redactionTermCount = 1;
    info.scope.historyEventCount = 1;
    info.scope.historyEventsNotShown = 5;
    info.sources = {SourceInfo{.path = "/a"}, SourceInfo{.path = "/b"}};

    // No PDF name is passed, so the "PDF" line must be absent. Two sources are enough for the
    // "Merging" line, even with 0 messages found in both.
    const auto rows = ExhibitWorkbook::summaryRows(selection, options, {}, {}, 0, info, noon, {}, info.terms);
    const auto find = [&](std::string_view item) {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.first == item; });
        return found == rows.end() ? std::string("<none>") : found->second;
    };
    EXPECT_EQ(find("Messages dated"), "<none>");
    EXPECT_EQ(find("Exhibit label"), "  ");
    EXPECT_EQ(find("Redactions"), "None; 1 redacted word(s) removed everywhere");
    EXPECT_EQ(
        find("Group events"),
        "1 (rows with Direction \"Event\" on the Messages sheet); the first 1 are the group history before "
        "this excerpt, dated before the first exported message (5 earlier group event(s) not shown)");
    // `rfind` with position 0 can match only at the start, so this is a prefix test that leaves
    // the rest of the sentence free to change.
    EXPECT_EQ(find("Time zone").rfind("Asia/Kolkata (UTC+05:30). Date and time cells", 0), 0u)
        << find("Time zone");
    EXPECT_EQ(find("Merging").rfind("0 message(s) found in more than one source", 0), 0u);
    EXPECT_EQ(find("PDF"), "<none>");
    EXPECT_THAT(rows.back(), Pair("Checksums", ::testing::_));
}

TEST(ExhibitWorkbookTest, ScrubsTheCaseAndNamesThisComputersSystem) {
    ExportSelection selection;
    ExhibitOptions options;
    options.caseName = "Doe v Zebra";
    options.timeZone = workbook::TimeZone("UTC");
    ExportDocumentInfo info;
    info.terms = RedactionTerms({"zebra"});
    info.sources = {
        SourceInfo{.kind = SourceKind::macMessages, .path = "/home/ann/chat.db", .systemVersion = "6.18"}};
    const auto rows = ExhibitWorkbook::summaryRows(selection, options, {}, {}, 0, info, noon, {}, info.terms);
    // The rows are joined into one string so that the term is searched for in each label and
    // value, not just in the case line.
    std::string all;
    for (const auto& [item, value] : rows) all += item + ": " + value + "\n";
    EXPECT_THAT(all, HasSubstr("Case: Doe v [Redacted]\n"));
    EXPECT_THAT(all, Not(HasSubstr("Zebra")));
    // The source is of kind `macMessages`, yet its `systemVersion` must be shown with Linux in
    // front of it, not macOS.
    EXPECT_THAT(all, HasSubstr("Linux 6.18"));
    EXPECT_THAT(all, Not(HasSubstr("macOS")));
}
}  // namespace
}  // namespace pelliton
