/*
 * Checks how an export request is turned into the request for the bundle step, and how the outcome
 * becomes a summary or an error for the user. Most tests call the orchestration with scripted
 * steps: the bundle step stores the request it receives and calls the render step through the
 * callback it is handed, and the test then inspects the stored request. The fixture's state lasts
 * through a whole test, so a second call replaces the stored request while settings made earlier
 * stay in force. The tests at the end go through PellitonLibrary::performExport and write real
 * files to a scratch folder.
 */
#include "messages/library/ExportOrchestration.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <tuple>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "messages/bundle/detail/BundleFileCalls.h"
#include "messages/library/LibraryError.h"
#include "messages/library/PellitonLibrary.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "tests/messages/render/ExhibitSelections.h"
#include "tests/messages/support/ExportTesting.h"
#include "tests/workbook/TemporaryFolder.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using pelliton::testing::noon;

/// Messages "id0" … one minute apart, each with its own evidence ID "guid:g<n>".
std::vector<Message> messages(int count) {
    // Dates rise with the index: "id3" is at noon + 180 seconds. The tests place their calls and
    // events against this spacing, so changing it moves them to other sides of the messages.
    std::vector<Message> list;
    for (int index = 0; index < count; ++index) {
        Message message = exhibit_fixtures::message(
            "id" + std::to_string(index), noon + 60 * index, false, "text " + std::to_string(index));
        // A second way to name the message, so that a pick or redaction can say "guid:g2" as well
        // as "id2".
        message.evidenceID = "guid:g" + std::to_string(index);
        list.push_back(std::move(message));
    }
    return list;
}

// Aliases and sources stay empty unless a test fills them in.
MergedMessages merged(std::vector<Message> list) { return MergedMessages{.messages = std::move(list)}; }

std::vector<std::string> ids(const std::vector<Message>& list) {
    std::vector<std::string> result;
    for (const Message& message : list) result.push_back(message.id);
    return result;
}

/// A bundle step that keeps the request it gets, runs the PDF step once unless told not to,
/// and hands back its scripted result or failure.
struct ScriptedBundle {
    // Empty until the step has run. Tests rely on this to show that an export was refused before
    // the bundle step was reached.
    std::optional<BundleRequest> seen{};
    bool renders = true;
    // Runs after the render callback, so it stands for a failure or a cancel late in the bundle's
    // work. It gets the request in order to reach the cancellation inside it.
    std::function<void(const BundleRequest&)> fail{};
    BundleResult result{.folderURL = "/exports/EX-1",
                        .pdfURL = "/exports/EX-1/EX-1.pdf",
                        .xlsxURL = "/exports/EX-1/EX-1.xlsx"};

    ExportOrchestration::BundleStep step() {
        // Captures this object by pointer, so it must outlive the step. In return, a change to
        // `result` or `renders` between two exports takes effect in the next one.
        return [this](const BundleRequest& request, const BundleExporter::Render& render) {
            // Stored before anything below can throw, so the request can be inspected after a
            // failed export too.
            seen = request;
            if (renders)
                (void)render(PDFRenderContext{.folderURL = result.folderURL, .pdfURL = result.pdfURL});
            if (fail) fail(request);
            return result;
        };
    }
};

/// A render step that reports half and all of its work and returns a scripted result.
struct ScriptedRender {
    std::optional<FileURL> url{};
    std::function<void()> fail{};
    RenderResult result{.pageCount = 3, .batesRange = BatesRange{.first = "ABC000001", .last = "ABC000003"}};

    ExportOrchestration::RenderStep step() {
        // Takes the full parameter list of the real renderer but looks only at the destination and
        // the progress callback.
        return [this](const ExhibitPDFRenderer&,
                      const ExportSelection&,
                      const std::vector<SourceInfo>&,
                      const ExhibitOptions&,
                      const std::vector<Redaction>&,
                      const RenderAttachments&,
                      const FileURL& destination,
                      const ExhibitPDFRenderer::Progress& progress) {
            url = destination;
            // Comes before the progress calls, so a failing render reports no progress.
            if (fail) fail();
            progress(0.5);
            progress(1.0);
            return result;
        };
    }
};

