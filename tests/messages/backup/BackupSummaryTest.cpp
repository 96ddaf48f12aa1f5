/*
 * Checks how a backup summary is turned into the description of a message source, how it is
 * written to JSON and read back, and how it is compared and hashed. The tests start from one
 * sample whose text fields are padded with spaces, which shows where text is trimmed and where it
 * passes through unchanged.
 */
#include "messages/backup/BackupSummary.h"

#include <gtest/gtest.h>

#include "messages/records/DecodingError.h"
#include "messages/records/KeyedCoding.h"

namespace pelliton {
namespace {
// Each call builds a new object, so a test can change its copy freely. The product type is left
// unset, and the JSON test relies on that.
BackupSummary sample() {
    return BackupSummary{.id = "abc",
                         .url = *FileURL::fromPath("/backups/abc"),
                         .deviceName = " Ann's iPhone ",
                         .productVersion = " iOS 17.4 ",
                         .lastBackupDate = 700000000.0,
                         .isEncrypted = true,
                         .phoneNumber = " +1 555 0100 "};
}

TEST(BackupSummaryTest, DescribesTheBackupAsAMessageSource) {
    const SourceInfo info = sample().sourceInfo();
    EXPECT_EQ(info.kind, SourceKind::iPhoneBackup);
    EXPECT_EQ(info.label, "iPhone backup (encrypted)");
    EXPECT_EQ(info.path, "/backups/abc");
    EXPECT_EQ(info.deviceName, " Ann's iPhone ");
    // Only the version is cleaned up: " iOS 17.4 " loses its outer spaces and then "iOS ". Device
    // name and phone number keep theirs.
    EXPECT_EQ(info.systemVersion, "17.4");
    EXPECT_EQ(info.capturedAt, 700000000.0);
    EXPECT_EQ(info.ownerHandle, " +1 555 0100 ");

    BackupSummary plain = sample();
    plain.isEncrypted = false;
    // A missing version stays missing and an empty one stays empty; the two must not be merged.
    plain.productVersion.reset();
    EXPECT_EQ(plain.sourceInfo().label, "iPhone backup");
    EXPECT_EQ(plain.sourceInfo().systemVersion, std::nullopt);
    plain.productVersion = "";
    EXPECT_EQ(plain.sourceInfo().systemVersion, "");
}

TEST(BackupSummaryTest, StripsOneSystemPrefix) {
    // The outer trim runs before the prefix is looked for, and only once. "iOS  17.4" therefore
    // loses the four characters "iOS " and keeps its second space.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {" iOS 17.4 ", "17.4"},
        {"iPadOS 17.0", "17.0"},
        {"macOS 14.1", "14.1"},
        {"17.1", "17.1"},
        {"ios 17.4", "ios 17.4"},    // case-sensitive
        {"iOS", "iOS"},              // the prefix ends in a space
        {"iOS  17.4", " 17.4"},      // no second trim
        {"\tiOS 17.4\n", "17.4\n"},  // line breaks stay
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(stripSystemPrefix(text), expected);
    }
}

TEST(BackupSummaryTest, CodesOptionalFieldsOnlyWhenPresent) {
    const BackupSummary summary = sample();
    const nlohmann::json json = KeyedCoding::encode(summary);
    EXPECT_FALSE(json.contains("productType"));
    EXPECT_EQ(json.at("url"), "file:///backups/abc");
    EXPECT_EQ(KeyedCoding::decode<BackupSummary>(json), summary);

    // The unknown key "other" must be ignored, and optional fields may be absent without an error.
    nlohmann::json minimal = {{"id", "x"}, {"url", "file:///x"}, {"isEncrypted", false}, {"other", 1}};
    EXPECT_EQ(KeyedCoding::decode<BackupSummary>(minimal).deviceName, std::nullopt);
    for (const char* key : {"id", "url", "isEncrypted"}) {
        SCOPED_TRACE(key);
        // Erasing from a copy leaves exactly one required key missing in each pass.
        nlohmann::json missing = minimal;
        missing.erase(key);
        EXPECT_THROW((void)KeyedCoding::decode<BackupSummary>(missing), DecodingError);
    }
    // A string is not converted to a boolean, even when its text reads "true".
    minimal["isEncrypted"] = "true";
    EXPECT_THROW((void)KeyedCoding::decode<BackupSummary>(minimal), DecodingError);
}

TEST(BackupSummaryTest, ComparesEveryField) {
    BackupSummary other = sample();
    // Differs from the sample only by the outer spaces, so equality has to compare the stored text
    // and not a trimmed form.
    other.phoneNumber = "+1 555 0100";
    EXPECT_NE(other, sample());
    EXPECT_EQ(sample(), sample());
    // The two samples hold separate strings, so this passes only if the hash is built from
    // contents and not from addresses.
    EXPECT_EQ(std::hash<BackupSummary>{}(sample()), std::hash<BackupSummary>{}(sample()));
}
}  // namespace
}  // namespace pelliton
