/*
 * Checks how library sources compare and hash, and how the standard locations are built from HOME.
 * The last test changes HOME for the whole process, so it saves the variable first and puts it
 * back at the end.
 */
#include "messages/library/SourceEntry.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "messages/library/LibraryLocations.h"

using namespace pelliton;

TEST(SourceEntryTest, KindsDifferByCaseFolderAndEncryption) {
    using Kind = SourceEntry::Kind;
    EXPECT_EQ(Kind::iPhoneBackup("/b", true), Kind::iPhoneBackup("/b", true));
    EXPECT_NE(Kind::iPhoneBackup("/b", true), Kind::iPhoneBackup("/b", false));
    EXPECT_NE(Kind::macMessages("/b"), Kind::iPhoneBackup("/b", false));
    // Only equal kinds are required to share a hash; unequal ones may collide, so that is not
    // tested.
    EXPECT_EQ(std::hash<Kind>{}(Kind::iPhoneBackup("/b", true)),
              std::hash<Kind>{}(Kind::iPhoneBackup("/b", true)));
}

TEST(SourceEntryTest, ComparesEveryFieldWarningsInOrder) {
    SourceEntry entry{.id = "mac", .title = "t", .warnings = {"a", "b"}};
    SourceEntry swapped = entry;
    swapped.warnings = {"b", "a"};
    EXPECT_NE(entry, swapped);
    EXPECT_FALSE(entry.isUnreadable());
    entry.unreadableReason = "";
    EXPECT_TRUE(entry.isUnreadable());
    SourceEntry copy = entry;
    EXPECT_EQ(copy, entry);
    EXPECT_EQ(std::hash<SourceEntry>{}(copy), std::hash<SourceEntry>{}(entry));
}

TEST(LibraryLocationsTest, StandardLocationsLieUnderTheHomeFolder) {
    const char* old = std::getenv("HOME");
    // The text is copied because setenv may invalidate the pointer getenv returned. Afterwards old
    // serves only to tell whether HOME was set.
    const std::string previous = old ? old : "";
    ::setenv("HOME", "/home/tester", 1);
    const auto locations = LibraryLocations::standard();
    EXPECT_EQ(locations.homeDirectory, "/home/tester");
    EXPECT_EQ(locations.backupRoot, "/home/tester/Library/Application Support/MobileSync/Backup");
    EXPECT_TRUE(locations.extraBackupFolders.empty());
    ::setenv("HOME", "relative", 1);  // not a home folder: the password database answers
    EXPECT_TRUE(LibraryLocations::standard().homeDirectory.is_absolute());
    // An unset HOME is removed again, since an empty value would not be the same state.
    if (old) {
        ::setenv("HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}