class ExportOrchestrationTest : public ::testing::Test {
protected:
    // Runs one export with the scripted steps and a fixed date one day after `noon`, so the
    // outcome does not hang on the clock. Exceptions pass through to the test.
    ExportSummary perform(const ExportRequest& request, const MergedMessages& messages,
                          const Conversation& conversation = {}, const std::vector<Call>& calls = {}) {
        return ExportOrchestration::perform(
            request,
            conversation,
            messages,
            calls,
            {},
            noon + 86'400,
            m_environment,
            [this](double fraction, std::string_view text) { m_reports.emplace_back(fraction, text); },
            {.bundle = m_bundle.step(), .render = m_render.step()});
    }
    // Valid only once the bundle step has run, as it reads the optional without checking. Tests
    // that expect a refusal look at `m_bundle.seen` instead.
    [[nodiscard]] const BundleRequest& sent() const { return *m_bundle.seen; }

    // Tests set redaction terms, source notes and cancellation here before they call perform().
    ExportEnvironment m_environment;
    ScriptedBundle m_bundle;
    ScriptedRender m_render;
    // Grows with each export in a test and is not cleared in between, so a test that checks the
    // whole list has to do so before its next export.
    std::vector<std::pair<double, std::string>> m_reports;
};

TEST_F(ExportOrchestrationTest, BuildsTheExcerptAroundThePickedMessages) {
    MergedMessages ten = merged(messages(10));
    ten.aliases = {{"folded-7", "id7"}};
    // "id2" and "id4" were each read from two sources, but "id4" lies outside the excerpt checked
    // below. So one merged duplicate is expected, not two, and "id4" is missing from the sources
    // sent on.
    ten.sources = {{"id2", {SourceKind::macMessages, SourceKind::iPhoneBackup}},
                   {"id4", {SourceKind::macMessages, SourceKind::iPhoneBackup}},
                   {"id3", {SourceKind::macMessages}}};
    // The excerpt runs from "id1" at noon + 60 to "id8" at noon + 480. The calls sit exactly on
    // these two ends and one second outside each, which shows that both ends are inclusive.
    const std::vector<Call> calls{Call{.id = "before", .date = noon + 60 - 1},
                                  Call{.id = "atFirst", .date = noon + 60},
                                  Call{.id = "atLast", .date = noon + 60 * 8},
                                  Call{.id = "after", .date = noon + 60 * 8 + 1}};
    // Picked through an evidence ID and through the alias of a folded copy.
    ExportRequest request{.pickedMessageIDs = {"guid:g2", "folded-7"}, .context = 1};

    (void)perform(request, ten, {}, calls);

    // The picks resolve to "id2" and "id7". One message of context on each side gives the windows
    // 1 to 3 and 6 to 8.
    EXPECT_THAT(ids(sent().selection.messages), ElementsAre("id1", "id2", "id3", "id6", "id7", "id8"));
    // Each entry names the message that follows a gap and the number left out: "id0" before "id1",
    // then "id4" and "id5" before "id6". What is left out after the last message, here "id9", is
    // counted under "#end".
    EXPECT_THAT(sent().info.omittedBefore, ElementsAre(Pair("#end", 1), Pair("id1", 1), Pair("id6", 2)));
    const ExportScope& scope = sent().info.scope;
    ASSERT_TRUE(scope.excerpt);
    EXPECT_EQ(scope.excerpt->pickedIDs, (std::set<std::string>{"id2", "id7"}));
    EXPECT_EQ(scope.excerpt->shown, 6);
    EXPECT_EQ(scope.excerpt->totalInRange, 10);
    EXPECT_EQ(scope.excerpt->pickedTotal, 2);
    EXPECT_TRUE(scope.callsLimitedToExcerpt);
    EXPECT_THAT(sent().selection.calls,
                ElementsAre(::testing::Field(&Call::id, "atFirst"), ::testing::Field(&Call::id, "atLast")));
    EXPECT_EQ(scope.mergedDuplicates, 1);
    EXPECT_THAT(sent().sources,
                ElementsAre(Pair("id2", ::testing::SizeIs(2)), Pair("id3", ::testing::SizeIs(1))));

    // Windows that touch form one run: nothing is omitted.
    request.context = 2;
    (void)perform(request, ten, {}, calls);
    // With two messages of context the windows are 0 to 4 and 5 to 9. They touch without
    // overlapping, which is enough to close the gap.
    EXPECT_EQ(sent().selection.messages.size(), 10u);
    EXPECT_THAT(sent().info.omittedBefore, IsEmpty());
}

