/*
 * Runs whole exports in a scratch folder and checks what lands on disk: names, modes, checksums,
 * hard links and what remains after a failure. The fixture builds the request and writes the
 * source files beside the destination, while a fake render step stands in for the PDF layout. An
 * export copies the attachments, then calls the render step, and gives the folder its final name
 * last; several tests hook into one of these stages. Some swap entries in the table behind
 * `detail::bundleFileCalls()`, which outlives a test and so has to be put back. A few tests call
 * the exporter's helper functions directly.
 */
#include "messages/bundle/BundleExporter.h"

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/bundle/ExportHasher.h"
#include "messages/bundle/detail/BundleFileCalls.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/SHA256.h"
#include "platform/Unicode.h"
#include "tests/messages/support/ExportTesting.h"
#include "tests/workbook/TemporaryFolder.h"
#include "workbook/ExportError.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Property;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

using pelliton::testing::noon;
using pelliton::testing::readText;

void writeText(const fs::path& path, std::string_view text) { platform::writeFileAtomically(path, text); }

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask keeps
// the permission bits and drops the file type. A failed lstat is recorded with EXPECT because
// ASSERT cannot be used in a function that returns a value.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

Attachment attachment(std::string id, std::string name, const std::optional<fs::path>& file) {
    Attachment result;
    result.id = std::move(id);
    result.filename = std::move(name);
    result.mimeType = "image/jpeg";
    // Differs on purpose from the size of the files the tests write. A record that shows 999
    // therefore kept the declared size, and one that shows the real length was measured during the
    // copy.
    result.byteCount = 999;
    if (file) result.localURL = FileURL::fromPath(file->string());
    return result;
}

Message message(std::string id, Date date, std::vector<Attachment> attachments = {}) {
    Message result;
    result.id = std::move(id);
    result.date = date;
    result.text = "text of " + result.id;
    result.sender = Participant{.handle = "+15550001", .displayName = "Ann"};
    result.attachments = std::move(attachments);
    return result;
}

/// A render step that writes a small file where the PDF belongs and places every item on page 1.
struct FakeRender {
    // Lets a test prove that an export stopped before the render step, where the count stays 0.
    // The function that `step` returns holds a pointer to this object, so the object has to
    // outlive the export.
    int calls = 0;
    BundleExporter::Render step() {
        return [this](const PDFRenderContext& context) {
            ++calls;
            // The export fails with "The file was not written: " when the render step leaves no
            // PDF, so the fake has to write something at this path.
            writeText(context.pdfURL, "%PDF-1.4\n%%EOF\n");
            return PDFRenderOutput{.messagePages = {{"m1", 1}}, .pageCount = 1};
        };
    }
};

class BundleExporterTest : public ::testing::Test {
protected:
    // The label, the title and the message dates make up the bundle's name, for example "EX-1 -
    // Family - 2024-03-02". UTC keeps the time in attachment names at "120000" wherever the tests
    // run.
    BundleRequest request(std::vector<Message> messages) {
        BundleRequest result;
        result.selection.conversation.title = "Family";
        result.selection.messages = std::move(messages);
        result.options.exhibitLabel = "EX-1";
        result.options.timeZone = workbook::TimeZone("UTC");
        result.destination = m_scratch / "out";
        // One day after `noon`, so a name built by mistake from the export date would show
        // 2024-03-03 and fail the tests that expect 2024-03-02.
        result.exportDate = noon + 86'400;
        result.info.scope.textAppendix = true;
        result.info.version = PellitonVersion{.version = "development", .build = "0"};
        return result;
    }

    // Sources lie beside "out" and not in it, so counts and emptiness checks on the destination
    // see just what the export put there.
    fs::path source(const std::string& name, std::string_view contents) {
        const fs::path path = m_scratch / name;
        writeText(path, contents);
        return path;
    }

    // `fs::is_empty` throws when the folder does not exist. A true result therefore also shows
    // that the export left the destination folder itself in place and removed what it had put
    // inside.
    [[nodiscard]] bool destinationIsEmpty() const { return fs::is_empty(m_scratch / "out"); }

    workbook::testing::ScratchFolder m_scratch;
    FakeRender m_render;
};

