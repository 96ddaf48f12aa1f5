/*
 * Checks the plain-text appendix that lists an export's messages and events. The first tests take
 * the small steps alone: cleaning line breaks and controls, indenting, and the marker for omitted
 * messages. The later ones write a whole appendix through one helper with fixed options, then look
 * for exact passages, so order, spacing and blank lines all count. Redaction reaches the output in
 * two ways: by terms and by redactions keyed on message ID.
 */
#include "messages/bundle/TextAppendix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/messages/support/ExportTesting.h"

namespace pelliton {
namespace {
using ::testing::HasSubstr;
using ::testing::Not;

using pelliton::testing::noon;

Message message(std::string id, Date date, std::string text) {
    Message result;
    result.id = std::move(id);
    result.date = date;
    result.text = std::move(text);
    result.service = Service::iMessage;
    result.sender = Participant{.handle = "+15550001", .displayName = "Ann Smith"};
    return result;
}

// Fixes the zone, the label and the writing time, an hour after noon, so the output does not
// depend on the machine or the clock.
std::string written(const ExportSelection& selection, const ExportDocumentInfo& info = {},
                    const std::map<std::string, Redaction>& redactions = {},
                    const std::map<std::string, std::int64_t>& pages = {},
                    const std::map<std::string, std::string>& bates = {}) {
    ExhibitOptions options;
    options.timeZone = workbook::TimeZone("UTC");
    options.exhibitLabel = "EX-1";
    return TextAppendix::write(selection, options, redactions, pages, bates, info, noon + 3600);
}

TEST(TextAppendixTest, CleansLineBreaksAndControls) {
    // A CR LF pair is one break, so "\r\r\n" gives two. The explicit length 8 is needed because a
    // plain literal would end at the NUL. Tabs stay, while other control characters vanish.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb\rc\u2028d", "a\nb\nc\nd"},
        {"a\u0085b\u2029c", "a\nb\nc"},
        {"tab\tkept", "tab\tkept"},
        {std::string("nul\0esc\x1b", 8) + "del\x7f" + "c1\u0090", "nulescdelc1"},
        {"\r\r\n", "\n\n"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(TextAppendix::clean(input), expected);
    }
    // For a single line the tab becomes a space as well, and CR LF becomes one space, not two.
    EXPECT_EQ(TextAppendix::singleLine("a\tb\r\nc"), "a b c");
}

TEST(TextAppendixTest, IndentsEveryLineKeepingEmptyOnes) {
    EXPECT_EQ(TextAppendix::indented("a\r\nb\rc\u2028d"), "  a\n  b\n  c\n  d\n");
    // Text after the last break counts as a line even when empty, so a trailing break adds a line
    // of two spaces. Empty input gives one such line for the same reason.
    EXPECT_EQ(TextAppendix::indented("ends\n"), "  ends\n  \n");
    EXPECT_EQ(TextAppendix::indented(""), "  \n");
}

TEST(TextAppendixTest, CountsOmittedMessages) {
    EXPECT_EQ(TextAppendix::omittedMarker(1), "\n[... 1 message omitted from this excerpt ...]\n");
    EXPECT_EQ(TextAppendix::omittedMarker(3), "\n[... 3 messages omitted from this excerpt ...]\n");
}

TEST(TextAppendixTest, WritesEntriesInReadingOrder) {
    ExportSelection selection;
    selection.conversation.title = "Family";
    Message first = message("m1", noon, "hello");
    Message second = message("m2", noon + 60, "");
    // An undecodable body is replaced by a notice, and the recovered text is not shown in its
    // place.
    second.bodyUndecodable = true;
    second.recoveredText = "recovered";
    selection.messages = {first, second};
    // This event has the same time as the first message and is listed after it.
    ConversationEvent sameInstant{.id = "e1", .date = noon, .kind = ConversationEvent::Kind::photoChanged};
    ConversationEvent after{.id = "e2", .date = noon + 600, .kind = ConversationEvent::Kind::photoChanged};
    selection.conversation.events = {sameInstant, after};
    ExportDocumentInfo info;
    info.scope.excerpt = ExportScope::ExcerptInfo({"m2"}, 1, 2, 5);
    // The key names the message before which others were left out, and "#end" stands for those
    // after the last entry. The count 0 writes no marker.
    info.omittedBefore = {{"m2", 1}, {"#end", 2}, {"m1", 0}};

    // Page numbers are looked up by message and event ID alike. An entry without a number just
    // leaves that part out of its heading.
    const std::string text = written(selection, info, {}, {{"m1", 4}, {"e2", 5}}, {{"m1", "ABC000012"}});

    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(text.rfind("Messages as text: EX-1: Family\n", 0), 0u);
    EXPECT_THAT(
        text,
        HasSubstr("\n[2024-03-02 12:00:00 UTC] Ann Smith (+15550001), iMessage, PDF page 4, ABC000012\n"
                  "  hello\n"
                  "\n[... 1 message omitted from this excerpt ...]\n"
                  "\n[2024-03-02 12:00:00 UTC] Group event: The group photo was changed\n"
                  "\n[2024-03-02 12:01:00 UTC] Ann Smith (+15550001), iMessage, Selected\n"
                  "  [Message text could not be decoded from the source database]\n"
                  "\n[2024-03-02 12:10:00 UTC] Group event: The group photo was changed, PDF page 5\n"
                  "\n[... 2 messages omitted from this excerpt ...]\n"));
    EXPECT_EQ(text.substr(text.size() - 1), "\n");
    EXPECT_THAT(text, Not(HasSubstr("\r")));
    // These three bytes are the UTF-8 byte order mark.
    EXPECT_THAT(text, Not(HasSubstr("\xEF\xBB\xBF")));
}

// Issue 60: a blank handle gave a sender with no name.
TEST(TextAppendixTest, NamesASenderWithABlankHandleUnknown) {
    ExportSelection selection;
    // An empty handle, a space and a zero-width space all leave nothing visible, so each has to
    // give "Unknown".
    for (const std::string handle : {"", " ", "\u200B"}) {
        Message blank = message("m" + std::to_string(selection.messages.size()), noon, "hello");
        blank.sender = Participant{.handle = handle};
        selection.messages.push_back(blank);
    }
    const std::string text = written(selection);
    const std::string entry = "[2024-03-02 12:00:00 UTC] Unknown, iMessage\n  hello\n";
    std::size_t count = 0;
    // Each search starts one place after the last hit, so all three entries are counted and not
    // just the first.
    for (auto at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) ++count;
    EXPECT_EQ(count, 3u) << text;
}

TEST(TextAppendixTest, HidesRedactedTextInBodyVersionsAndTerms) {
    ExportSelection selection;
    selection.conversation.title = "secret plans";
    // This message has no redaction of its own, so the term does not touch its body, but it does
    // hide the word in its earlier version.
    Message edited = message("m1", noon, "the secret code");
    edited.isEdited = true;
    edited.previousVersions = {MessageVersion{.text = "old secret"}};
    Message whole = message("m2", noon + 1, "all hidden");
    whole.isUnsent = true;
    whole.previousVersions = {MessageVersion{.date = noon, .text = "was here"}};
    Attachment attachment;
    attachment.id = "a1";
    attachment.filename = "secret.jpg";
    whole.attachments = {attachment};
    selection.messages = {edited, whole};
    ExportDocumentInfo info;
    info.terms = RedactionTerms({"secret"});
    // Empty ranges hide the whole body of m2. Its earlier version is hidden too, although "was
    // here" contains no term.
    const std::map<std::string, Redaction> redactions{{"m2", Redaction("m2", {}, true, true)}};

    const std::string text = written(selection, info, redactions);

    // Term matches in message bodies arrive as per-message redactions from the library.
    EXPECT_THAT(text, HasSubstr("  the secret code\n"));
    EXPECT_THAT(text, HasSubstr("Messages as text: EX-1: [Redacted] plans\n"));
    EXPECT_THAT(text, HasSubstr("  (Edited at (time not recorded); the latest version is shown)\n"));
    EXPECT_THAT(text, HasSubstr("  Earlier version (time not recorded): old [Redacted]\n"));
    // The attachment name is replaced completely; the term alone would have left ".jpg" visible.
    EXPECT_THAT(
        text,
        HasSubstr("  (Unsent by the sender at (time not recorded); the text below is still stored in "
                  "the source)\n  [Redacted]\n  Earlier version (2024-03-02 12:00:00 UTC): [Redacted]\n"
                  "  Attachments: [Redacted]\n"));
}
}  // namespace
}  // namespace pelliton
