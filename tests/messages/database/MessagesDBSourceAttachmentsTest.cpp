/*
 * Checks how the path a database stores for an attachment turns into a location: a file with its
 * URL, "available" without one, or "missing". The fixture builds a small home folder for each
 * test, with one file in each of the two allowed folders and one outside them, and makes a
 * resolver from that home. Stored paths then go through locate(), and the answer is compared with
 * fileAt() or with missing(). Tests add their own files and links after the resolver exists, so
 * its answers have to follow the disk as it is at the call. The last test passes locators to
 * makeAttachment and checks the record built from their answers.
 */
#include "messages/database/MessagesDBSource.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/messages/database/DatabaseFixtures.h"

using namespace pelliton;
using pelliton::testing::writeFile;
using Location = MessagesDBSource::AttachmentLocation;
namespace fs = std::filesystem;

namespace {
class MessagesDBSourceAttachmentsTest : public pelliton::testing::PrivateFolderTest {
protected:
    void SetUp() override {
        // The base class goes first, because everything below is built under folder().
        PrivateFolderTest::SetUp();
        m_home = folder() / "home";
        fs::create_directories(m_home / "Library/Messages/Attachments/ab/01/U");
        fs::create_directories(m_home / "Library/Messages/StickerCache/s");
        fs::create_directories(m_home / "Documents");
        writeFile(m_home / "Library/Messages/Attachments/ab/01/U/photo.jpg", "jpeg");
        writeFile(m_home / "Library/Messages/StickerCache/s/sticker.heic", "heic");
        // This file exists and is readable, so a "missing" answer for it shows a refusal and not a
        // failed lookup.
        writeFile(m_home / "Documents/x.jpg", "private");
        m_resolver = MessagesDBSource::homeAttachmentResolver(*FileURL::fromPath(m_home.string()));
    }
    Location locate(std::string_view storedPath) const {
        return MessagesDBSource::resolvedLocation(storedPath, m_resolver);
    }
    // The result of fromPath is dereferenced unchecked, so the path has to be one that FileURL
    // accepts; the tests pass absolute paths under m_home.
    Location fileAt(const fs::path& path) const { return Location::file(*FileURL::fromPath(path.string())); }

    fs::path m_home;
    MessagesDBSource::PathResolver m_resolver;
};
}  // namespace

TEST_F(MessagesDBSourceAttachmentsTest, ResolvesFilesInsideTheTwoFolders) {
    const fs::path photo = m_home / "Library/Messages/Attachments/ab/01/U/photo.jpg";
    EXPECT_EQ(locate("~/Library/Messages/Attachments/ab/01/U/photo.jpg"), fileAt(photo));
    // The absolute spelling has to give the same location as the one with the tilde.
    EXPECT_EQ(locate(photo.string()), fileAt(photo));
    const fs::path sticker = m_home / "Library/Messages/StickerCache/s/sticker.heic";
    EXPECT_EQ(locate("~/Library/Messages/StickerCache/s/sticker.heic"), fileAt(sticker));
    EXPECT_EQ(MessagesDBSource::messagesFolderURL("Attachments", *FileURL::fromPath("/h")).path(),
              "/h/Library/Messages/Attachments/");
}

