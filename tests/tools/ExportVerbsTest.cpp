/*
 * Checks the `redact` and `names` verbs by handing tests::runVerb a verb with its arguments and
 * comparing the exit status and the JSON output with literal values. Bad usage does not come back
 * as a status here: it reaches the test as a thrown UsageError, so those cases use EXPECT_THROW.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/tools/ProbeRun.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
TEST(ExportVerbsTest, RedactsAText) {
    const auto result =
        tests::runVerb("redact", {"--term", "secret", "--term", "\u200B", "--text", "Top SECRET plan"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output["terms"], nlohmann::json({"secret"}));
    // Ranges are half open: in "Top SECRET plan" the S is at 4 and the T at 9, so the match ends
    // at 10. It is found although the term was given in lower case.
    EXPECT_EQ(result.output["ranges"], nlohmann::json::parse("[[4,10]]"));
    EXPECT_EQ(result.output["scrubbed"], "Top [Redacted] plan");
    EXPECT_EQ(result.output["rejected"][0]["term"], "\u200B");
    EXPECT_THROW((void)tests::runVerb("redact", {"--term", "x"}), UsageError);
}

TEST(ExportVerbsTest, NamesTheFolderAndFiles) {
    const auto result = tests::runVerb("names", {"--title",     "Family",
                                                 "--label",     "A-7",
                                                 "--from",      "2024-03-03",
                                                 "--to",        "2024-03-09T23:00:00Z",
                                                 "--zone",      "UTC",
                                                 "--term",      "march",
                                                 "--file-name", "photo.jpg",
                                                 "--file-name", "PHOTO.JPG",
                                                 "--file-name", "Invoice-March.pdf",
                                                 "--file-name", "../../etc/passwd"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output["folderBaseName"], "A-7 - Family - 2024-03-03 to 2024-03-09");
    // PHOTO.JPG equals photo.jpg once case is ignored, so it gets (2). The third name contains the
    // term `march` and is replaced by its position in the list, and the path keeps only its last
    // component.
    EXPECT_EQ(result.output["fileNames"],
              nlohmann::json({"photo.jpg", "PHOTO (2).JPG", "attachment-3.pdf", "passwd"}));
    EXPECT_THROW((void)tests::runVerb("names", {"--title", "x", "--zone", "Nowhere/Else"}), UsageError);
    EXPECT_THROW((void)tests::runVerb(
                     "names", {"--title", "x", "--zone", "UTC", "--from", "2024-13", "--to", "2024-03-03"}),
                 UsageError);
}
}  // namespace
}  // namespace pelliton::Probe