TEST_F(BundleExporterTest, WritesEveryFileAndListsItsChecksum) {
    const fs::path photo = source("photo.jpg", "jpeg bytes");
    // The second message is 86,400 seconds later, which makes the name carry a range of two dates.
    // Messages of a single day give one date, as the other tests show.
    BundleRequest input =
        request({message("m1", noon, {attachment("a1", "photo.jpg", photo)}), message("m2", noon + 86'400)});
    std::vector<std::pair<double, std::string>> reports;
    input.progress = [&](double fraction, std::string_view text) { reports.emplace_back(fraction, text); };

    const BundleResult result = BundleExporter::export_(input, m_render.step());

    const std::string base = "EX-1 - Family - 2024-03-02 to 2024-03-03";
    EXPECT_EQ(result.folderURL, m_scratch / "out" / base);
    EXPECT_EQ(result.pdfURL, result.folderURL / (base + ".pdf"));
    EXPECT_TRUE(fs::is_regular_file(result.folderURL / (base + ".xlsx")));
    EXPECT_TRUE(fs::is_regular_file(result.folderURL / "Messages as text.txt"));
    ASSERT_EQ(result.attachments.size(), 1u);
    EXPECT_EQ(result.attachments[0].relativePath, "Attachments/2024-03-02 120000 photo.jpg");
    EXPECT_EQ(result.attachments[0].byteCount, 10);
    EXPECT_EQ(result.attachments[0].sha256, ExportHasher::sha256Hex(std::string_view("jpeg bytes")));

    const std::string sums = readText(result.checksumsURL);
    std::string expected;
    const std::vector<std::string> names{
        "Attachments/2024-03-02 120000 photo.jpg", base + ".pdf", base + ".xlsx", "Messages as text.txt"};
    // Each line is the hash, two spaces, the path relative to the bundle and a newline, in sorted
    // order. Comparing the whole text also proves that the checksum file does not list itself.
    for (const std::string& name : names) {
        expected += ExportHasher::fileSHA256(result.folderURL / name) + "  " + name + "\n";
    }
    EXPECT_EQ(sums, expected);
    EXPECT_EQ(modeOf(result.folderURL), 0755u);
    EXPECT_EQ(modeOf(result.folderURL / "Attachments"), 0755u);
    EXPECT_EQ(modeOf(result.folderURL / *result.attachments[0].relativePath), 0644u);

    std::vector<double> fractions;
    for (const auto& report : reports) fractions.push_back(report.first);
    // The exact list pins both the order and the number of reports. A new stage or a changed
    // fraction in the exporter has to be matched here.
    EXPECT_THAT(fractions, ElementsAre(0.02, 0.15, 0.88, 0.97, 1.0));
    EXPECT_EQ(reports.back().second, "Export finished");
}

TEST_F(BundleExporterTest, NumbersASecondExportsFolderAndKeepsItsInnerNames) {
    const BundleResult first = BundleExporter::export_(request({message("m1", noon)}), m_render.step());
    const BundleResult second = BundleExporter::export_(request({message("m1", noon)}), m_render.step());
    // The number goes on the folder alone. The PDF inside keeps the plain base name, so the two
    // bundles hold files of the same names.
    EXPECT_EQ(second.folderURL.filename(), first.folderURL.filename().string() + " (2)");
    EXPECT_EQ(second.pdfURL.filename(), first.pdfURL.filename());
}

TEST_F(BundleExporterTest, GivesUpAfterTenThousandTakenNames) {
    const std::string base = "EX-1 - Family - 2024-03-02";
    fs::create_directories(m_scratch / "out");
    // The plain name counts as the first try, and the suffixes run from " (2)" to " (10000)". That
    // makes 10,000 taken folders, and the error names the last one tried.
    for (int number = 1; number <= 10'000; ++number) {
        const std::string name = number == 1 ? base : base + " (" + std::to_string(number) + ")";
        ASSERT_EQ(::mkdir((m_scratch / "out" / name).c_str(), 0755), 0);
    }
    const std::string last = (m_scratch / "out" / (base + " (10000)")).string();
    const auto refused =
        ThrowsMessage<workbook::ExportError>(StrEq("Could not create the export folder at " + last + "."));
    // Before anything is built, and when the names are taken while the bundle was built.
    EXPECT_THAT([&] { (void)BundleExporter::export_(request({message("m1", noon)}), m_render.step()); },
                refused);
    // The first refusal comes before the render step, so no work is spent on a bundle that could
    // not be named.
    EXPECT_EQ(m_render.calls, 0);
    fs::create_directory(m_scratch / "built");
    EXPECT_THAT(
        [&] { (void)BundleExporter::createExportFolder(m_scratch / "built", m_scratch / "out", base); },
        refused);
    // When no name is free, the finished folder stays where it was built: `createExportFolder`
    // leaves its removal to the caller. The count below shows that the failed tries added nothing
    // to the destination.
    EXPECT_TRUE(fs::is_directory(m_scratch / "built"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_scratch / "out"), fs::directory_iterator()), 10'000);
}

TEST_F(BundleExporterTest, BuildsTheBundleInAHiddenFolderAndNamesItLast) {
    // Issue 60: a killed export left a folder under the bundle's name, and the next export went
    // to "… (2)". Until it is whole, the bundle is a hidden folder of the destination.
    const std::string base = "EX-1 - Family - 2024-03-02";
    fs::path building;
    bool namedEarly = true;
    // The render step runs while the bundle is still being built, so it is the place to look at
    // the unfinished state. It notes the working folder and whether the final name exists already,
    // then hands over to the fake.
    const BundleExporter::Render render = [&](const PDFRenderContext& context) {
        building = context.folderURL;
        namedEarly = fs::exists(m_scratch / "out" / base);
        return m_render.step()(context);
    };
    const BundleResult result = BundleExporter::export_(request({message("m1", noon)}), render);

    EXPECT_FALSE(namedEarly);
    EXPECT_EQ(building.parent_path(), m_scratch / "out");
    EXPECT_TRUE(building.filename().string().starts_with(".pelliton-export-")) << building;
    // The working folder is gone because it was renamed, not copied. The paths in the result must
    // therefore point into the final folder, although the files were written under the hidden
    // name.
    EXPECT_FALSE(fs::exists(building));
    EXPECT_EQ(result.folderURL, m_scratch / "out" / base);
    EXPECT_EQ(result.pdfURL, result.folderURL / (base + ".pdf"));
    EXPECT_EQ(result.checksumsURL, result.folderURL / "SHA256SUMS.txt");
    EXPECT_TRUE(fs::is_regular_file(result.xlsxURL));
    EXPECT_EQ(modeOf(result.folderURL), 0755u);
    // One entry in the destination means that neither the hidden folder nor a lock file or other
    // helper file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_scratch / "out"), fs::directory_iterator()), 1);
}

TEST_F(BundleExporterTest, RemovesBundlesThatKilledExportsLeftButNotRunningOnes) {
    const fs::path out = m_scratch / "out";
    const fs::path dead = out / ".pelliton-export-0D1E5F6A";
    // A nested folder with a file in it makes sure that the cleanup removes the leftover with its
    // contents. Removing just an empty directory would fail here.
    fs::create_directories(dead / "Attachments");
    writeText(dead / "Attachments" / "photo.jpg", "half a photo");
    writeText(dead / "EX-1.pdf", "%PDF-1.4 cut short");
    // One a running export holds (its lock is on another open of the folder), and other hidden
    // entries of the folder, are left alone.
    const fs::path running = out / ".pelliton-export-7A2B";
    fs::create_directory(running);
    // An flock lock belongs to the open file description, not to the process. This descriptor
    // therefore blocks the exporter's own attempt in the same process, just as another running
    // export would. It stays open until the export returns, because closing it would release the
    // lock and let the folder be removed.
    const int held = ::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // This name shares the ".pelliton-" start but not the "export-" part, so it shows that the
    // cleanup matches the longer prefix.
    fs::create_directory(out / ".pelliton-rename-1");
    writeText(out / ".export-notes", "mine");

    const BundleResult result = BundleExporter::export_(request({message("m1", noon)}), m_render.step());
    ::close(held);

    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::is_directory(running));
    EXPECT_TRUE(fs::is_directory(out / ".pelliton-rename-1"));
    EXPECT_TRUE(fs::is_regular_file(out / ".export-notes"));
    EXPECT_EQ(result.folderURL.filename(), "EX-1 - Family - 2024-03-02");
}

TEST_F(BundleExporterTest, WritesAFileSharedByManyMessagesOnce) {
    // Issue 60: one attachment of 600 MiB on 20 messages was written 20 times. Each message's
    // attachment keeps its own file in the bundle, a hard link of the one copy; a file with
    // the same bytes at another place is its own copy.
    const fs::path shared = source("shared.jpg", "the same photo");
    const fs::path twin = source("twin.jpg", "the same photo");
    std::vector<Message> messages;
    for (int index = 0; index < 20; ++index) {
        const std::string id = std::to_string(index);
        // The dates are one second apart, so the names differ by their time part, from "120000" up
        // to "120019", although the original file name is the same.
        messages.push_back(message("m" + id, noon + index, {attachment("a" + id, "shared.jpg", shared)}));
    }
    messages.push_back(message("m20", noon + 20, {attachment("twin", "twin.jpg", twin)}));

    const BundleResult result = BundleExporter::export_(request(messages), m_render.step());

    ASSERT_EQ(result.attachments.size(), 21u);
    const std::string sums = readText(result.checksumsURL);
    // Pairs the inode with its link count. Two paths with the same inode on one file system are
    // the same file, and the count tells how many names that file has.
    const auto identity = [&](const ExportedAttachment& record) {
        struct stat status {};
        EXPECT_EQ(::stat((result.folderURL / record.relativePath.value_or("")).c_str(), &status), 0);
        return std::pair{status.st_ino, status.st_nlink};
    };
    const auto [inode, links] = identity(result.attachments[0]);
    // The twenty names are the links of one copy inside the bundle. The source is not among them:
    // a link to it would raise the count to 21 and tie the bundle to a file the user may still
    // edit.
    EXPECT_EQ(links, 20u);
    for (const ExportedAttachment& record : result.attachments) {
        SCOPED_TRACE(record.attachmentID);
        ASSERT_TRUE(record.relativePath);
        EXPECT_EQ(record.sha256, ExportHasher::sha256Hex(std::string_view("the same photo")));
        EXPECT_EQ(record.byteCount, 14);
        EXPECT_EQ(readText(result.folderURL / *record.relativePath), "the same photo");
        EXPECT_THAT(sums, HasSubstr(*record.sha256 + "  " + *record.relativePath + "\n"));
        // Equal inodes are expected for each record but the twin's. Sharing is decided by where
        // the source lies, not by its contents, so the twin's equal bytes do not make it a link.
        EXPECT_EQ(identity(record).first == inode, record.attachmentID != "twin");
    }
}

TEST_F(BundleExporterTest, CopiesASharedFileAgainWhereHardLinksFail) {
    // A file system without hard links (a FAT or exFAT drive) gets a copy per attachment.
    const fs::path shared = source("shared.jpg", "the same photo");
    std::vector<Message> messages;
    for (int index = 0; index < 3; ++index) {
        const std::string id = std::to_string(index);
        messages.push_back(message("m" + id, noon + index, {attachment("a" + id, "shared.jpg", shared)}));
    }
    // The table is copied before the change and put back right after the export, ahead of the
    // checks, so a failed ASSERT cannot leave the failing link call in place for later tests.
    const detail::BundleFileCalls saved = detail::bundleFileCalls();
    // Fails as link(2) does, with -1 and the reason in errno. EPERM is what Linux reports for a
    // file system that does not support hard links.
    detail::bundleFileCalls().link = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    const BundleResult result = BundleExporter::export_(request(messages), m_render.step());
    detail::bundleFileCalls() = saved;

    std::set<ino_t> inodes;
    for (const ExportedAttachment& record : result.attachments) {
        SCOPED_TRACE(record.attachmentID);
        ASSERT_TRUE(record.relativePath);
        EXPECT_EQ(record.sha256, ExportHasher::sha256Hex(std::string_view("the same photo")));
        EXPECT_EQ(readText(result.folderURL / *record.relativePath), "the same photo");
        struct stat status {};
        ASSERT_EQ(::stat((result.folderURL / *record.relativePath).c_str(), &status), 0);
        EXPECT_EQ(status.st_nlink, 1u);
        inodes.insert(status.st_ino);
    }
    // Three different inodes, each with a single link, prove that the exporter fell back to a full
    // copy for each attachment. The hash and size of a record are then those of its own file.
    EXPECT_EQ(inodes.size(), 3u);
}

TEST_F(BundleExporterTest, RemovesTheFolderWhenTheRenderStepFails) {
    // Returning normally is not enough for a render step: the exporter checks that the PDF exists.
    // The second step below throws instead, and its exception reaches the caller with its type
    // unchanged. In both cases the working folder is removed first.
    const BundleExporter::Render writesNothing = [](const PDFRenderContext&) { return PDFRenderOutput{}; };
    const BundleRequest input = request({message("m1", noon)});
    EXPECT_THAT([&] { (void)BundleExporter::export_(input, writesNothing); },
                ThrowsMessage<workbook::ExportError>(HasSubstr("The file was not written: ")));
    EXPECT_TRUE(destinationIsEmpty());

    const BundleExporter::Render throws = [](const PDFRenderContext&) -> PDFRenderOutput {
        throw std::runtime_error("renderer broke");
    };
    EXPECT_THROW((void)BundleExporter::export_(input, throws), std::runtime_error);
    EXPECT_TRUE(destinationIsEmpty());
}

TEST_F(BundleExporterTest, RemovesTheFolderWhenCancelledDuringTheCopy) {
    const fs::path photo = source("photo.jpg", "x");
    std::vector<Attachment> attachments;
    for (int index = 0; index < 12; ++index) {
        attachments.push_back(attachment("a" + std::to_string(index), "p.jpg", photo));
    }
    BundleRequest input = request({message("m1", noon, attachments)});
    // Cancels from inside the progress callback, which puts the request in the middle of the
    // export without a second thread or a timer. The export has to notice it by itself and throw
    // `Cancelled`.
    input.progress = [&](double, std::string_view text) {
        if (text == "Copying attachments" && fs::exists(m_scratch / "out")) input.cancellation->cancel();
    };
    EXPECT_THROW((void)BundleExporter::export_(input, m_render.step()), platform::Cancelled);
    EXPECT_TRUE(destinationIsEmpty());
    // The copy comes before the render step, so an export cancelled during the copy does not reach
    // it.
    EXPECT_EQ(m_render.calls, 0);
}

/// Swaps the copy's write or close for one that fails, as a full or failing disk would.
class FailingCalls {
public:
    // The table is saved in the initialiser list, before the body changes an entry. The
    // replacements capture nothing, which lets them convert to plain function pointers.
    FailingCalls(bool failWrite, bool failClose) : m_saved(detail::bundleFileCalls()) {
        if (failWrite) {
            detail::bundleFileCalls().write = [](int, const void*, std::size_t) -> ssize_t {
                errno = ENOSPC;
                return -1;
            };
        }
        if (failClose) {
            // Closes the descriptor for real before it reports the failure. Otherwise each
            // simulated failure would leak one, and the run with 40 attachments could use up many.
            detail::bundleFileCalls().close = [](int descriptor) {
                ::close(descriptor);
                errno = EIO;
                return -1;
            };
        }
    }
    // Puts back the whole table, including entries that were not swapped, and does so even when an
    // exception leaves the test. Objects of this class must not overlap in any other order than
    // nested, or an older table would be restored last.
    ~FailingCalls() { detail::bundleFileCalls() = m_saved; }

private:
    detail::BundleFileCalls m_saved;
};

TEST_F(BundleExporterTest, FailsWhenACopyCannotBeWrittenOrClosed) {
    const fs::path photo = source("photo.jpg", "jpeg bytes");
    // One copy, and more than run at once: the first failure in order is the one reported,
    // and no copy still running writes into the folder once it is removed.
    for (const int count : {1, 40}) {
        SCOPED_TRACE(count);
        std::vector<Attachment> attachments;
        for (int index = 0; index < count; ++index)
            attachments.push_back(attachment("a" + std::to_string(index), "photo.jpg", photo));
        const BundleRequest input = request({message("m1", noon, attachments)});
        {
            // Lives just for this block, so the real calls are back before the close failure is
            // set up below. A failed write surfaces as a `FileError` that carries the errno value.
            const FailingCalls failing(/*failWrite=*/true, /*failClose=*/false);
            EXPECT_THAT([&] { (void)BundleExporter::export_(input, m_render.step()); },
                        Throws<platform::FileError>(Property(&platform::FileError::code, ENOSPC)));
            EXPECT_TRUE(destinationIsEmpty());
        }
        {
            // Regression: a failed close was ignored, so a short copy was listed with the source's
            // hash.
            const FailingCalls failing(/*failWrite=*/false, /*failClose=*/true);
            // A failed close is reported by the name of the copy. Later attachments are called
            // "photo (2).jpg" and so on, so this text matches the first attachment alone and
            // proves that the first failure in order is the one reported.
            EXPECT_THAT([&] { (void)BundleExporter::export_(input, m_render.step()); },
                        ThrowsMessage<workbook::ExportError>(HasSubstr("2024-03-02 120000 photo.jpg")));
            EXPECT_TRUE(destinationIsEmpty());
        }
    }
}

TEST_F(BundleExporterTest, HashesEachCopyAsItsOwnFileWhenManyRunAtOnce) {
    // More copies than run at once, of one name and different sizes (empty, several chunks),
    // with sources that cannot be copied in between: each record keeps its own name, size and
    // hash in the attachments' order, and a source left out takes no name.
    std::vector<Attachment> attachments;
    std::vector<std::string> contents;
    for (int index = 0; index < 70; ++index) {
        const std::string id = "a" + std::to_string(index);
        // Picks 4, 13, 22 and so on up to 67: eight of the 70 sources are missing, and 62 are
        // copied. The empty entry added to `contents` keeps both lists in step by index.
        if (index % 9 == 4) {
            attachments.push_back(attachment(id, "p.jpg", m_scratch / ("gone-" + id)));
            contents.emplace_back();
            continue;
        }
        // Index 0 gives an empty file, index 1 has 37 bytes and index 2 has 74. Index 10 fills
        // three chunks and leaves 5 bytes over, so it also covers a last read shorter than a
        // chunk.
        std::string bytes(
            index == 10 ? 3 * BundleExporter::copyChunkSize + 5 : static_cast<std::size_t>(index * 37), '\0');
        // The pattern starts at a different value for neighbouring files, so bytes written to the
        // wrong copy would change the contents as well as the hash.
        for (std::size_t offset = 0; offset < bytes.size(); ++offset)
            bytes[offset] = static_cast<char>((offset * 7 + static_cast<std::size_t>(index)) & 0xFF);
        attachments.push_back(attachment(id, "p.jpg", source("source-" + id, bytes)));
        contents.push_back(std::move(bytes));
    }
    const BundleRequest input = request({message("m1", noon, attachments)});

    const BundleResult result = BundleExporter::export_(input, m_render.step());

    ASSERT_EQ(result.attachments.size(), attachments.size());
    int copied = 0;
    for (std::size_t index = 0; index < attachments.size(); ++index) {
        SCOPED_TRACE(index);
        const ExportedAttachment& record = result.attachments[index];
        EXPECT_EQ(record.attachmentID, attachments[index].id);
        if (index % 9 == 4) {
            EXPECT_EQ(record.relativePath, std::nullopt);
            EXPECT_EQ(record.sha256, std::nullopt);
            continue;
        }
        ++copied;
        // The number follows the copies made, not the attachment's index. Index 3 is "p (4).jpg",
        // index 4 has no file, and index 5 takes "p (5).jpg", so the names show no gap.
        const std::string name = copied == 1 ? "p.jpg" : "p (" + std::to_string(copied) + ").jpg";
        EXPECT_EQ(record.relativePath, "Attachments/2024-03-02 120000 " + name);
        EXPECT_EQ(record.sha256, platform::SHA256::hex(platform::SHA256::hash(contents[index])));
        EXPECT_EQ(record.byteCount, static_cast<std::int64_t>(contents[index].size()));
        ASSERT_TRUE(record.relativePath);
        EXPECT_EQ(readText(result.folderURL / *record.relativePath), contents[index]);
        EXPECT_THAT(readText(result.checksumsURL), HasSubstr(*record.sha256 + "  " + *record.relativePath));
    }
}

// Covers five reasons for having no copy: a symbolic link, a FIFO, a missing file, no location at
// all and a callback that throws. None of them stops the export. The records stay in the list
// without path or hash and keep the declared size.
TEST_F(BundleExporterTest, ListsUncopiableAttachmentsWithoutAPath) {
    const fs::path photo = source("photo.jpg", "jpeg bytes");
    const fs::path link = m_scratch / "link.jpg";
    fs::create_symlink(photo, link);
    const fs::path fifo = m_scratch / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    BundleRequest input = request({message("m1",
                                           noon,
                                           {attachment("link", "link.jpg", link),
                                            attachment("fifo", "fifo.jpg", fifo),
                                            attachment("gone", "gone.jpg", m_scratch / "gone.jpg"),
                                            attachment("none", "none.jpg", std::nullopt),
                                            attachment("throws", "throws.jpg", photo)})});
    // Turns an attachment into the path to copy from. An empty result means that there is no file,
    // and an exception counts against this one attachment only, not against the export.
    input.materialize = [](const Attachment& item) -> std::optional<fs::path> {
        if (item.id == "throws") throw std::runtime_error("source unreadable");
        if (!item.localURL) return std::nullopt;
        return fs::path(item.localURL->path());
    };

    const BundleResult result = BundleExporter::export_(input, m_render.step());

    ASSERT_EQ(result.attachments.size(), 5u);
    for (const ExportedAttachment& record : result.attachments) {
        SCOPED_TRACE(record.attachmentID);
        EXPECT_EQ(record.relativePath, std::nullopt);
        EXPECT_EQ(record.sha256, std::nullopt);
        EXPECT_EQ(record.byteCount, 999);
    }
    // The folder is not left behind empty when nothing was copied. The three hashes are then those
    // of the PDF, the workbook and the text file.
    EXPECT_FALSE(fs::exists(result.folderURL / "Attachments"));
    EXPECT_EQ(result.fileHashes.size(), 3u);
}

TEST_F(BundleExporterTest, RefusesASpecialFileSwappedInAfterTheCheckWithoutBlocking) {
    // A FIFO or link put in place between the lstat and the open must not hang the export.
    const fs::path fifo = m_scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path link = m_scratch / "link";
    fs::create_symlink(source("real", "bytes"), link);
    for (const fs::path& path : {fifo, link}) {
        SCOPED_TRACE(path.filename());
        // Calling `copyFile` directly skips the exporter's earlier check of the file type, which
        // is how a swap after that check would look. A plain blocking open of a FIFO without a
        // writer would wait here without end. An empty result means that the source was refused,
        // and no destination file is created for it.
        EXPECT_EQ(BundleExporter::copyFile(path, m_scratch / "copy", nullptr), std::nullopt);
        EXPECT_FALSE(fs::exists(m_scratch / "copy"));
    }
    const auto copied = BundleExporter::copyFile(m_scratch / "real", m_scratch / "copy", nullptr);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->second, 5);
    // The destination exists from the copy just made. `copyFile` refuses to overwrite it and
    // throws, so that a name clash cannot silently replace an attachment.
    EXPECT_THROW((void)BundleExporter::copyFile(m_scratch / "real", m_scratch / "copy", nullptr),
                 workbook::ExportError);
}

TEST_F(BundleExporterTest, LeavesWithheldAttachmentsOutEverywhere) {
    const fs::path photo = source("photo.jpg", "jpeg bytes");
    BundleRequest input = request({message("m1", noon, {attachment("a1", "kept.jpg", photo)}),
                                   message("m2", noon, {attachment("a2", "withheld.jpg", photo)})});
    // The last argument withholds the attachments of "m2"; no text range is given. Both messages
    // use the same source file, so this also shows that withholding goes by message and not by
    // file.
    input.redactions = {Redaction("m2", {}, false, true)};

    const BundleResult result = BundleExporter::export_(input, m_render.step());

    ASSERT_EQ(result.attachments.size(), 1u);
    EXPECT_EQ(result.attachments[0].attachmentID, "a1");
    EXPECT_THAT(readText(result.checksumsURL), Not(HasSubstr("withheld")));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(result.folderURL / "Attachments"), fs::directory_iterator()), 1);
}