TEST_F(MessagesDBSourceAttachmentsTest, RefusesEverythingElse) {
    const fs::path attachments = m_home / "Library/Messages/Attachments";
    // The link's own path lies inside the allowed folder, but its target does not.
    fs::create_symlink(m_home / "Documents/x.jpg", attachments / "link.jpg");
    writeFile(attachments / "linked.jpg", "twice");
    // A hard link has no target to follow: both names are the same file. What gives it away is the
    // link count of 2, so linked.jpg is refused even under its name inside the folder.
    ASSERT_EQ(::link((attachments / "linked.jpg").c_str(), (m_home / "Documents/second.jpg").c_str()), 0);
    // A folder link inside the allowed folder that leads out of it.
    fs::create_directory_symlink(m_home / "Documents", attachments / "out");
    // The NUL is added as a char, because a literal would end at it. Cut at the NUL, as a C string
    // would be, this path names the existing photo.jpg; taken whole it must be refused.
    const std::string nul = std::string("~/Library/Messages/Attachments/ab/01/U/photo.jpg") + '\0' + ".txt";
    // Several of these name something that exists. In the path with "..", the three steps climb
    // from Attachments to Messages, Library and the home folder, so it ends at the real
    // Documents/x.jpg. "ab" is a folder and not a file, and out/x.jpg reaches a real file through
    // a folder link.
    for (const std::string& stored : {std::string("~/Documents/x.jpg"),
                                      std::string("~alice/x"),
                                      std::string("~"),
                                      std::string("~/Library/Messages/Attachments/ab"),
                                      std::string("~/Library/Messages/Attachments/link.jpg"),
                                      std::string("~/Library/Messages/Attachments/linked.jpg"),
                                      std::string("~/Library/Messages/Attachments/out/x.jpg"),
                                      std::string("~/Library/Messages/Attachments/../../../Documents/x.jpg"),
                                      std::string("~/Library/Messages/Attachments/none.jpg"),
                                      nul,
                                      std::string()}) {
        EXPECT_EQ(locate(stored), Location::missing()) << stored;
    }
    // Here the path is absolute and inside the home folder, yet with an empty last argument the
    // result is nullopt.
    EXPECT_EQ(MessagesDBSource::expandTilde((m_home / "Documents/x.jpg").string(), m_home.string(), {}),
              std::nullopt);
}

// Issue 60: a home folder copied from a disk that stores names decomposed keeps the database's
// paths in the other Unicode form; the file is found under either, the exact name first.
TEST_F(MessagesDBSourceAttachmentsTest, FindsANameInEitherUnicodeForm) {
    const fs::path attachments = m_home / "Library/Messages/Attachments";
    // Both strings show the same word but differ in bytes: the first ends in one code point,
    // U+00E9, the second in a plain "e" followed by the combining accent U+0301. A bytewise
    // comparison finds them unequal.
    const std::string composed = "Caf\u00E9";
    const std::string decomposed = "Cafe\u0301";
    fs::create_directories(attachments / "cd" / decomposed);
    writeFile(attachments / "cd" / decomposed / "menu.jpg", "a decomposed folder");
    fs::create_directories(attachments / "ef");
    writeFile(attachments / "ef" / (composed + ".jpg"), "a composed file");
    fs::create_directories(attachments / "gh");
    writeFile(attachments / "gh" / (composed + ".jpg"), "both forms");
    writeFile(attachments / "gh" / (decomposed + ".jpg"), "both forms");
    const std::string stored = "~/Library/Messages/Attachments/";
    // Each pair holds a stored path and the file it must lead to, spelled as on disk and not as
    // stored. The first two differ in a folder name, the third in the file name. In "gh" both
    // forms were written, so the last two pairs show that the exact name wins.
    const std::pair<std::string, fs::path> found[] = {
        {stored + "cd/" + composed + "/menu.jpg", attachments / "cd" / decomposed / "menu.jpg"},
        {(attachments / "cd" / composed / "menu.jpg").string(), attachments / "cd" / decomposed / "menu.jpg"},
        {stored + "ef/" + decomposed + ".jpg", attachments / "ef" / (composed + ".jpg")},
        {stored + "gh/" + composed + ".jpg", attachments / "gh" / (composed + ".jpg")},
        {stored + "gh/" + decomposed + ".jpg", attachments / "gh" / (decomposed + ".jpg")},
    };
    for (const auto& [path, expected] : found) {
        SCOPED_TRACE(path);
        EXPECT_EQ(locate(path), fileAt(expected));
    }

    // The other form passes the same checks as the exact name.
    fs::create_directories(attachments / "ij");
    // Asked for in the decomposed form, this link is found under its composed name and must still
    // be refused for leading outside.
    fs::create_symlink(m_home / "Documents/x.jpg", attachments / "ij" / (composed + ".jpg"));
    writeFile(m_home / "Documents" / (composed + ".jpg"), "private");
    // In the second path the five ".." climb from the accented folder through cd, Attachments,
    // Messages and Library to the home folder, and so reach a real file outside. In the last one
    // the folder matches in its other form, but the file is absent.
    for (const std::string& path : {stored + "ij/" + decomposed + ".jpg",
                                    stored + "cd/" + composed + "/../../../../../Documents/x.jpg",
                                    "~/Documents/" + decomposed + ".jpg",
                                    stored + "cd/" + composed + "/none.jpg"}) {
        EXPECT_EQ(locate(path), Location::missing()) << path;
    }
}

