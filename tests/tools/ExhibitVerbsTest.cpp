/*
 * Renders a fixture selection to PDF through the probe's render verb, then checks the file from
 * outside with pdfinfo and pdftotext, which must both be installed. The selection and its options
 * are first written as JSON files, because the verb takes paths. The page count is compared
 * between the verb's report and pdfinfo, and the redaction is checked in the text extracted from
 * the finished pages.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/messages/render/ExhibitSelections.h"
#include "tests/tools/ProbeRun.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
using namespace exhibit_fixtures;

TEST(ExhibitVerbsTest, RendersASelectionAndReportsWhatPdfinfoCounts) {
    TemporaryFolder folder("exhibit-verb");
    const Fixture fixture = basic(folder.path);
    // Started as an array and not left as a default json value, which is null: a fixture without
    // messages or calls would otherwise be written as null instead of an empty list.
    nlohmann::json messages = nlohmann::json::array();
    for (const Message& message : fixture.selection.messages) messages.push_back(writeValue(message));
    nlohmann::json calls = nlohmann::json::array();
    for (const Call& call : fixture.selection.calls) calls.push_back(writeValue(call));
    const nlohmann::json selection = {{"conversation", writeValue(fixture.selection.conversation)},
                                      {"messages", messages},
                                      {"calls", calls}};
    // The unnamed streams close their files at the end of each statement, so both are complete
    // before the verb reads them.
    std::ofstream(folder.path / "selection.json") << selection.dump();
    std::ofstream(folder.path / "options.json") << writeValue(fixture.options).dump();
    const std::string pdf = (folder.path / "out.pdf").string();
    const auto result = tests::runVerb("render",
                                       {(folder.path / "selection.json").string(),
                                        pdf,
                                        "--options",
                                        (folder.path / "options.json").string(),
                                        "--terms",
                                        "secret",
                                        "--page-size",
                                        "a4",
                                        "--export-date",
                                        "2024-06-01T12:00:00Z"});
    EXPECT_EQ(result.status, 0);
    const std::string info = run("pdfinfo '" + pdf + "'");
    // The spaces match the column layout of pdfinfo, and the newline closes the number, so a count
    // of 1 cannot match a line that says 12.
    EXPECT_NE(info.find("Pages:           " + result.output["pageCount"].dump() + "\n"), std::string::npos)
        << info;
    // A4 is 210 by 297 mm, which at 72 points to the inch gives these figures.
    EXPECT_NE(info.find("595.28 x 841.89 pts"), std::string::npos) << info;
    EXPECT_EQ(result.output["batesRange"]["first"], "ABC000001");
    EXPECT_EQ(result.output["embeddedImageCount"], 2);
    EXPECT_EQ(result.output["missingAttachmentIDs"], nlohmann::json({"a-gone"}));
    // One path is not enough, as the verb needs both a selection and a place for the PDF.
    EXPECT_THROW((void)tests::runVerb("render", {pdf}), UsageError);

    // The term is gone from the message it was in, and the verification page counts that message.
    const std::string text = run("pdftotext -layout '" + pdf + "' -");
    // Only the term itself is replaced: "secret code" becomes "[Redacted] code", and the words
    // around it have to stay readable.
    EXPECT_EQ(text.find("secret code"), std::string::npos) << text;
    EXPECT_NE(text.find("The [Redacted] code is in the shed"), std::string::npos) << text;
    EXPECT_NE(text.find("1 message(s) with redacted text"), std::string::npos) << text;
}
}  // namespace
}  // namespace pelliton::Probe