TEST_F(ExportOrchestrationTest, ExportsEverythingWithoutPicks) {
    // Both calls lie far outside the time of the messages. They must stay, since calls are limited
    // only when there is an excerpt.
    const std::vector<Call> calls{Call{.id = "early", .date = 0}, Call{.id = "late", .date = noon * 2}};
    (void)perform(ExportRequest{.includeTextAppendix = true}, merged(messages(3)), {}, calls);
    EXPECT_EQ(sent().selection.messages.size(), 3u);
    EXPECT_FALSE(sent().info.scope.excerpt);
    EXPECT_FALSE(sent().info.scope.callsLimitedToExcerpt);
    EXPECT_TRUE(sent().info.scope.textAppendix);
    EXPECT_EQ(sent().selection.calls.size(), 2u);
}

TEST_F(ExportOrchestrationTest, PicksTheMessageAnyOfItsIdentifiersNames) {
    std::vector<Message> list = messages(3);
    // This merged ID also appears among the aliases below, where it points at another message. The
    // two disagree on purpose, to fix which one is asked first.
    list[1].mergedIDs = {"id1", "copy-of-1"};
    // Message 0 now claims the own id of message 2 as its evidence ID. Picking "id2" must still
    // give message 2.
    list[0].evidenceID = "id2";  // a later message's own id: that message takes it back
    MergedMessages three = merged(list);
    three.aliases = {{"folded", "id2"}, {"copy-of-1", "id2"}};
    const std::tuple<std::string, std::string> cases[] = {
        {"id0", "id0"},
        {"id2", "id2"},
        {"guid:g1", "id1"},
        {"copy-of-1", "id1"},  // a merged ID comes before the aliases
        {"folded", "id2"},
    };
    // No context is asked for, so exactly one message comes back and shows which one the
    // identifier was resolved to.
    for (const auto& [picked, expected] : cases) {
        SCOPED_TRACE(picked);
        (void)perform(ExportRequest{.pickedMessageIDs = {picked}}, three);
        EXPECT_THAT(ids(sent().selection.messages), ElementsAre(expected));
    }
}

TEST_F(ExportOrchestrationTest, CountsAndNotesThePicksThatMatchedNothing) {
    // A picked message held only by a source that could not be read (or outside the range) must not
    // vanish from an excerpt without a word.
    MergedMessages four = merged(messages(4));
    four.aliases = {{"folded-out", "id9"}};  // an alias of a message that was not read
    m_environment.sourceNotes = {
        "iPhone: this backup is locked and was not read, so any messages of this "
        "conversation that only it holds are not in this exhibit."};
    const ExportSummary summary =
        perform(ExportRequest{.pickedMessageIDs = {"guid:g1", "only-in-the-backup", "folded-out"}}, four);

    // "guid:g1" is found. The other two are not: one is unknown, and the other is an alias whose
    // target "id9" was not read.
    EXPECT_EQ(summary.unmatchedPicks, 2);
    EXPECT_THAT(ids(sent().selection.messages), ElementsAre("id1"));
    const std::string note =
        "2 picked message(s) were not found among the messages read (they may lie outside the date range or "
        "be "
        "held only by a source that could not be read) and are not in this exhibit.";
    // The notes of the environment come first and the count of unmatched picks is added after
    // them.
    EXPECT_THAT(sent().info.scope.sourceNotes, ElementsAre(m_environment.sourceNotes[0], note));
    // Counts the picks that were found, not the three that were asked for.
    EXPECT_EQ(sent().info.scope.excerpt->pickedTotal, 1);

    (void)perform(ExportRequest{.pickedMessageIDs = {"id2"}}, four);
    // The added note must belong to one export alone. If it were written back to the environment,
    // it would turn up again here.
    EXPECT_THAT(sent().info.scope.sourceNotes, ElementsAre(m_environment.sourceNotes[0]));
}

TEST_F(ExportOrchestrationTest, RefusesAnExportWithNothingInIt) {
    const std::string text =
        "There are no messages to export. Check the date range or the messages you picked.";
    // Picks that match nothing must not be treated like no picks at all, which would export the
    // whole conversation.
    EXPECT_THAT(
        [&] {
            (void)perform(ExportRequest{.pickedMessageIDs = {"unknown", "gone"}}, merged(messages(4)));
        },
        ThrowsMessage<LibraryError>(StrEq(text)));
    EXPECT_THAT([&] { (void)perform(ExportRequest{}, merged({})); },
                ThrowsMessage<LibraryError>(StrEq(text)));
    // Both refusals have to come before the bundle step, so that no folder is made for an empty
    // export.
    EXPECT_FALSE(m_bundle.seen);
}

