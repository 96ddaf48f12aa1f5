/*
 * Pins the sentences that MirovanError shows, how the error behaves when thrown, and when two
 * errors are equal. Each error is a case plus, for some cases, a detail that is placed into the
 * sentence. The texts are compared word for word, so a change in wording has to be made here as
 * well.
 */
#include "engine/records/MirovanError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/RecordPrinters.h"

using mirovan::MirovanError;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(MirovanErrorTest, DescribesEveryCaseWordForWord) {
    // The detail goes in unchanged, even when it is empty: that row expects "convert: . Split",
    // with nothing between the colon and the full stop. The last two cases have fixed sentences
    // without a detail.
    const std::pair<MirovanError, std::string_view> cases[] = {
        {MirovanError::unreadableFile("a.pdf"), "The file could not be read: a.pdf"},
        {MirovanError::unreadableFile("unknown text encoding"),
         "The file could not be read: unknown text encoding"},
        {MirovanError::unsupportedFile(".docx"), "This kind of file isn't supported: .docx"},
        {MirovanError::exportFailed("disk full"), "The export failed: disk full"},
        {MirovanError::tooLarge("more than 500 pages"),
         "This file is too large to convert: more than 500 pages. Split it into smaller files (for example "
         "one per "
         "month) and add those."},
        {MirovanError::tooLarge(""),
         "This file is too large to convert: . Split it into smaller files (for example one per month) and "
         "add "
         "those."},
        {MirovanError::encryptedPDF(),
         "This PDF is password-protected. Open it in a PDF viewer, enter the password, and save a copy "
         "without a "
         "password (File > Export as PDF), then add that copy."},
        {MirovanError::emptyDocument(), "The file has no pages or text."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        // what() must carry the same sentence as description(). The copy into std::string is
        // needed because EXPECT_STREQ reads up to a terminating NUL, which a string_view does not
        // promise.
        EXPECT_STREQ(error.what(), std::string(text).c_str());
    }
}

TEST(MirovanErrorTest, ThrowsWithItsSentence) {
    // Confirms that the error can be caught by its own type and still carries the full sentence.
    EXPECT_THAT([] { throw MirovanError::emptyDocument(); },
                ThrowsMessage<MirovanError>(StrEq("The file has no pages or text.")));
}

TEST(MirovanErrorTest, EqualsByCaseAndDetail) {
    EXPECT_EQ(MirovanError::encryptedPDF(), MirovanError::encryptedPDF());
    EXPECT_NE(MirovanError::encryptedPDF(), MirovanError::emptyDocument());
    EXPECT_NE(MirovanError::unreadableFile("a.pdf"), MirovanError::unreadableFile("b.pdf"));
    // The same detail under another case is a different error.
    EXPECT_NE(MirovanError::unreadableFile("a.pdf"), MirovanError::unsupportedFile("a.pdf"));
    // A detail handed to a case that takes none must not count, so this equals the error built by
    // the factory function.
    EXPECT_EQ(MirovanError(MirovanError::Case::emptyDocument, "ignored"), MirovanError::emptyDocument());
}
