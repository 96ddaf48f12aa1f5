/*
 * Checks how attachment paths are mapped to a domain and relative path, how a file's ID is derived
 * from the two, and how index entries compare. Mapping either gives a path in MediaDomain or
 * nothing at all, and the ID is a hash that depends on domain and path alone.
 */
#include "messages/backup/BackupPath.h"

#include <gtest/gtest.h>

#include "messages/backup/BackupFileEntry.h"

namespace pelliton {
namespace {
TEST(BackupPathTest, MapsAttachmentPathsIntoTheMediaDomain) {
    // Outer whitespace goes first, then a known prefix, then leading slashes. A ".." part is
    // refused wherever it stands, even in "a/..", while "." is kept as it is. Input with nothing
    // left after trimming has no mapping.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"~/Library/SMS/Attachments/ab/12/IMG_0001.jpeg", "Library/SMS/Attachments/ab/12/IMG_0001.jpeg"},
        {"/private/var/mobile/Library/SMS/Attachments/x.png", "Library/SMS/Attachments/x.png"},
        {"/var/mobile/Library/SMS/Attachments/x.png", "Library/SMS/Attachments/x.png"},
        {"  ///Library/SMS/x \n", "Library/SMS/x"},
        {"~//private/var/mobile/a", "private/var/mobile/a"},  // only the first prefix goes
        {"Library/./a", "Library/./a"},
        {"Library/SMS/../../Documents/x", std::nullopt},
        {"..", std::nullopt},
        {"a/..", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"~/", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        const auto mapped = BackupPath::fromAttachmentPath(path);
        // Stops the test on a mismatch, so that mapped holds a value whenever expected does and
        // can be dereferenced below.
        ASSERT_EQ(mapped.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(mapped->domain, "MediaDomain");
            EXPECT_EQ(mapped->relativePath, *expected);
        }
    }
}

TEST(BackupPathTest, NamesFilesByTheSHA1OfDomainAndPath) {
    // printf 'HomeDomain-Library/SMS/sms.db' | sha1sum
    EXPECT_EQ(BackupPath::smsDatabase.fileID(), "3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    // The readable form joins the parts with a slash but the hashed text uses a hyphen, so text()
    // cannot serve as input for the ID.
    EXPECT_EQ(BackupPath::smsDatabase.text(), "HomeDomain/Library/SMS/sms.db");
    EXPECT_EQ(BackupPath::addressBook.relativePath, "Library/AddressBook/AddressBook.sqlitedb");
}

TEST(BackupPathTest, TellsAnAbsentSizeFromZero) {
    // The size is left out here and stays an empty optional, which must not compare equal to a
    // known size of 0.
    const BackupFileEntry absent{.fileID = "a", .domain = "HomeDomain", .relativePath = "x", .flags = 1};
    BackupFileEntry zero = absent;
    zero.size = 0;
    EXPECT_NE(absent, zero);
    EXPECT_TRUE(absent.isFile());
    EXPECT_FALSE(absent.isDirectory());
    EXPECT_EQ(absent.path(), (BackupPath{"HomeDomain", "x"}));
}
}  // namespace
}  // namespace pelliton