TEST_F(ExportOrchestrationTest, RedactsTermsAfterTheStoredRedactions) {
    std::vector<Message> list = messages(4);
    list[0].text = "the secret plan";
    list[1].text = "";
    // With an empty text, the terms have to be looked for in the recovered text.
    list[1].recoveredText = "secret recovered";
    // Contains the term but is not picked, so no redaction may be made for it.
    list[2].text = "a secret left out";
    list[3].text = "";
    // The blank term must be dropped: it would otherwise match the spaces between words. The
    // checks below expect one term to be counted and passed on.
    m_environment.redactionTerms = {"secret", " "};
    // Of the stored redactions only the first can survive: "unknown" names no message, and "id2"
    // is not among the exported ones.
    const ExportRequest request{
        .pickedMessageIDs = {"id0", "id1"},
        .redactions = {Redaction("guid:g0", {HalfOpenRange(0, 3)}, true, false),
                       Redaction("unknown", {HalfOpenRange(0, 1)}, true, false),
                       Redaction("id2", {HalfOpenRange(0, 1)}, true, false)},
    };

    (void)perform(request, merged(list));

    const std::vector<Redaction>& redactions = sent().redactions;
    ASSERT_EQ(redactions.size(), 3u);
    // Stored under the evidence ID "guid:g0", the redaction is passed on under the message's own
    // id.
    EXPECT_EQ(redactions[0].messageID, "id0");
    EXPECT_EQ(redactions[0].ranges(), std::vector<HalfOpenRange>{HalfOpenRange(0, 3)});
    EXPECT_TRUE(redactions[0].terms.empty());

    // In "the secret plan" the term starts at offset 4 and ends before offset 10. It becomes a
    // redaction of its own instead of being merged into the stored range 0 to 3.
    Redaction first("id0", {HalfOpenRange(4, 10)}, true, false);
    first.terms = {"secret"};
    first.textSHA256 = "21c18b3594874cf56af31a1031c7c1bee1ccd0f5c08e33667089cd0bf0efc9de";
    EXPECT_EQ(redactions[1], first);
    // In "secret recovered" the term covers offsets 0 to 6, counted in the recovered text.
    Redaction recovered("id1", {HalfOpenRange(0, 6)}, true, false);
    recovered.terms = {"secret"};
    recovered.textSHA256 = "7a971173d6cdd8b396be8a4486e9334092394a96a40c3ea0f955247953d1a546";
    EXPECT_EQ(redactions[2], recovered);
    EXPECT_EQ(sent().info.scope.redactionTermCount, 1);
    EXPECT_EQ(sent().info.terms.matcher.terms(), std::vector<std::string>{"secret"});
}

TEST_F(ExportOrchestrationTest, CountsAWidenedMessageOnceAndOnlyWhenExported) {
    // Ranges made for another text cannot be placed again: the whole text is hidden instead.
    const auto madeForAnotherText = [](std::string id) {
        Redaction redaction(std::move(id), {HalfOpenRange(0, 2)}, true, false);
        redaction.textSHA256 = std::string(64, '0');
        return redaction;
    };
    // The first two redactions name the same message, once by id and once by evidence ID; the
    // third belongs to a message that is not exported.
    const ExportRequest request{
        .pickedMessageIDs = {"id0"},
        .redactions = {madeForAnotherText("id0"), madeForAnotherText("guid:g0"), madeForAnotherText("id3")},
    };
    (void)perform(request, merged(messages(4)));
    ASSERT_EQ(sent().redactions.size(), 2u);
    // No ranges means the whole text is hidden. Keeping the old ranges could cover the wrong words
    // and leave the private ones readable.
    EXPECT_TRUE(sent().redactions[0].ranges().empty());
    // Counts messages, not redactions: two were widened, but both belong to "id0".
    EXPECT_EQ(sent().info.scope.redactionsWidened, 1);
}

