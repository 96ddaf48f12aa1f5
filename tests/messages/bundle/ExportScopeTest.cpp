/*
 * Checks the sentences that tell a reader what an export covers and what is missing from it.
 * `ExportScope` builds them from its range, excerpt, history counts and source notes, so the tests
 * change one field at a time on a shared object and the order of the steps matters.
 */
#include "messages/bundle/ExportScope.h"

#include <gtest/gtest.h>

#include "messages/bundle/ExportSources.h"

namespace pelliton {
namespace {
TEST(ExportScopeTest, DescribesWhatTheExportCovers) {
    ExportScope scope;
    EXPECT_EQ(scope.scopeDescription(1), "Complete conversation as stored in the sources (1 message)");
    // Setting a range replaces "Complete conversation" with a narrower claim. Any source note then
    // adds "that could be read", so that the text does not promise more than was found.
    scope.requestedRange = DateRange{0, 10};
    EXPECT_EQ(scope.scopeDescription(0), "All messages in the selected date range (0 messages)");
    scope.sourceNotes = {"note"};
    EXPECT_EQ(scope.scopeDescription(12),
              "All messages in the selected date range that could be read (12 messages); see Source notes");
    scope.requestedRange.reset();
    EXPECT_EQ(scope.scopeDescription(2),
              "All messages that could be read from the sources (2 messages); see Source notes");
    scope.requestedRange = DateRange{0, 10};
    // The arguments are the picked ids, the messages of context around them, the messages included
    // and the total: 7 of 312, with 3 of context.
    scope.excerpt = ExportScope::ExcerptInfo({"a", "b"}, 3, 7, 312);
    // An excerpt's count is of the messages read too: with a source note it says so.
    EXPECT_EQ(scope.scopeDescription(7),
              "Excerpt: 7 of 312 messages in the selected date range that could be read, with 3 messages of "
              "context; omitted messages are marked; see Source notes");
    scope.requestedRange.reset();
    EXPECT_EQ(
        scope.scopeDescription(7),
        "Excerpt: 7 of 312 messages in the conversation that could be read, with 3 messages of context; "
        "omitted messages are marked; see Source notes");
    scope.sourceNotes.clear();
    EXPECT_EQ(
        scope.scopeDescription(7),
        "Excerpt: 7 of 312 messages in the conversation, with 3 messages of context; omitted messages are "
        "marked");
    scope.requestedRange = DateRange{0, 10};
    EXPECT_EQ(scope.scopeDescription(7),
              "Excerpt: 7 of 312 messages in the selected date range, with 3 messages of context; omitted "
              "messages are marked");
    scope.excerpt = ExportScope::ExcerptInfo({"a"}, 1, 3, 1);
    EXPECT_NE(scope.scopeDescription(3).find("with 1 message of context"), std::string::npos);
    // A negative context is shown as 0. The omitted count is the total less those included, 9 - 1
    // = 8.
    scope.excerpt = ExportScope::ExcerptInfo({"a"}, -4, 1, 9);
    EXPECT_NE(scope.scopeDescription(1).find("with 0 messages of context"), std::string::npos);
    EXPECT_EQ(scope.excerpt->omitted(), 8);
}

TEST(ExportScopeTest, CountsPickedMessagesAtLeastOnce) {
    // The picked total is at least the number of ids: 2 by default, still 2 when 1 is passed, and
    // 4 when 4 is passed.
    EXPECT_EQ(ExportScope::ExcerptInfo({"a", "b"}, 0, 2, 5).pickedTotal, 2);
    EXPECT_EQ(ExportScope::ExcerptInfo({"a", "b"}, 0, 2, 5, 1).pickedTotal, 2);
    EXPECT_EQ(ExportScope::ExcerptInfo({"a", "b"}, 0, 2, 5, 4).pickedTotal, 4);
    // More included than the total, 9 of 5, gives 0 and not -4.
    EXPECT_EQ(ExportScope::ExcerptInfo({}, 0, 9, 5).omitted(), 0);
    // The plain subtraction would overflow a signed 64-bit integer, which is undefined behaviour,
    // so the result has to stop at the maximum.
    EXPECT_EQ(ExportScope::ExcerptInfo({}, 0, INT64_MIN, INT64_MAX).omitted(), INT64_MAX);
}

TEST(ExportScopeTest, SaysWhenCallsCouldNotBeRead) {
    ExportScope scope;
    EXPECT_EQ(scope.callsCountText(0), "0");
    // The state of the calls is read from the wording of the notes, so changing that wording
    // changes the result. A count of 0 is then replaced by "Not available", since 0 would claim
    // that there were no calls, while a count of 3 stays and gets a remark.
    scope.sourceNotes = {"Calls not available from this source: its call history could not be read"};
    EXPECT_EQ(scope.callsCountText(0), "Not available (the call history could not be read)");
    EXPECT_EQ(scope.callsCountText(3),
              "3 (the call history of some sources could not be read; see Source notes)");
    // Case does not matter, but the note must speak of call history that could not be read; "calls
    // not available" alone is not enough.
    scope.sourceNotes = {"The CALL HISTORY could not be READ"};
    EXPECT_TRUE(scope.callsUnavailable());
    scope.sourceNotes = {"calls not available"};
    EXPECT_FALSE(scope.callsUnavailable());
}

TEST(ExportScopeTest, NotesTheGroupHistory) {
    ExportScope scope;
    // One shown and four not shown test the singular and the plural in one sentence. When nothing
    // is left out, the second clause disappears.
    scope.historyEventCount = 1;
    scope.historyEventsNotShown = 4;
    EXPECT_EQ(
        scope.groupHistoryNote(),
        "Group history before this excerpt (1 group event dated before the first exported message; 4 earlier "
        "group events not shown)");
    scope.historyEventCount = 2;
    scope.historyEventsNotShown = 0;
    EXPECT_EQ(scope.groupHistoryNote(),
              "Group history before this excerpt (2 group events dated before the first exported message)");
}

TEST(ExportScopeTest, NormalisesSourceNotes) {
    ExportScope scope;
    // The long note about calls is reduced to the standard wording first, and only then are
    // repeats removed. Four notes thus become two, in the order of their first appearance.
    scope.sourceNotes = {"Calls not available: the call history could not be read, so no calls are included",
                         "b",
                         "Calls not available from this source: its call history could not be read",
                         "b"};
    EXPECT_EQ(scope.sourceNoteLines(),
              (std::vector<std::string>{
                  "Calls not available from this source: its call history could not be read", "b"}));
}

}  // namespace
}  // namespace pelliton