TEST_F(BundleExporterTest, MakesNamesUniqueAndNormalised) {
    const fs::path photo = source("photo.jpg", "jpeg bytes");
    // An "e" followed by the combining accent U+0301, which NFC turns into the single character
    // U+00E9. The two look alike but differ in bytes, so a checksum list and a folder in different
    // forms would not match.
    const std::string decomposed = "Cafe\u0301";
    BundleRequest input = request({message("m1",
                                           noon,
                                           {attachment("a1", "Photo.JPG", photo),
                                            attachment("a2", "photo.jpg", photo),
                                            attachment("a3", "../" + decomposed + ".jpg", photo)})});
    input.options.exhibitLabel = decomposed;

    const BundleResult result = BundleExporter::export_(input, m_render.step());

    EXPECT_EQ(result.attachments[0].relativePath, "Attachments/2024-03-02 120000 Photo.JPG");
    // Names are compared without regard to case, because "Photo.JPG" and "photo.jpg" would be one
    // file on a case-insensitive disk. The later one gets the number and keeps its own spelling.
    EXPECT_EQ(result.attachments[1].relativePath, "Attachments/2024-03-02 120000 photo (2).jpg");
    const std::string composed = platform::Unicode::nfc(decomposed);
    // The leading "../" is gone as well, so a file name from a message cannot lead out of the
    // Attachments folder.
    EXPECT_EQ(result.attachments[2].relativePath, "Attachments/2024-03-02 120000 " + composed + ".jpg");
    for (const auto& entry : fs::recursive_directory_iterator(result.folderURL)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name, platform::Unicode::nfc(name));
    }
    EXPECT_EQ(result.pdfURL.filename().string().rfind(composed, 0), 0u);
    EXPECT_THAT(readText(result.checksumsURL), HasSubstr("  " + composed + " - Family"));
    EXPECT_THAT(readText(result.checksumsURL), Not(HasSubstr(decomposed)));
}