TEST_F(ExportOrchestrationTest, ShowsTheLatestTwentyEarlierGroupEvents) {
    Conversation conversation;
    // Dates rise with the index and all lie before the first message, so "early24" is the latest
    // of the earlier events.
    for (int index = 0; index < 25; ++index) {
        conversation.earlierEvents.push_back(
            ConversationEvent{.id = "early" + std::to_string(index), .date = noon - 1000 + index});
    }
    conversation.events = {ConversationEvent{.id = "during", .date = noon + 30}};

    (void)perform(ExportRequest{}, merged(messages(3)), conversation);

    const std::vector<ConversationEvent>& events = sent().selection.conversation.events;
    // Of 25 earlier events the latest 20 are kept, "early5" to "early24", and "during" follows
    // them. The other five are only counted, as not shown.
    ASSERT_EQ(events.size(), 21u);
    EXPECT_EQ(events.front().id, "early5");
    EXPECT_EQ(events[19].id, "early24");
    EXPECT_EQ(events.back().id, "during");
    // The earlier events now stand in the main list, so they must be gone from here or they could
    // be shown twice.
    EXPECT_THAT(sent().selection.conversation.earlierEvents, IsEmpty());
    EXPECT_EQ(sent().info.scope.historyEventCount, 20);
    EXPECT_EQ(sent().info.scope.historyEventsNotShown, 5);

    // Every message and no earlier history: the events pass unchanged.
    conversation.earlierEvents.clear();
    (void)perform(ExportRequest{}, merged(messages(3)), conversation);
    EXPECT_EQ(sent().selection.conversation.events, conversation.events);
    EXPECT_EQ(sent().info.scope.historyEventCount, 0);
}

TEST_F(ExportOrchestrationTest, KeepsOnlyTheEventsAmongNeighbouringExportedMessages) {
    // Messages every minute; exported 1-3 and 6-8 of 0-9.
    const auto event = [](std::string id, Date offset) {
        return ConversationEvent{.id = std::move(id), .date = noon + offset};
    };
    Conversation conversation;
    // Exported are 60 to 180 and 360 to 480 seconds. An event at 150 lies between two exported
    // messages and stays; 210 and 270 fall in the gap and go. The one at 480 has the date of the
    // last exported message and stays, while 490 lies before "id9", which is left out, and goes.
    conversation.events = {event("beforeFirst", 30),
                           event("atSecond", 120),
                           event("betweenNeighbours", 150),
                           event("intoTheGap", 210),
                           event("inTheGap", 270),
                           event("atLast", 480),
                           event("afterLast", 490)};
    (void)perform(
        ExportRequest{.pickedMessageIDs = {"id2", "id7"}, .context = 1}, merged(messages(10)), conversation);
    std::vector<std::string> kept;
    for (const ConversationEvent& shown : sent().selection.conversation.events) kept.push_back(shown.id);
    EXPECT_THAT(kept, ElementsAre("beforeFirst", "atSecond", "betweenNeighbours", "atLast"));
    // This is "beforeFirst" at 30 seconds, the only kept event that is earlier than the first
    // exported message at 60.
    EXPECT_EQ(sent().info.scope.historyEventCount, 1);

    // After the last message of the range, an event stays.
    conversation.events = {event("afterFinal", 600)};
    (void)perform(ExportRequest{.pickedMessageIDs = {"id9"}}, merged(messages(10)), conversation);
    ASSERT_EQ(sent().selection.conversation.events.size(), 1u);
    EXPECT_EQ(sent().selection.conversation.events[0].id, "afterFinal");
}

