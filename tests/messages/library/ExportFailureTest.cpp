/*
 * Checks the sentences a user reads when an export fails. Tables pair a stored exception with the
 * expected text; each entry is rethrown and caught as std::exception, so the functions under test
 * get only a base reference and have to tell the real type themselves. The first test covers the
 * bare reason, the second its wrapping in a LibraryError, and the last one drives the real PDF
 * renderer against a folder that cannot be written to.
 */
#include "messages/library/ExportFailure.h"

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "messages/library/LibraryError.h"
#include "messages/render/ExhibitPDFRenderer.h"
#include "platform/Files.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/messages/render/ExhibitSelections.h"
#include "workbook/ExportError.h"

namespace pelliton {
namespace {
TEST(ExportFailureTest, TellsTheUserWhatWentWrong) {
    using Kind = platform::FileError::Kind;
    // Standard library calls report through this type instead of FileError. EROFS has to read the
    // same as EACCES does in a FileError: either way, another folder is what helps.
    const std::filesystem::filesystem_error readOnly("rename",
                                                     std::error_code(EROFS, std::system_category()));
    // An exception_ptr keeps the full type of each entry, where an array of std::exception would
    // slice it. A system code with a sentence of its own wins over the error's case:
    // fileNotWritten with ENOSPC reads as a full disk. With EIO, or with no code, the same case
    // falls back to the general sentence with the error's own text in brackets.
    const std::pair<std::exception_ptr, std::string> cases[] = {
        {std::make_exception_ptr(platform::FileError(Kind::ioError, ENOSPC, "x")),
         "There is not enough free space on the disk."},
        {std::make_exception_ptr(platform::FileError(Kind::permissionDenied, EACCES, "x")),
         "The chosen folder cannot be written to. Choose another folder."},
        {std::make_exception_ptr(readOnly), "The chosen folder cannot be written to. Choose another folder."},
        {std::make_exception_ptr(
             workbook::ExportError(workbook::ExportError::Case::cannotCreateFolder, "/a")),
         "The export folder could not be created. Choose another folder."},
        {std::make_exception_ptr(workbook::ExportError(workbook::ExportError::Case::fileNotWritten, "a.pdf")),
         "Something went wrong while writing the files (The file was not written: a.pdf)."},
        {std::make_exception_ptr(platform::FileError(Kind::notFound, ENOENT, "gone")),
         "Something went wrong while writing the files (gone)."},
        // The PDF step carries the system's code with its own errors.
        {std::make_exception_ptr(
             workbook::ExportError(workbook::ExportError::Case::fileNotWritten, "a.pdf", ENOSPC)),
         "There is not enough free space on the disk."},
        {std::make_exception_ptr(
             workbook::ExportError(workbook::ExportError::Case::fileNotWritten, "a.pdf", EROFS)),
         "The chosen folder cannot be written to. Choose another folder."},
        {std::make_exception_ptr(
             workbook::ExportError(workbook::ExportError::Case::fileNotWritten, "a.pdf", EIO)),
         "Something went wrong while writing the files (The file was not written: a.pdf)."},
        {std::make_exception_ptr(ExhibitRenderError(
             ExhibitRenderError::Case::cannotCreatePDFContext, *FileURL::fromPath("/a.pdf"), EACCES)),
         "The chosen folder cannot be written to. Choose another folder."},
    };
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(expected);
        try {
            // This throws for each entry, so the check in the handler cannot be skipped without
            // notice.
            std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            EXPECT_EQ(ExportFailure::reason(caught), expected);
        }
    }
    // A plain runtime_error carries neither code nor case, so the flag alone picks this sentence.
    // Without it the text would appear in brackets, as "odd" does in the next test.
    EXPECT_EQ(ExportFailure::reason(std::runtime_error("layout"), /*isRenderError=*/true),
              "The PDF could not be created.");
}
TEST(ExportFailureTest, MapsAWritingFailureToALibraryError) {
    using Kind = platform::FileError::Kind;
    // No system code is given here, so the PDF sentence is expected. The same case with EACCES, in
    // the test above, reads as a folder problem instead.
    const ExhibitRenderError render(ExhibitRenderError::Case::cannotCreatePDFContext,
                                    *FileURL::fromPath("/tmp/a.pdf"));
    const std::pair<std::exception_ptr, LibraryError> cases[] = {
        // A library error passes through, whatever its case.
        {std::make_exception_ptr(LibraryError::exportFailed("earlier")),
         LibraryError::exportFailed("earlier")},
        {std::make_exception_ptr(LibraryError::nothingToExport()), LibraryError::nothingToExport()},
        {std::make_exception_ptr(render), LibraryError::exportFailed("The PDF could not be created.")},
        {std::make_exception_ptr(platform::FileError(Kind::ioError, ENOSPC, "x")),
         LibraryError::exportFailed("There is not enough free space on the disk.")},
        {std::make_exception_ptr(
             workbook::ExportError(workbook::ExportError::Case::cannotCreateFolder, "/a")),
         LibraryError::exportFailed("The export folder could not be created. Choose another folder.")},
        {std::make_exception_ptr(std::runtime_error("odd")),
         LibraryError::exportFailed("Something went wrong while writing the files (odd).")},
    };
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(expected.what());
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& caught) {
            EXPECT_EQ(LibraryError::exportFailure(caught), expected);
        }
    }
    // The reason is what the LibraryError is built from; what() puts the opening sentence in front
    // of it. This pins the complete text once.
    EXPECT_STREQ(LibraryError::exportFailure(std::runtime_error("odd")).what(),
                 "The export could not be finished. Something went wrong while writing the files (odd).");
}
}  // namespace
}  // namespace pelliton

namespace pelliton {
namespace {
TEST(ExportFailureTest, TellsWhenThePDFsFolderCannotBeWrittenTo) {
    // Regression for issue 48: the PDF step's failures read as a generic write failure.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("unwritable-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Replaces the mode with 0555. Reading and entering stay allowed, so creating the PDF is the
    // step that fails, not finding the folder.
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec);
    // Root writes into any folder, so the render runs as nobody then.
    const std::string told = testing::inChildAsNobody([&folder] {
        // The outcome leaves this body as a string, and the comparison is made after it has
        // returned.
        ExportSelection selection;
        selection.messages = {exhibit_fixtures::message("a", 7.0e8, false, "hello")};
        ExhibitOptions options;
        options.timeZone = workbook::TimeZone::utc();
        try {
            (void)ExhibitPDFRenderer{}.render(selection,
                                              {},
                                              options,
                                              {},
                                              RenderAttachments{},
                                              *FileURL::fromPath((folder / "x.pdf").string()));
        } catch (const std::exception& error) {
            return std::string(LibraryError::exportFailure(error).what());
        }
        // Reached only when the render succeeds. The word differs from the expected sentence, so a
        // folder that could be written to after all fails the test.
        return std::string("written");
    });
    // Runs before the check, so a mismatch leaves no folder behind. Removing an empty folder needs
    // write permission on its parent, not on itself, so the mode need not be set back.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(
        told,
        "The export could not be finished. The chosen folder cannot be written to. Choose another folder.");
}
}  // namespace
}  // namespace pelliton
