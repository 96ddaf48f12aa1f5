/*
 * Checks the ways a participant is put into words, and how text becomes an enumeration value. The
 * full label serves owner and others differently, while shownName and shortLabel share one
 * fallback from name to handle and part only when neither shows anything: one says "Unknown", the
 * other returns nothing. Equality and hashing stay stricter than display, keeping apart records
 * that read the same.
 */
#include "messages/records/Participant.h"

#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "messages/records/CallDirection.h"
#include "messages/records/Service.h"
#include "messages/records/SourceKind.h"
#include "platform/Enum.h"
#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
TEST(ParticipantTest, LabelsTheOwnerWithTheTrimmedHandle) {
    // After trimming, an empty handle or exactly "Me" gives the bare label; anything else goes in
    // parentheses, so " +1 202 555 0123 " loses its outer spaces but keeps the inner ones.
    const std::tuple<std::string, std::string> cases[] = {
        {" +1 202 555 0123 ", "Me (+1 202 555 0123)"},
        {"Me", "Me"},
        {"", "Me"},
        {"  ", "Me"},
        {"\t\u00A0Me\u2009", "Me"},                       // tab, no-break and thin spaces are trimmed
        {"me", "Me (me)"},                                // case-sensitive
        {"ann@example.org\n", "Me (ann@example.org\n)"},  // line breaks are not trimmed
    };
    for (const auto& [handle, label] : cases) {
        SCOPED_TRACE(handle);
        // The owner's display name is never used.
        EXPECT_EQ((Participant{.handle = handle, .displayName = "Ann", .isMe = true}.label()), label);
    }
}

TEST(ParticipantTest, LabelsOthersWithNameAndHandle) {
    EXPECT_EQ((Participant{.handle = "h", .displayName = "Bob", .isMe = false}.label()), "Bob (h)");
    // The full label asks only whether a name is present, so an empty one still leads to " (h)".
    // shownName would skip it and give "h".
    EXPECT_EQ((Participant{.handle = "h", .displayName = "", .isMe = false}.label()), " (h)");
    EXPECT_EQ((Participant{.handle = " h ", .displayName = {}, .isMe = false}.label()), " h ");
}

TEST(ParticipantTest, GivesShortLabels) {
    EXPECT_EQ(Participant::shortLabel(std::nullopt), std::nullopt);
    EXPECT_EQ(Participant::shortLabel(Participant{}), std::nullopt);
    // The owner is named even with a blank handle, where anybody else would yield nothing.
    EXPECT_EQ(Participant::shortLabel(Participant{.handle = "", .displayName = {}, .isMe = true}), "Me");
    EXPECT_EQ(Participant::shortLabel(Participant{.handle = "h", .displayName = {}, .isMe = false}), "h");
}

// Issue 60: a blank handle ("", " ", U+200B) or name shows nothing, so the exhibit says "Unknown"
// (and a group event's sentence names nobody) rather than an empty name.
TEST(ParticipantTest, ShowsUnknownWhereANameWouldBeEmpty) {
    const std::tuple<Participant, std::string_view, std::optional<std::string>> cases[] = {
        {{.handle = ""}, "Unknown", std::nullopt},
        {{.handle = " "}, "Unknown", std::nullopt},
        {{.handle = "\u200B"}, "Unknown", std::nullopt},
        {{.handle = " ", .displayName = "\u2060"}, "Unknown", std::nullopt},
        // Issue 79: every default-ignorable character, and the blank Braille pattern, too.
        {{.handle = "\u3164\u034F\u2800"}, "Unknown", std::nullopt},
        {{.handle = "\u115F\uFFA0\u00AD"}, "Unknown", std::nullopt},
        {{.handle = "h", .displayName = "\u2800"}, "h", "h"},
        {{.handle = "\u3164Kim"}, "\u3164Kim", "\u3164Kim"},
        {{.handle = "h", .displayName = ""}, "h", "h"},
        {{.handle = "", .displayName = "Ann"}, "Ann", "Ann"},
        {{.handle = " h ", .displayName = {}}, " h ", " h "},
    };
    for (const auto& [participant, shown, shortLabel] : cases) {
        SCOPED_TRACE(participant.handle);
        EXPECT_EQ(participant.shownName(), shown);
        EXPECT_EQ(Participant::shortLabel(participant), shortLabel);
    }
}

TEST(ParticipantTest, TellsAnAbsentNameFromAnEmptyOne) {
    const Participant absent{.handle = "h", .displayName = {}, .isMe = false};
    const Participant empty{.handle = "h", .displayName = "", .isMe = false};
    // Both would be shown as "h", yet they must remain different values.
    EXPECT_NE(absent, empty);
    EXPECT_NE(std::hash<Participant>{}(absent), std::hash<Participant>{}(empty));
}

TEST(ParticipantTest, ReadsEnumerationsFromExactRawValues) {
    EXPECT_EQ(platform::fromRaw<Service>("SMS"), Service::sms);
    EXPECT_EQ(platform::fromRaw<Service>("RCS"), Service::rcs);
    EXPECT_EQ(platform::fromRaw<Service>("iMessage"), Service::iMessage);
    EXPECT_EQ(platform::fromRaw<Service>("unknown"), Service::unknown);
    // Unrecognized text gives no value at all. It does not turn into Service::unknown, which has
    // its own raw value, "unknown", in lower case.
    for (const std::string_view text : {"sms", "Unknown", "imessage", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::fromRaw<Service>(text), std::nullopt);
    }
    EXPECT_EQ(platform::fromRaw<SourceKind>("iPhoneBackup"), SourceKind::iPhoneBackup);
    EXPECT_EQ(platform::fromRaw<SourceKind>("MacMessages"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<CallDirection>("missed"), CallDirection::missed);
    EXPECT_EQ(platform::fromRaw<CallDirection>("Missed"), std::nullopt);
}
}  // namespace
}  // namespace pelliton
