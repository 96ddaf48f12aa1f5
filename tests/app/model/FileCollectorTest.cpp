/*
 * Builds small folder trees in a temporary directory and checks what FileCollector::collect
 * returns for them: items in order, each with the given path it was reached from, the skipped and
 * missing names, and the truncated flag. The fixture's touch puts a file on disk and hands back
 * its full path, which then serves both as input and as expected value. The size checks at the end
 * use no fixture; they pass bare names and byte counts to sizeProblem and compare the wording.
 */
#include "app/model/FileCollector.h"

#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovan {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Item = FileCollector::Item;

class FileCollectorTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so nothing is created under an
    // unusable root.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    [[nodiscard]] fs::path root() const { return fs::path(m_folder.path().toStdString()); }

    /// An empty file at `relative` below the root, with its folders.
    fs::path touch(const fs::path& relative) {
        const fs::path path = root() / relative;
        // Existing folders are left alone, so several calls can share one; the stream below would
        // not create them itself.
        fs::create_directories(path.parent_path());
        std::ofstream(path).put('x');
        return path;
    }

    // Tests that expect 500 items rely on this default limit.
    static FileCollector::Result collect(const std::vector<fs::path>& paths, std::int64_t limit = 500) {
        return FileCollector::collect(paths, limit);
    }

private:
    // GoogleTest makes a new fixture for each test, and the directory is removed with it, so no
    // files carry over.
    QTemporaryDir m_folder;
};

TEST_F(FileCollectorTest, EmptyListGivesNothing) { EXPECT_EQ(collect({}), FileCollector::Result{}); }

TEST_F(FileCollectorTest, WalksAFolderInFileManagerOrderLeavingHiddenAndOtherFilesOut) {
    const fs::path folder = root() / "in";
    // Numbers in names compare by value: 2 comes before 10, though plain text order would put "10"
    // first.
    const fs::path ten = touch("in/Statement 10.pdf");
    const fs::path two = touch("in/Statement 2.pdf");
    const fs::path one = touch("in/sub/Statement 1.pdf");
    touch("in/.hidden.pdf");
    touch("in/.h/x.pdf");
    touch("in/notes.docx");
    touch("in/README");
    // Both links lead to files the walk already reaches, so following them would list those files
    // twice.
    fs::create_symlink(two, folder / "link.pdf");
    fs::create_directory_symlink(folder / "sub", folder / "sublink");

    const FileCollector::Result result = collect({folder});
    // A folder's own files come before those of its subfolders, so "Statement 1.pdf" is last
    // despite its low number.
    EXPECT_THAT(result.items,
                ElementsAre(Item{.url = two, .root = folder},
                            Item{.url = ten, .root = folder},
                            Item{.url = one, .root = folder}));
    // Unsupported files met during a walk are dropped silently; only those given directly are
    // named, as the next test shows.
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_FALSE(result.truncated);
}

TEST_F(FileCollectorTest, NamesGivenPathsItCannotUse) {
    const fs::path notes = touch("notes.docx");
    const fs::path readme = touch("README");
    // To std::filesystem this whole name is a stem with an empty extension.
    const fs::path dotted = touch(".pdf");
    const fs::path upper = touch("Statement.PDF");
    const fs::path missing = root() / "gone.pdf";
    const FileCollector::Result result = collect({notes, readme, missing, upper, dotted});
    // A file given directly is its own root, and its extension matches in capitals too.
    EXPECT_THAT(result.items, ElementsAre(Item{.url = upper, .root = upper}));
    // Names appear without their folder and in the order given.
    EXPECT_THAT(result.skipped, ElementsAre("notes.docx", "README", ".pdf"));
    EXPECT_THAT(result.missing, ElementsAre("gone.pdf"));
    EXPECT_FALSE(result.truncated);
}

TEST_F(FileCollectorTest, KeepsAFileGivenTwice) {
    const fs::path file = touch("in/a.csv");
    // The file is reached directly and through its folder; both items stay, differing only in
    // root.
    const FileCollector::Result result = collect({file, root() / "in"});
    EXPECT_THAT(result.items,
                ElementsAre(Item{.url = file, .root = file}, Item{.url = file, .root = root() / "in"}));
}

TEST_F(FileCollectorTest, TakesTheFirstFilesOfALargeFolderInOrder) {
    std::vector<fs::path> expected;
    // Created from highest to lowest, so creation order cannot pass for the expected order.
    for (int index = 600; index >= 1; --index) touch("many/s" + std::to_string(index) + ".csv");
    for (int index = 1; index <= 500; ++index)
        expected.push_back(root() / "many" / ("s" + std::to_string(index) + ".csv"));
    const FileCollector::Result result = collect({root() / "many"});
    // Fatal, because the loop below indexes up to 499.
    ASSERT_EQ(result.items.size(), 500u);
    for (std::size_t index = 0; index < expected.size(); ++index)
        EXPECT_EQ(result.items[index].url, expected[index]);
    EXPECT_TRUE(result.truncated);
}