TEST(MessagesDBSourceAttachmentLocationTest, ComparesAndHashesByCaseAndURL) {
    const auto a = Location::file(*FileURL::fromPath("/a"));
    EXPECT_EQ(a, Location::file(*FileURL::fromPath("/a")));
    EXPECT_NE(a, Location::file(*FileURL::fromPath("/b")));
    EXPECT_EQ(Location::available(), Location::available());
    EXPECT_NE(Location::available(), Location::missing());
    const std::hash<Location> hash;
    EXPECT_EQ(hash(a), hash(Location::file(*FileURL::fromPath("/a"))));
    // Unequal values may share a hash in general; these two cases are expected to differ.
    EXPECT_NE(hash(Location::available()), hash(Location::missing()));
}

TEST_F(MessagesDBSourceAttachmentsTest, MakesExhibitAttachments) {
    const auto locator = [this](std::string_view path) { return locate(path); };
    // No GUID is given, so the id is built from the row number.
    const auto named = MessagesDBSource::makeAttachment(
        {.rowID = 7, .storedPath = "~/Library/Messages/Attachments/ab/01/U/photo.jpg", .transferName = ""},
        locator);
    EXPECT_EQ(named.filename, "photo.jpg");
    EXPECT_EQ(named.id, "attachment:7");
    EXPECT_TRUE(named.isAvailable);
    EXPECT_EQ(named.localURL,
              FileURL::fromPath((m_home / "Library/Messages/Attachments/ab/01/U/photo.jpg").string()));

    // With neither a path nor a name, the file name also comes from the row number, joined by a
    // dash where the id has a colon.
    const auto bare = MessagesDBSource::makeAttachment({.rowID = 7}, locator);
    EXPECT_EQ(bare.filename, "attachment-7");
    EXPECT_EQ(bare.id, "attachment:7");
    EXPECT_FALSE(bare.isAvailable);
    EXPECT_EQ(bare.localURL, std::nullopt);

    // A backup's locator answers "available" without a URL; an empty GUID is kept as the id.
    const auto inBackup =
        MessagesDBSource::makeAttachment({.rowID = 8,
                                          .guid = "",
                                          .storedPath = "~/x/",
                                          .mimeType = "image/png",
                                          .totalBytes = 5,
                                          .transferName = "t.png"},
                                         [](std::string_view) { return Location::available(); });
    // The transfer name wins over the last part of the stored path, which would give "x".
    EXPECT_EQ(inBackup.filename, "t.png");
    EXPECT_EQ(inBackup.id, "");
    EXPECT_TRUE(inBackup.isAvailable);
    EXPECT_EQ(inBackup.localURL, std::nullopt);
    EXPECT_EQ(inBackup.mimeType, "image/png");
    EXPECT_EQ(inBackup.byteCount, 5);
    EXPECT_EQ(inBackup.storedPath, "~/x/");
    // The trailing slash is dropped before the last part is taken, so the name is "dir" and not
    // empty.
    EXPECT_EQ(MessagesDBSource::makeAttachment({.rowID = 9, .storedPath = "~/dir/"},
                                               [](std::string_view) { return Location::missing(); })
                  .filename,
              "dir");
}