// Within one exhibit a handle shows the name any source read gives it: a sender, a reaction's actor,
// an event's people and a call's party without a name take the one the conversation, another
// message or a reaction gives another written form of the handle; names given stay as they are.
TEST_F(ExportOrchestrationTest, NamesEachPersonAsAnySourceReadNamesThem) {
    std::vector<Message> list = messages(3);
    list[0].sender = {.handle = "+14155550123", .displayName = "Dana Whitfield"};
    // The same number as that of the first message, written differently. A comparison of the plain
    // strings would miss it.
    list[1].sender = {.handle = "+1 (415) 555-0123"};  // a phone's copy, without an address book
    list[1].reactionEvents = {
        ReactionEvent(ReactionEvent::Fields{.actorHandle = "+14155550124", .kind = 2000})};
    // The texts are made while the actor has no name yet. They have to be made again once the name
    // is filled in, or the exhibit would name the person in one place and show the bare number in
    // another.
    list[1].reactions = ReactionEvent::reactionTexts(list[1].reactionEvents);
    list[2].sender = {.handle = "+14155550125", .displayName = "Cy"};
    list[2].reactionEvents = {ReactionEvent(
        ReactionEvent::Fields{.actorHandle = "+14155550124", .actorName = "Bo Tran", .kind = 2001})};
    Conversation conversation;
    // The first participant has no name and has to take it from a message. The second is called
    // "Cyril" here and "Cy" in a message; both names were given, so neither may replace the other.
    conversation.participants = {{.handle = "+14155550123"},
                                 {.handle = "+14155550125", .displayName = "Cyril"}};
    conversation.events = {ConversationEvent{.id = "e",
                                             .date = noon + 30,
                                             .kind = ConversationEvent::Kind::renamed,
                                             .actor = Participant{.handle = "+14155550124"}}};
    const std::vector<Call> calls{
        Call{.id = "c", .date = noon + 90, .participant = {.handle = "+14155550123"}}};
    (void)perform({}, merged(list), conversation, calls);

    const ExportSelection& selection = sent().selection;
    EXPECT_EQ(selection.messages[1].sender.displayName, "Dana Whitfield");
    EXPECT_EQ(selection.messages[1].reactionEvents[0].actorName, "Bo Tran");
    EXPECT_EQ(selection.messages[1].reactions,
              ReactionEvent::reactionTexts(selection.messages[1].reactionEvents));
    // Makes sure the comparison above proves something: the texts really differ from those made
    // without the name.
    EXPECT_NE(selection.messages[1].reactions, list[1].reactions);
    EXPECT_EQ(selection.messages[2].sender.displayName, "Cy");  // its own name stays
    EXPECT_EQ(selection.conversation.participants[0].displayName, "Dana Whitfield");
    EXPECT_EQ(selection.conversation.participants[1].displayName, "Cyril");
    ASSERT_EQ(selection.conversation.events.size(), 1u);
    EXPECT_EQ(selection.conversation.events[0].actor->displayName, "Bo Tran");
    EXPECT_EQ(selection.calls[0].participant.displayName, "Dana Whitfield");
}

TEST_F(ExportOrchestrationTest, SummarisesTheWrittenBundle) {
    // Issue 71: the summary counts as the PDF does. A copied picture the PDF could not draw is
    // exported, and each message showing one attachment counts, as the PDF's lines do.
    m_bundle.result.attachments = {
        ExportedAttachment{.messageID = "m1", .attachmentID = "copied", .relativePath = "Attachments/a.jpg"},
        ExportedAttachment{.messageID = "m1", .attachmentID = "notCopied"},
        ExportedAttachment{
            .messageID = "m1", .attachmentID = "notEmbedded", .relativePath = "Attachments/b.jpg"},
        ExportedAttachment{
            .messageID = "m2", .attachmentID = "notEmbedded", .relativePath = "Attachments/c.jpg"},
        ExportedAttachment{.messageID = "m2", .attachmentID = "notCopied"},
    };
    // "notEmbedded" was copied to the folder although the PDF could not show it. It is listed here
    // to prove that this list does not decide what counts as missing.
    m_render.result.missingAttachmentIDs = {"notCopied", "notEmbedded"};

    const ExportSummary summary = perform(ExportRequest{}, merged(messages(2)));

    EXPECT_EQ(summary.folderURL, "/exports/EX-1");
    EXPECT_EQ(summary.pdfURL, "/exports/EX-1/EX-1.pdf");
    EXPECT_EQ(summary.workbookURL, "/exports/EX-1/EX-1.xlsx");
    EXPECT_EQ(summary.pageCount, 3);
    EXPECT_EQ(summary.messageCount, 2);
    // The three entries with a relative path. "notEmbedded" counts twice, once for each message
    // that shows it.
    EXPECT_EQ(summary.attachmentCount, 3);
    // The two entries without a relative path, one in each message.
    EXPECT_EQ(summary.missingAttachmentCount, 2);
    EXPECT_EQ(summary.batesRange, "ABC000001 to ABC000003");
    ASSERT_TRUE(m_render.url);
    EXPECT_EQ(m_render.url->path(), "/exports/EX-1/EX-1.pdf");
    // The render step's own progress is mapped to the stretch from 0.15 to 0.88 of the export, so
    // half of it reads 0.515. The values are compared exactly, which is why the expected ones are
    // written as sums.
    EXPECT_THAT(
        m_reports,
        ElementsAre(Pair(0.15 + 0.73 * 0.5, "Creating the PDF"), Pair(0.15 + 0.73, "Creating the PDF")));

    m_render.result.batesRange.reset();
    EXPECT_FALSE(perform(ExportRequest{}, merged(messages(2))).batesRange);
    m_bundle.renders = false;
    // The render result still says three pages, but the step did not run, so none may be reported.
    // The missing attachments are counted all the same, as they come from the bundle's result.
    const ExportSummary unrendered = perform(ExportRequest{}, merged(messages(2)));
    EXPECT_EQ(unrendered.pageCount, 0);
    EXPECT_FALSE(unrendered.batesRange);
    EXPECT_EQ(unrendered.missingAttachmentCount, 2);
}