TEST_F(FileCollectorTest, LimitCountsAcrossPathsAndStillNamesSkippedOnes) {
    std::vector<fs::path> given;
    // These 499 files leave one free place under the limit of 500, to be filled from the folder
    // that follows.
    for (int index = 0; index < 499; ++index)
        given.push_back(touch("direct/f" + std::to_string(index) + ".pdf"));
    touch("three/c.pdf");
    const fs::path first = touch("three/a.pdf");
    touch("three/B.pdf");
    given.push_back(root() / "three");
    given.push_back(touch("late.pdf"));
    given.push_back(touch("notes.docx"));

    const FileCollector::Result result = collect(given);
    ASSERT_EQ(result.items.size(), 500u);
    // Case is ignored in the order: a.pdf takes the last place, although "B" sorts before "a" by
    // byte value.
    EXPECT_EQ(result.items.back(), (Item{.url = first, .root = root() / "three"}));
    // late.pdf no longer fits but is not reported as skipped, while notes.docx is still named
    // after the limit is reached.
    EXPECT_THAT(result.skipped, ElementsAre("notes.docx"));
    EXPECT_TRUE(result.truncated);
}

TEST_F(FileCollectorTest, FolderAtTheLimitOnlySetsTheFlagWhenItHoldsAFile) {
    const fs::path file = touch("a.pdf");
    touch("empty/notes.docx");
    // The file uses up the limit of 1, and the folder holds nothing collectable, so nothing was
    // cut off.
    EXPECT_FALSE(collect({file, root() / "empty"}, 1).truncated);
    touch("full/b.pdf");
    const FileCollector::Result result = collect({file, root() / "full"}, 1);
    EXPECT_THAT(result.items, ElementsAre(Item{.url = file, .root = file}));
    EXPECT_TRUE(result.truncated);
}

TEST_F(FileCollectorTest, LeavesOutFoldersItCannotRead) {
    // Permission bits do not stop root, so the locked folder would be read and its file collected.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    const fs::path readable = touch("in/a.pdf");
    touch("in/locked/b.pdf");
    ::chmod((root() / "in/locked").c_str(), 0);
    // The folder is locked only for this call; access returns before the checks so that the
    // fixture can delete the tree.
    const FileCollector::Result result = collect({root() / "in"});
    ::chmod((root() / "in/locked").c_str(), 0700);
    EXPECT_THAT(result.items, ElementsAre(Item{.url = readable, .root = root() / "in"}));
    EXPECT_TRUE(result.skipped.empty());
}

TEST_F(FileCollectorTest, EndsTheWalkWhenStopped) {
    touch("in/a.pdf");
    std::stop_source stop;
    // Stopping before the call makes the outcome independent of timing; even the directly given
    // b.pdf is left out.
    stop.request_stop();
    const std::vector<fs::path> paths = {root() / "in", touch("b.pdf")};
    EXPECT_EQ(FileCollector::collect(paths, 500, stop.get_token()), FileCollector::Result{});
}

TEST(FileCollectorSizeTest, RefusesFilesOverTheirKindsLimit) {
    // The name sits between U+2068 and U+2069, which isolate its text direction from the sentence
    // around it.
    const std::string csvMessage =
        "\u201c\u2068a.CSV\u2069\u201d is larger than 50 MB, which is more than a bank statement CSV should "
        "be. Split it "
        "into "
        "smaller files (for example one per year) and add those.";
    const auto generalMessage = [](std::string_view name) {
        return "\u201c\u2068" + std::string(name) +
               "\u2069\u201d is larger than 300 MB, which is more than Mirovan can read safely. Split the "
               "PDF into "
               "smaller parts in a PDF viewer and add those.";
    };
    // The limit is inclusive: 50 × 1,048,576 = 52,428,800 bytes passes and one more byte fails.
    // The PDF limit works alike at 300 × 1,048,576 = 314,572,800.
    EXPECT_EQ(FileCollector::sizeProblem("a.CSV", 52'428'800), std::nullopt);
    EXPECT_EQ(FileCollector::sizeProblem("a.CSV", 52'428'801), csvMessage);
    EXPECT_EQ(FileCollector::sizeProblem("scan.pdf", 314'572'800), std::nullopt);
    EXPECT_EQ(FileCollector::sizeProblem("scan.pdf", 314'572'801), generalMessage("scan.pdf"));
    EXPECT_EQ(FileCollector::sizeProblem("photo.heic", 400'000'000), generalMessage("photo.heic"));
    EXPECT_EQ(FileCollector::sizeProblem("README", 400'000'000), generalMessage("README"));
    // 60 MB lies between the two limits, so it shows that .txt falls under the CSV one and .png
    // under the general one.
    EXPECT_THAT(FileCollector::sizeProblem("t.txt", 60 * 1'048'576).value_or(""),
                testing::StartsWith("\u201c\u2068t.txt\u2069\u201d is larger than 50 MB, which"));
    EXPECT_EQ(FileCollector::sizeProblem("p.png", 60 * 1'048'576), std::nullopt);
    EXPECT_EQ(FileCollector::sizeProblem("a.csv", 0), std::nullopt);
    EXPECT_EQ(FileCollector::sizeProblem("a.csv", -1), std::nullopt);
}
}  // namespace
}  // namespace mirovan