TEST_F(BundleExporterTest, SortsChecksumsByCodePoint) {
    std::vector<BundleResult::FileHash> entries{{"Messages.pdf", "1"},
                                                {"Attachments/b", "2"},
                                                {"1 first.pdf", "3"},
                                                {"a.xlsx", "4"},
                                                {"Attachments/a", "5"}};
    BundleExporter::sortFileHashes(entries);
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(entry.relativePath);
    // By code point, digits come before capitals and capitals before small letters: "1" is 0x31,
    // "A" is 0x41, "M" is 0x4D and "a" is 0x61. A sort by language rules could put "a.xlsx" before
    // "Attachments/a", and the list's order would then depend on the machine.
    EXPECT_THAT(paths,
                ElementsAre("1 first.pdf", "Attachments/a", "Attachments/b", "Messages.pdf", "a.xlsx"));
}

TEST_F(BundleExporterTest, GivesTheRendererTheCopiesItMade) {
    const PDFRenderContext context{
        .attachments = {{.attachmentID = "a", .byteCount = 1, .relativePath = "Attachments/x"},
                        {.attachmentID = "a", .byteCount = 2, .relativePath = "Attachments/y"},
                        {.attachmentID = "b", .byteCount = 7}},
        .attachmentNames = {{"a", "x"}, {"b", "z"}},
    };
    const RenderAttachments attachments = context.renderAttachments();
    // Two records share the id "a", and the later size, 2, replaces the earlier one. "b" has no
    // path, so its 7 bytes are left out, yet it still has a display name: the renderer can name an
    // attachment that was not copied.
    EXPECT_EQ(attachments.sizes, (std::map<std::string, std::int64_t>{{"a", 2}}));
    EXPECT_EQ(attachments.displayNames.size(), 2u);
}
// A name in the map wins and is returned as it stands. Without one, the original name is used with
// the terms scrubbed from it, so "my secret.jpg" becomes "my [Redacted].jpg". With no terms it
// comes back unchanged.
TEST(ExportedAttachmentTest, FallsBackToTheScrubbedOriginalName) {
    const std::map<std::string, std::string> names{{"a1", "attachment-1"}};
    const RedactionTerms terms({"secret"});
    EXPECT_EQ(ExportedAttachment::displayNameFor("a1", "secret.jpg", names, terms), "attachment-1");
    EXPECT_EQ(ExportedAttachment::displayNameFor("a2", "my secret.jpg", names, terms), "my [Redacted].jpg");
    EXPECT_EQ(ExportedAttachment::displayNameFor("a2", "my secret.jpg", names, {}), "my secret.jpg");
}
}  // namespace
}  // namespace pelliton