TEST_F(ExportOrchestrationTest, TellsTheUserWhyWritingFailed) {
    const std::string prefix = "The export could not be finished. ";
    // Each failure is thrown inside the render step and travels out through the bundle step before
    // it is turned into the user's sentence.
    const std::tuple<std::string, std::function<void()>, std::string> cases[] = {
        {"full disk",
         [] { throw platform::FileError(platform::FileError::Kind::ioError, ENOSPC, "write failed"); },
         "There is not enough free space on the disk."},
        {"renderer",
         [] {
             throw ExhibitRenderError(ExhibitRenderError::Case::cannotCreatePDFContext,
                                      *FileURL::fromPath("/exports/EX-1/EX-1.pdf"));
         },
         "The PDF could not be created."},
        {"other",
         [] { throw std::runtime_error("boom"); },
         "Something went wrong while writing the files (boom)."},
    };
    for (const auto& [name, failure, reason] : cases) {
        SCOPED_TRACE(name);
        m_render.fail = failure;
        EXPECT_THAT([&] { (void)perform(ExportRequest{}, merged(messages(1))); },
                    ThrowsMessage<LibraryError>(StrEq(prefix + reason)));
    }
}

TEST_F(ExportOrchestrationTest, StaysCancelledWhateverAStepThrowsAfterACancel) {
    // Cancels through the request it was given and then fails with a different error, as a writer
    // stopped halfway might. The user must see a cancelled export, not a disk error.
    m_bundle.fail = [](const BundleRequest& request) {
        request.cancellation->cancel();
        throw platform::FileError(platform::FileError::Kind::ioError, EIO, "the writer broke");
    };
    EXPECT_THROW((void)perform(ExportRequest{}, merged(messages(1))), platform::Cancelled);

    m_bundle.fail = [](const BundleRequest&) { throw platform::Cancelled(); };
    // A new token that has not been cancelled, so this case rests on the thrown Cancelled alone.
    m_environment.cancellation = std::make_shared<workbook::ExportCancellation>();
    EXPECT_THROW((void)perform(ExportRequest{}, merged(messages(1))), platform::Cancelled);

    // Cancelled before anything is chosen: nothing is written.
    m_bundle.seen.reset();
    // The stored request was cleared first, since the exports above had filled it. Only then does
    // the last check show that the bundle step was not reached.
    m_environment.cancellation->cancel();
    EXPECT_THROW((void)perform(ExportRequest{}, merged(messages(1))), platform::Cancelled);
    EXPECT_FALSE(m_bundle.seen);
}

/// Exports through the real bundle exporter and renderer into a scratch folder.
class ExportOrchestrationWritingTest : public ::testing::Test {
protected:
    // Exports two messages, the second with a small text file attached, to the folder "out". The
    // attachment gives the exporter a file to copy besides the ones it creates.
    ExportSummary exportWithAttachment() {
        platform::writeFileAtomically(m_scratch / "notes.txt", std::string_view("some notes"));
        std::vector<Message> list = messages(2);
        Attachment notes;
        notes.id = "notes";
        notes.filename = "notes.txt";
        notes.localURL = FileURL::fromPath((m_scratch / "notes.txt").string());
        list[1].attachments = {notes};
        const ExportRequest request{
            .options = ExhibitOptions{.exhibitLabel = "EX-1", .timeZone = workbook::TimeZone("UTC")},
            .destinationFolder = m_scratch / "out"};
        return PellitonLibrary::performExport(request,
                                              Conversation{.title = "Family"},
                                              merged(list),
                                              {},
                                              {},
                                              noon + 86'400,
                                              ExportEnvironment{},
                                              {});
    }

