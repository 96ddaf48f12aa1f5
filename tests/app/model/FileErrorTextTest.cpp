/*
 * Checks the sentence fileErrorText produces from an exception and a file name. A table of
 * hand-built exceptions covers the size rule, the MirovanError kinds, platform file errors and a
 * plain runtime_error, and one loop runs them all through the same call. The last test takes its
 * exception from a real failed read instead, which ties the hand-built platform errors to what
 * readFile actually throws.
 */
#include "app/model/FileErrorText.h"

#include <cerrno>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/model/FileTooLarge.h"
#include "engine/records/MirovanError.h"
#include "platform/Files.h"

namespace mirovan {
namespace {
TEST(FileErrorTextTest, WordsEachFailureForTheFile) {
    // One row of the table; name only labels failures and plays no part in the call.
    struct Case {
        const char* name;
        // Held by pointer to the base class so that different exception types fit in one array
        // without being sliced.
        std::shared_ptr<std::exception> error;
        const char* fileName;
        // The complete sentence is compared, so any change of wording has to be made here as well.
        const char* expected;
    };
    // Details can steer the wording. An unreadableFile whose detail mentions "encoding", in either
    // case, gets the advice to save as CSV UTF-8, while "truncated xref" gets the general text. An
    // unsupported "docx" is quoted as ".docx", but an empty extension falls back to the file name,
    // README. A FileTooLarge message passes through unchanged. For platform errors the leading
    // path is dropped: "/home/u/x.pdf: Permission denied" leaves only "Permission denied" after
    // the quoted name.
    const Case cases[] = {
        {"size rule",
         std::make_shared<FileTooLarge>("\u201c\u2068big.csv\u2069\u201d is larger than 50 MB."),
         "big.csv",
         "\u201c\u2068big.csv\u2069\u201d is larger than 50 MB."},
        {"encoding",
         std::make_shared<MirovanError>(MirovanError::unreadableFile("unknown text encoding")),
         "a.csv",
         "\u201c\u2068a.csv\u2069\u201d uses a text encoding Mirovan doesn't recognise. In Excel or "
         "LibreOffice Calc, "
         "save it "
         "again as CSV UTF-8, then add it again."},
        {"encoding in capitals",
         std::make_shared<MirovanError>(MirovanError::unreadableFile("bad ENCODING")),
         "a.csv",
         "\u201c\u2068a.csv\u2069\u201d uses a text encoding Mirovan doesn't recognise. In Excel or "
         "LibreOffice Calc, "
         "save it "
         "again as CSV UTF-8, then add it again."},
        {"unreadable",
         std::make_shared<MirovanError>(MirovanError::unreadableFile("truncated xref")),
         "x.pdf",
         "Mirovan couldn't read \u201c\u2068x.pdf\u2069\u201d. It may be damaged or not a statement. Try "
         "opening it in a "
         "PDF "
         "viewer first."},
        {"unsupported",
         std::make_shared<MirovanError>(MirovanError::unsupportedFile("docx")),
         "notes.docx",
         "Mirovan reads PDF, image and CSV files. \u201c\u2068.docx\u2069\u201d isn't one of them."},
        {"unsupported without extension",
         std::make_shared<MirovanError>(MirovanError::unsupportedFile("")),
         "README",
         "Mirovan reads PDF, image and CSV files. \u201c\u2068README\u2069\u201d isn't one of them."},
        {"export",
         std::make_shared<MirovanError>(MirovanError::exportFailed("disk full")),
         "x.pdf",
         "Mirovan couldn't save the file: disk full. Check that the folder can be written to and try again."},
        {"engine size limit",
         std::make_shared<MirovanError>(MirovanError::tooLarge("more than 200 MB")),
         "f.pdf",
         "\u201c\u2068f.pdf\u2069\u201d is too large. Limit: more than 200 MB. Split it into smaller files "
         "(for example "
         "one "
         "per month) and add those."},
        {"locked",
         std::make_shared<MirovanError>(MirovanError::encryptedPDF()),
         "x.pdf",
         "This PDF is password-protected. Open it in a PDF viewer, enter the password, and save a copy "
         "without a "
         "password (File > Export as PDF), then add that copy."},
        {"empty",
         std::make_shared<MirovanError>(MirovanError::emptyDocument()),
         "scan.png",
         "Nothing readable was found in \u201c\u2068scan.png\u2069\u201d. If it is a scan, try a sharper "
         "copy."},
        {"permission",
         std::make_shared<platform::FileError>(
             platform::FileError::Kind::permissionDenied, EACCES, "/home/u/x.pdf: Permission denied"),
         "x.pdf",
         "Mirovan couldn't read \u201c\u2068x.pdf\u2069\u201d: Permission denied"},
        {"not regular",
         std::make_shared<platform::FileError>(
             platform::FileError::Kind::notRegularFile, 0, "/home/u/x.pdf: not a regular file"),
         "x.pdf",
         "Mirovan couldn't read \u201c\u2068x.pdf\u2069\u201d: not a regular file"},
        {"other",
         std::make_shared<std::runtime_error>("out of luck"),
         "x.pdf",
         "Mirovan couldn't read \u201c\u2068x.pdf\u2069\u201d: out of luck"},
    };
    for (const Case& c : cases) {
        // All rows share one expectation, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        // Dereferencing gives a base reference to the original object, so its real type can still
        // be told apart inside the call.
        EXPECT_EQ(fileErrorText(*c.error, c.fileName), c.expected);
    }
}

TEST(FileErrorTextTest, DescribesARealReadFailure) {
    try {
        (void)platform::readFile("/nonexistent-mirovan/x.pdf", 1024);
        // FAIL records the failure and returns from the test, so a read that succeeds does not end
        // up in the handler below.
        FAIL() << "read a missing file";
    } catch (const std::exception& error) {
        // The system's text for a missing file follows the name given here, and the folder from
        // the read does not appear.
        EXPECT_EQ(fileErrorText(error, "x.pdf"),
                  "Mirovan couldn't read \u201c\u2068x.pdf\u2069\u201d: No such file or directory");
    }
}
}  // namespace
}  // namespace mirovan
