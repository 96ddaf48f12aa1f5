/*
 * Pins the wording an export uses for where its messages came from: the owner's handles, the
 * source line and the file fingerprints. The tests build small values in memory and compare whole
 * strings, so a changed space or comma fails here. The summary line joins what the description and
 * system text give separately, then adds the device name and capture date, with redaction terms
 * applied.
 */
#include "messages/bundle/ExportSources.h"

#include <gtest/gtest.h>

namespace pelliton {
namespace {
Message own(std::string handle) {
    Message message;
    message.isFromMe = true;
    message.sender.handle = std::move(handle);
    return message;
}

TEST(ExportSourcesTest, FindsTheOwnersHandles) {
    // The handle " Me " and the blank one are passed over, so the third source gives the primary
    // handle, spaces kept. Without sources the own messages decide: "" is skipped and "07700
    // 900123" comes next.
    const std::vector<SourceInfo> sources{SourceInfo{.ownerHandle = " Me "},
                                          SourceInfo{.ownerHandle = "  "},
                                          SourceInfo{.ownerHandle = "+44 7700 900123"}};
    const std::vector<Message> messages{own(""), own("07700 900123"), own("ann@example.com")};
    EXPECT_EQ(primaryOwnerHandle(sources, messages), "+44 7700 900123");
    EXPECT_EQ(primaryOwnerHandle({}, messages), "07700 900123");
    EXPECT_EQ(primaryOwnerHandle({}, {}), std::nullopt);
    // "07700 900123" is absent from the result because it counts as the same number as +44 7700
    // 900123.
    EXPECT_EQ(ownerHandles(sources, messages),
              (std::vector<std::string>{"+447700900123", "ann@example.com"}));
}

TEST(ExportSourcesTest, ShowsHandlesCompactly) {
    // A phone number loses its spaces, brackets and hyphens, including no-break and thin spaces. A
    // handle with letters is just trimmed, and a lone "+" has no digits to compact, so it stays.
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
    // The ID comes from the last path component. A long one is cut to its last eight characters
    // after an ellipsis; one of exactly eight is shown whole, and an empty path drops the ID.
    SourceInfo backup{.kind = SourceKind::iPhoneBackup, .path = "/backups/00008030-001A2B3C4f0c9a1e"};
    EXPECT_EQ(sourceDescription(backup, true), "iPhone backup (encrypted, ID …4f0c9a1e)");
    backup.path = "/backups/12345678";
    EXPECT_EQ(sourceDescription(backup, false), "iPhone backup (ID 12345678)");
    backup.path = "";
    EXPECT_EQ(sourceDescription(backup, false), "iPhone backup");
    EXPECT_EQ(sourceDescription(SourceInfo{.kind = SourceKind::macMessages}, false),
              "Messages on this computer");
    // The "iOS " prefix is added when absent and not doubled when present.
    for (const std::string version : {"iOS 17.4", "17.4", " 17.4 "}) {
        backup.systemVersion = version;
        EXPECT_EQ(sourceSystemText(backup), "iOS 17.4");
    }
    backup.systemVersion = "   ";
    EXPECT_EQ(sourceSystemText(backup), std::nullopt);
    // This computer's database is read on the system it runs on, never a Mac's.
    for (const std::string version : {"6.18", "Linux 6.18"}) {
        EXPECT_EQ(sourceSystemText(SourceInfo{.kind = SourceKind::macMessages, .systemVersion = version}),
                  "Linux 6.18");
    }

    // capturedAt counts seconds from 2001-01-01 UTC: 731,685,907 is 8,468 days and 50,707 seconds,
    // which is 2024-03-09 14:05:07.
    backup = SourceInfo{.kind = SourceKind::iPhoneBackup,
                        .path = "/b/abcdef0123456789",
                        .deviceName = "Ann's iPhone",
                        .systemVersion = "17.4",
                        .capturedAt = 731'685'907};
    const auto formatter = makeExportDateFormatter("yyyy-MM-dd HH:mm:ss zzz", workbook::TimeZone::utc());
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
    // A stored path that differs from the file name is added to the label, while an equal one is
    // left out.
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
    // The repeated plain fingerprint gives one row, yet the "bb" row appears twice: duplicates are
    // dropped by whole fingerprint, not by finished row.
    EXPECT_EQ(fingerprintDescription({plain, decrypted, plain, elsewhere}), expected);
    EXPECT_EQ(decryptedCopyPaths({plain, decrypted}), std::set<std::string>{"/b"});
}
}  // namespace
}  // namespace pelliton
