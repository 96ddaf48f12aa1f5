/*
 * Pins the wording of the export errors and their equality, driving one table of case, payload and
 * message through the constructor, what(), description() and ==.
 */
#include "workbook/ExportError.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {
TEST(ExportErrorTest, SaysEachCaseInItsOwnWords) {
    using Case = ExportError::Case;
    // The last two cases have fixed messages, so their payload is left empty.
    const std::tuple<Case, std::string, std::string_view> cases[] = {
        {Case::invalidEntryName, "a/../b", "Invalid archive entry name: a/../b"},
        {Case::cannotCreateFolder, "/tmp/x", "Could not create the export folder at /tmp/x."},
        {Case::fileNotWritten, "deflate", "The file was not written: deflate"},
        {Case::archiveTooLarge, "", "The archive is larger than 4 GB, which needs ZIP64 (not supported)."},
        {Case::tooManyEntries, "", "The archive has more than 65,535 entries (not supported)."},
    };
    for (const auto& [kind, payload, text] : cases) {
        SCOPED_TRACE(text);
        const ExportError error(kind, payload);
        // The expected text is a string_view, so characters are compared and not pointers.
        EXPECT_EQ(error.what(), text);
        EXPECT_EQ(error.description(), text);
        EXPECT_EQ(error, ExportError(kind, payload));
    }
    // The same case with different payloads is a different error.
    EXPECT_FALSE(ExportError(Case::fileNotWritten, "a") == ExportError(Case::fileNotWritten, "b"));
}
}  // namespace
}  // namespace workbook
