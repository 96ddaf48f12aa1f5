/*
 * Creates small backup folders on disk and checks what BackupLocator lists, summarises or refuses.
 * backup() writes the property lists below root(), the folder that is scanned; a scan sorts
 * entries into readable backups and damaged ones with a reason, and leaves out the rest. Tests of
 * refused access change the modes and scan in a child process as the user nobody, which hands the
 * outcome back as text. The free functions that judge dates, classify file errors and find files
 * without following links are tested directly.
 */
#include "messages/backup/BackupLocator.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "messages/backup/BackupLocatorError.h"
#include "platform/Files.h"
#include "tests/messages/database/DatabaseFixtures.h"

namespace pelliton {
namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;
using testing::PrivateFolderTest;
using ::testing::ThrowsMessage;
using testing::writeFile;

/// An XML property list whose root dictionary holds `entries` (already written as XML).
std::string plist(std::string_view entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
           std::string(entries) + "</dict></plist>\n";
}

std::string dated(std::string_view date) {
    return "<key>Last Backup Date</key><date>" + std::string(date) + "</date>";
}

class BackupLocatorTest : public PrivateFolderTest {
protected:
    // An absent optional leaves that file out, and the manifest is written unless nullopt is
    // passed for it. create_directories makes the root as well, and the folder is returned so that
    // a test can add files to it.
    fs::path backup(std::string_view name, std::optional<std::string> info,
                    std::optional<std::string> manifest = plist("<key>IsEncrypted</key><false/>")) {
        const fs::path folder = root() / name;
        fs::create_directories(folder);
        if (info) writeFile(folder / "Info.plist", *info);
        if (manifest) writeFile(folder / "Manifest.plist", *manifest);
        return folder;
    }
    fs::path root() const { return folder() / "Backup"; }
};

TEST_F(BackupLocatorTest, ScansDatedBackupsFirstAndDamagedFoldersById) {
    backup("older", plist(dated("2023-01-01T00:00:00Z") + "<key>Device Name</key><string>Old</string>"));
    backup("newer", plist(dated("2024-05-01T00:00:00Z")));
    backup("b-undated", plist("<key>Device Name</key><string>None</string>"));
    backup("a-undated", plist(""));
    // No property list, but a file known from backups: the folder counts as a damaged backup. The
    // folder with just notes.txt has none of these files and is not mentioned at all.
    writeFile(backup("only-db", std::nullopt, std::nullopt) / "Manifest.db", "");
    writeFile(backup("only-status", std::nullopt, std::nullopt) / "Status.plist", plist(""));
    // Its date is the newest, so it would come first if hidden folders were listed.
    backup(".hidden", plist(dated("2025-01-01T00:00:00Z")));
    writeFile(root() / "plain-file", plist(""));
    writeFile(backup("unrelated", std::nullopt, std::nullopt) / "notes.txt", "x");
    // The target is a valid property list, so the refusal comes from the link alone. backup()
    // makes the folder while the arguments are evaluated, before the link is created.
    fs::create_symlink(root() / "newer" / "Info.plist", backup("info-link", std::nullopt) / "Info.plist");
    backup("manifest-array", std::nullopt, "<plist version=\"1.0\"><array/></plist>");
    fs::create_directory_symlink(root() / "newer", root() / "linked-backup");

    const BackupScan scan = BackupLocator(root()).scan();
    std::vector<std::string> ids;
    for (const auto& summary : scan.backups) ids.push_back(summary.id);
    // Dated backups come newest first, then undated ones by ID; the folders were created in
    // another order.
    EXPECT_THAT(ids, ElementsAre("newer", "older", "a-undated", "b-undated"));
    EXPECT_EQ(scan.backups[1].deviceName, "Old");
    EXPECT_EQ(scan.backups[1].url, *FileURL::fromPath((root() / "older").string()));

    std::vector<std::pair<std::string, std::string>> damaged;
    for (const auto& entry : scan.damaged) damaged.emplace_back(entry.id, entry.reason);
    const std::string incomplete = "Info.plist and Manifest.plist are missing; the backup may be incomplete";
    EXPECT_THAT(
        damaged,
        ElementsAre(std::pair<std::string, std::string>{"info-link", "Info.plist is not a regular file"},
                    std::pair<std::string, std::string>{"manifest-array", "Manifest.plist is damaged"},
                    std::pair<std::string, std::string>{"only-db", incomplete},
                    std::pair<std::string, std::string>{"only-status", incomplete}));
    EXPECT_EQ(BackupLocator(root()).backups().size(), 4u);
}

// A root that does not exist gives an empty result, while one that may not be read throws.
TEST_F(BackupLocatorTest, GivesAnEmptyScanForAMissingRoot) {
    const BackupScan scan = BackupLocator(folder() / "absent").scan();
    EXPECT_TRUE(scan.backups.empty());
    EXPECT_TRUE(scan.damaged.empty());
}

TEST_F(BackupLocatorTest, RefusesARootTheAccountCannotRead) {
    backup("one", plist(""));
    ASSERT_EQ(::chmod(folder().c_str(), 0711), 0);  // the user nobody may pass, not list
    ASSERT_EQ(::chmod(root().c_str(), 0700), 0);
    // File modes do not hold back the user root, so the scan runs as nobody. Both returns of the
    // lambda must be std::string, or its return type could not be deduced.
    const std::string text = testing::inChildAsNobody([&] {
        try {
            (void)BackupLocator(root()).scan();
            return std::string("no error");
        } catch (const BackupLocatorError& error) {
            return error.description();
        }
    });
    EXPECT_EQ(text,
              "Pelliton is not allowed to read " + root().string() +
                  ". Make sure your account can read it, or choose a copy of the backup folder.");
}

// One backup the account may not read hides no other: the scan goes on past it, and lists it as
// refused with what the account may not read.
TEST_F(BackupLocatorTest, GoesOnPastABackupWhosePropertyListIsRefused) {
    const fs::path refused = backup("refused", plist(""));
    backup("fine", plist(""));
    // The user nobody has to pass through the outer folder and read everything but one Info.plist,
    // so each mode on the way is set explicitly rather than left to the umask.
    ASSERT_EQ(::chmod(folder().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((root() / "fine").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((root() / "fine" / "Info.plist").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((root() / "fine" / "Manifest.plist").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(refused.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((refused / "Info.plist").c_str(), 0), 0);
    // Gives one line for each backup and each damaged entry. If the scan throws instead, the text
    // is the path that stopped it, which cannot match the expected lines.
    const auto scanned = [&] {
        return testing::inChildAsNobody([&] {
            try {
                const BackupScan scan = BackupLocator(root()).scan();
                std::string text;
                for (const auto& backup : scan.backups) text += backup.id + "\n";
                for (const auto& damaged : scan.damaged)
                    text +=
                        damaged.id + ": " + damaged.reason + (damaged.isRefused ? " (refused)" : "") + "\n";
                return text;
            } catch (const BackupLocatorError& error) {
                return error.path();
            }
        });
    };
    EXPECT_EQ(scanned(),
              "fine\nrefused: this account can't read " + (refused / "Info.plist").string() + " (refused)\n");
    ASSERT_EQ(::chmod(refused.c_str(), 0), 0);  // the folder itself: named as what is refused
    EXPECT_EQ(scanned(), "fine\nrefused: this account can't read " + refused.string() + " (refused)\n");
    // An ordinary owner cannot empty a folder of mode 0, so access is given back before the test
    // ends.
    ASSERT_EQ(::chmod(refused.c_str(), 0755), 0);
}

TEST_F(BackupLocatorTest, RefusesAHugePropertyListFromItsSize) {
    const fs::path huge = backup("huge", std::nullopt);
    const int descriptor = ::open((huge / "Info.plist").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::ftruncate(descriptor, 100 * 1024 * 1024), 0);  // sparse: nothing to read in the bound
    ::close(descriptor);
    const BackupScan scan = BackupLocator(root()).scan();
    ASSERT_EQ(scan.damaged.size(), 1u);
    EXPECT_EQ(scan.damaged[0].reason, "Info.plist could not be read");
    // The direct call keeps the cause, "file too large", while the scan shortens it to "could not
    // be read".
    EXPECT_THAT([&] { (void)BackupLocator::loadPropertyList(huge / "Info.plist"); },
                ThrowsMessage<BackupLocatorError>(HasSubstr("could not be read: file too large")));
}

TEST_F(BackupLocatorTest, SummarisesFromTheFallbackSources) {
    const std::string lockdown =
        "<key>Lockdown</key><dict><key>DeviceName</key><string>Lock</string>"
        "<key>ProductType</key><string>iPhone15,2</string><key>ProductVersion</key><string>17.4</string>"
        "<key>BuildVersion</key><string>21E219</string></dict>";
    const std::string manifestDate = "<key>Date</key><date>2024-02-03T04:05:06Z</date>";
    // Without Info.plist, the name and versions come from the manifest's Lockdown dictionary and
    // the date from its Date key; an integer 1 counts as encrypted. The phone number has no source
    // here and stays absent.
    const fs::path onlyManifest = backup(
        "m", std::nullopt, plist(lockdown + manifestDate + "<key>IsEncrypted</key><integer>1</integer>"));
    const BackupSummary fromManifest = BackupLocator::summary(onlyManifest);
    EXPECT_EQ(fromManifest.deviceName, "Lock");
    EXPECT_EQ(fromManifest.productType, "iPhone15,2");
    EXPECT_EQ(fromManifest.productVersion, "17.4");
    EXPECT_EQ(fromManifest.buildVersion, "21E219");
    // Seconds since 2001-01-01 UTC: 2024-02-03T04:05:06Z is 1706933106 in Unix time, less
    // 978307200.
    EXPECT_EQ(fromManifest.lastBackupDate, 728625906.0);
    EXPECT_TRUE(fromManifest.isEncrypted);
    EXPECT_EQ(fromManifest.phoneNumber, std::nullopt);
    // Issue 49: a folder written with a final "/" (as a file dialog or shell gives it).
    for (const std::string& written : {onlyManifest.string() + "/", onlyManifest.string() + "/./"}) {
        // path::filename() is empty for "m/" and "." for "m/./", so the ID cannot be taken from
        // the path as written.
        const BackupSummary fromSlashed = BackupLocator::summary(written);
        EXPECT_EQ(fromSlashed.id, "m") << written;
        EXPECT_EQ(fromSlashed.url, fromManifest.url) << written;
    }

    struct Case {
        std::string_view name;
        std::string info;
        std::string manifest;
        std::function<void(const BackupSummary&)> check;
    };
    // A value of the wrong type is passed over: the integer Device Name yields to Display Name,
    // which comes before Lockdown's DeviceName, and a text IsEncrypted counts as false. A phone
    // number of blanks is absent, but the spaces around a real one are kept. 1969-12-31T23:59:59Z
    // is -978307201 seconds from 2001, one before the earliest plausible date, so the manifest's
    // date is used; if that is text, no date is left.
    const Case cases[] = {
        {"number name falls through",
         "<key>Device Name</key><integer>7</integer><key>Display Name</key><string>Shown</string>",
         lockdown,
         [](const BackupSummary& s) { EXPECT_EQ(s.deviceName, "Shown"); }},
        {"empty name is a value",
         "<key>Device Name</key><string></string><key>Display Name</key><string>Shown</string>",
         lockdown,
         [](const BackupSummary& s) { EXPECT_EQ(s.deviceName, ""); }},
        {"phone of spaces is absent",
         "<key>Phone Number</key><string> \t </string>",
         "",
         [](const BackupSummary& s) { EXPECT_EQ(s.phoneNumber, std::nullopt); }},
        {"phone keeps its spaces",
         "<key>Phone Number</key><string> +1 555 </string>",
         "",
         [](const BackupSummary& s) { EXPECT_EQ(s.phoneNumber, " +1 555 "); }},
        {"encrypted as boolean",
         "",
         "<key>IsEncrypted</key><true/>",
         [](const BackupSummary& s) { EXPECT_TRUE(s.isEncrypted); }},
        {"encrypted as text is not",
         "",
         "<key>IsEncrypted</key><string>true</string>",
         [](const BackupSummary& s) { EXPECT_FALSE(s.isEncrypted); }},
        {"implausible date falls to the manifest's",
         dated("1969-12-31T23:59:59Z"),
         manifestDate,
         [](const BackupSummary& s) { EXPECT_EQ(s.lastBackupDate, 728625906.0); }},
        {"no plausible date at all",
         dated("1969-12-31T23:59:59Z"),
         "<key>Date</key><string>2024</string>",
         [](const BackupSummary& s) { EXPECT_EQ(s.lastBackupDate, std::nullopt); }},
        {"lockdown not a dictionary",
         "",
         "<key>Lockdown</key><string>x</string>",
         [](const BackupSummary& s) { EXPECT_EQ(s.deviceName, std::nullopt); }},
    };
    for (const auto& [name, info, manifest, check] : cases) {
        SCOPED_TRACE(name);
        const fs::path folder =
            backup(std::string("case-") + std::string(name), plist(info), plist(manifest));
        check(BackupLocator::summary(folder));
    }
}

TEST(BackupLocatorFunctionsTest, KeepsOnlyPlausibleDates) {
    // Both bounds are inclusive and one second beyond either is refused. The lower one is
    // 1970-01-01, 978307200 seconds before 2001. NaN compares false with every number, so a check
    // written as "below or above the bounds" would let it through.
    EXPECT_EQ(plausibleDate(-978307200.0), -978307200.0);
    EXPECT_EQ(plausibleDate(3187296000.0), 3187296000.0);
    EXPECT_EQ(plausibleDate(-978307201.0), std::nullopt);
    EXPECT_EQ(plausibleDate(3187296001.0), std::nullopt);
    EXPECT_EQ(plausibleDate(std::nan("")), std::nullopt);
    EXPECT_EQ(plausibleDate(std::nullopt), std::nullopt);
}

TEST(BackupLocatorFunctionsTest, ClassifiesFileErrorsByTheirErrno) {
    using Kind = platform::FileError::Kind;
    // ENOTDIR means that a part of the path is not a folder, so the item cannot exist there. The
    // code decides for a plain std::system_error too; an error without a code is classed as other.
    EXPECT_EQ(classifyFileError(platform::FileError(Kind::notFound, ENOENT, "x")), FileErrorKind::notFound);
    EXPECT_EQ(classifyFileError(platform::FileError(Kind::notFound, ENOTDIR, "x")), FileErrorKind::notFound);
    EXPECT_EQ(classifyFileError(platform::FileError(Kind::permissionDenied, EACCES, "x")),
              FileErrorKind::permissionDenied);
    EXPECT_EQ(classifyFileError(std::system_error(EPERM, std::generic_category())),
              FileErrorKind::permissionDenied);
    EXPECT_EQ(classifyFileError(platform::FileError(Kind::ioError, EIO, "x")), FileErrorKind::other);
    EXPECT_EQ(classifyFileError(std::runtime_error("x")), FileErrorKind::other);

    // The underlying error's code wins over the error's own.
    try {
        try {
            throw platform::FileError(Kind::notFound, ENOENT, "inner");
        } catch (...) {
            // throw_with_nested stores the exception being handled inside the new one, so it has
            // to be called within the handler. The outer error alone would give permissionDenied.
            std::throw_with_nested(platform::FileError(Kind::permissionDenied, EPERM, "outer"));
        }
    } catch (const std::exception& error) {
        EXPECT_EQ(classifyFileError(error), FileErrorKind::notFound);
    }
}

TEST_F(BackupLocatorTest, FindsMarkerFilesWithoutFollowingLinks) {
    const fs::path folder = backup("markers", std::nullopt, std::nullopt);
    EXPECT_FALSE(BackupLocator::hasBackupFiles(folder));
    // The link's target does not exist, so a check that follows links would find nothing; the link
    // itself counts as a marker.
    fs::create_symlink(folder / "nowhere", folder / "Status.plist");
    EXPECT_TRUE(itemExistsNoFollow("Status.plist", folder));
    EXPECT_TRUE(BackupLocator::hasBackupFiles(folder));
}
}  // namespace
}  // namespace pelliton
