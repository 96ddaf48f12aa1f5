#include "messages/bundle/ExportScope.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "messages/bundle/ExportSources.h"
#include "messages/bundle/PellitonVersion.h"
#include "messages/records/KeyedCoding.h"

namespace pelliton {
namespace {
TEST(ExportScopeTest, DescribesWhatTheExportCovers) {
    ExportScope scope;
    EXPECT_EQ(scope.scopeDescription(1), "Complete conversation as stored in the sources (1 message)");
    scope.requestedRange = DateRange{0, 10};
    EXPECT_EQ(scope.scopeDescription(0), "All messages in the selected date range (0 messages)");
    scope.sourceNotes = {"note"};
    EXPECT_EQ(scope.scopeDescription(12),
              "All messages in the selected date range that could be read (12 messages); see Source notes");
    scope.requestedRange.reset();
    EXPECT_EQ(scope.scopeDescription(2),
              "All messages that could be read from the sources (2 messages); see Source notes");
    scope.requestedRange = DateRange{0, 10};
    scope.excerpt = ExportScope::ExcerptInfo({"a", "b"}, 3, 7, 312);
    EXPECT_EQ(scope.scopeDescription(7),
              "Excerpt: 7 of 312 messages in the selected date range, with 3 messages of context; omitted "
              "messages are "
              "marked");
    scope.excerpt = ExportScope::ExcerptInfo({"a"}, 1, 3, 1);
    EXPECT_NE(scope.scopeDescription(3).find("with 1 message of context"), std::string::npos);
    scope.excerpt = ExportScope::ExcerptInfo({"a"}, -4, 1, 9);
    EXPECT_NE(scope.scopeDescription(1).find("with 0 messages of context"), std::string::npos);
    EXPECT_EQ(scope.excerpt->omitted(), 8);
}

TEST(ExportScopeTest, CountsPickedMessagesAtLeastOnce) {
    EXPECT_EQ(ExportScope::ExcerptInfo({"a", "b"}, 0, 2, 5).pickedTotal, 2);
    EXPECT_EQ(ExportScope::ExcerptInfo({"a", "b"}, 0, 2, 5, 1).pickedTotal, 2);
    EXPECT_EQ(ExportScope::ExcerptInfo({"a", "b"}, 0, 2, 5, 4).pickedTotal, 4);
    EXPECT_EQ(ExportScope::ExcerptInfo({}, 0, 9, 5).omitted(), 0);
    EXPECT_EQ(ExportScope::ExcerptInfo({}, 0, INT64_MIN, INT64_MAX).omitted(), INT64_MAX);
}

TEST(ExportScopeTest, SaysWhenCallsCouldNotBeRead) {
    ExportScope scope;
    EXPECT_EQ(scope.callsCountText(0), "0");
    scope.sourceNotes = {"Calls not available from this source: its call history could not be read"};
    EXPECT_EQ(scope.callsCountText(0), "Not available (the call history could not be read)");
    EXPECT_EQ(scope.callsCountText(3),
              "3 (the call history of some sources could not be read; see Source notes)");
    scope.sourceNotes = {"The CALL HISTORY could not be READ"};
    EXPECT_TRUE(scope.callsUnavailable());
    scope.sourceNotes = {"calls not available"};
    EXPECT_FALSE(scope.callsUnavailable());
}

TEST(ExportScopeTest, NotesTheGroupHistory) {
    ExportScope scope;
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
    scope.sourceNotes = {"Calls not available: the call history could not be read, so no calls are included",
                         "b",
                         "Calls not available from this source: its call history could not be read",
                         "b"};
    EXPECT_EQ(scope.sourceNoteLines(),
              (std::vector<std::string>{
                  "Calls not available from this source: its call history could not be read", "b"}));
}

Message own(std::string handle) {
    Message message;
    message.isFromMe = true;
    message.sender.handle = std::move(handle);
    return message;
}

TEST(ExportSourcesTest, FindsTheOwnersHandles) {
    const std::vector<SourceInfo> sources{SourceInfo{.ownerHandle = " Me "},
                                          SourceInfo{.ownerHandle = "  "},
                                          SourceInfo{.ownerHandle = "+44 7700 900123"}};
    const std::vector<Message> messages{own(""), own("07700 900123"), own("ann@example.com")};
    EXPECT_EQ(primaryOwnerHandle(sources, messages), "+44 7700 900123");
    EXPECT_EQ(primaryOwnerHandle({}, messages), "07700 900123");
    EXPECT_EQ(primaryOwnerHandle({}, {}), std::nullopt);
    EXPECT_EQ(ownerHandles(sources, messages),
              (std::vector<std::string>{"+447700900123", "ann@example.com"}));
}

TEST(ExportSourcesTest, ShowsHandlesCompactly) {
    const std::pair<std::string, std::string> cases[] = {
        {" +1 (555) 010-9999 ", "+15550109999"},
        {" Ann.Lee@Example.com ", "Ann.Lee@Example.com"},
        {"555-0100 ext 4", "555-0100 ext 4"},
        {"+", "+"},
        {"0\u00A0123\u2009456", "0123456"},
    };
    for (const auto& [handle, expected] : cases) EXPECT_EQ(displayHandle(handle), expected);
}

TEST(ExportSourcesTest, DescribesSources) {
    SourceInfo backup{.kind = SourceKind::iPhoneBackup, .path = "/backups/00008030-001A2B3C4f0c9a1e"};
    EXPECT_EQ(sourceDescription(backup, true), "iPhone backup (encrypted, ID …4f0c9a1e)");
    backup.path = "/backups/12345678";
    EXPECT_EQ(sourceDescription(backup, false), "iPhone backup (ID 12345678)");
    backup.path = "";
    EXPECT_EQ(sourceDescription(backup, false), "iPhone backup");
    EXPECT_EQ(sourceDescription(SourceInfo{.kind = SourceKind::macMessages}, false),
              "Messages on this computer");
    for (const std::string version : {"iOS 17.4", "17.4", " 17.4 "}) {
        backup.systemVersion = version;
        EXPECT_EQ(sourceSystemText(backup), "iOS 17.4");
    }
    backup.systemVersion = "   ";
    EXPECT_EQ(sourceSystemText(backup), std::nullopt);

    backup = SourceInfo{.kind = SourceKind::iPhoneBackup,
                        .path = "/b/abcdef0123456789",
                        .deviceName = "Ann's iPhone",
                        .systemVersion = "17.4",
                        .capturedAt = 731'685'907};
    const auto formatter = makeExportDateFormatter("yyyy-MM-dd HH:mm:ss zzz", TimeZone::utc());
    EXPECT_EQ(sourceSummaryLine(backup, false, RedactionTerms(std::vector<std::string>{"ann"}), formatter),
              "iPhone backup (ID …23456789), [Redacted]'s iPhone, iOS 17.4, backup 2024-03-09 14:05:07 UTC");
}

TEST(ExportSourcesTest, DescribesFingerprints) {
    const SourceFingerprint plain{.sourcePath = "/s", .fileName = "chat.db", .sha256 = "aa"};
    const SourceFingerprint decrypted{.sourcePath = "/b",
                                      .fileName = "sms.db",
                                      .sha256 = "bb",
                                      .isDecryptedCopy = true,
                                      .storedSHA256 = {},
                                      .storedPath = "sms.db"};
    SourceFingerprint elsewhere = decrypted;
    elsewhere.storedPath = "3d/3d0d7e";
    elsewhere.storedSHA256 = "cc";
    const std::vector<FingerprintRow> expected{
        {"chat.db", "aa", "/s"},
        {"sms.db (as stored, encrypted)", "Not recorded", "/b"},
        {"sms.db (decrypted by Pelliton)", "bb", "/b"},
        {"sms.db (as stored, encrypted; file 3d/3d0d7e)", "cc", "/b"},
        {"sms.db (decrypted by Pelliton)", "bb", "/b"},
    };
    EXPECT_EQ(fingerprintDescription({plain, decrypted, plain, elsewhere}), expected);
    EXPECT_EQ(decryptedCopyPaths({plain, decrypted}), std::set<std::string>{"/b"});
}

TEST(PellitonVersionTest, NamesTheSoftware) {
    const PellitonVersion version = PellitonVersion::current();
    EXPECT_EQ(version, (PellitonVersion{"development", "0"}));
    EXPECT_EQ(version.softwareDescription(), "Pelliton development (build 0), PellitonCore 1.0.0");
    EXPECT_EQ(version.description(), "Pelliton development (0)");
    EXPECT_EQ(KeyedCoding::write(writeValue(PellitonVersion{"1.2", "34"})),
              R"({"build":"34","version":"1.2"})");
    EXPECT_THROW((void)readValue(nlohmann::json::parse(R"({"version":"1.2"})"),
                                 static_cast<PellitonVersion*>(nullptr)),
                 DecodingError);
}
}  // namespace
}  // namespace pelliton