    workbook::testing::ScratchFolder m_scratch;
};

/// Everything written to standard error while `work` runs.
std::string standardErrorDuring(const fs::path& capture, const std::function<void()>& work) {
    // Text still in the buffer belongs to the time before the capture, so it is sent to the old
    // target first.
    std::fflush(stderr);
    // Keeps the old target open for putting it back. The descriptor itself is swapped, not the
    // stream, so output of C libraries that write to descriptor 2 is caught as well.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    work();
    // Has to come before the descriptor is put back, or text still in the buffer would go to the
    // terminal and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return pelliton::testing::readText(capture);
}

/// The first `keep` bytes of the file, written over it.
void cutShort(const fs::path& file, std::size_t keep) {
    // The bytes are read before the file is opened for writing, as opening it with trunc empties
    // it.
    std::string bytes = pelliton::testing::readText(file);
    // The minimum keeps a file shorter than `keep` as it is; resize() alone would pad it with zero
    // bytes.
    bytes.resize(std::min(keep, bytes.size()));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(ExportOrchestrationWritingTest, KeepsThePictureLibrariesQuietAboutDamagedAttachments) {
    // libpng, libjpeg and Leptonica print their complaints to standard error unless told not to;
    // a damaged picture is a placeholder in the exhibit, never a message on the terminal.
    const fs::path png = exhibit_fixtures::writePNG(m_scratch / "cut.png");
    // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, so 70 bytes leave these
    // whole. The file is still known as a PNG and breaks only further on.
    cutShort(png, 70);
    const fs::path jpeg = exhibit_fixtures::writeRotatedJPEG(m_scratch / "cut.jpg");
    cutShort(jpeg, 900);
    std::vector<Message> list = messages(2);
    for (const fs::path& picture : {png, jpeg}) {
        Attachment attachment;
        attachment.id = picture.filename().string();
        attachment.filename = picture.filename().string();
        attachment.mimeType = picture.extension() == ".png" ? "image/png" : "image/jpeg";
        attachment.localURL = FileURL::fromPath(picture.string());
        list[1].attachments.push_back(attachment);
    }
    const ExportRequest request{
        .options = ExhibitOptions{.exhibitLabel = "EX-1", .timeZone = workbook::TimeZone("UTC")},
        .destinationFolder = m_scratch / "out"};
    ExportSummary summary;
    // Only the export runs inside the capture. The pictures were made before, so nothing printed
    // while making them can fail the check.
    const std::string written = standardErrorDuring(m_scratch / "stderr.txt", [&] {
        summary = PellitonLibrary::performExport(request,
                                                 Conversation{.title = "Family"},
                                                 merged(list),
                                                 {},
                                                 {},
                                                 noon + 86'400,
                                                 ExportEnvironment{},
                                                 {});
    });
    EXPECT_EQ(written, "");
    // Shows that the export was finished in spite of the damaged pictures, since silence alone
    // could also come from an early stop.
    EXPECT_EQ(summary.messageCount, 2);
}

TEST_F(ExportOrchestrationWritingTest, ReportsAFullDiskAndLeavesNoFolder) {
    // The table of calls is shared by the whole process. A copy is kept so that it can be put back
    // for the tests that follow.
    const detail::BundleFileCalls saved = detail::bundleFileCalls();
    // Fails the way write() does on a full disk: it returns -1 and leaves the reason in errno,
    // from which the user's sentence has to be found.
    detail::bundleFileCalls().write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_THAT([&] { (void)exportWithAttachment(); },
                ThrowsMessage<LibraryError>(
                    StrEq("The export could not be finished. There is not enough free space on the disk.")));
    // EXPECT_THAT does not leave the test when it fails, so this line is reached then too.
    detail::bundleFileCalls() = saved;
    // The folder the user chose must still exist, as is_empty() throws for a missing path, but
    // nothing of the unfinished bundle may remain in it.
    EXPECT_TRUE(fs::is_empty(m_scratch / "out"));
}
}  // namespace
}  // namespace pelliton
