/*
 * Checks which commands are enabled for a given model and what goes into the support mail. The
 * command tests use the model harness to bring files into a phase and then compare the whole
 * CommandStates or single flags; the mail tests need no model. The update check also depends on an
 * environment variable, which is process-wide, so the fixture clears it around each test.
 */
#include "app/model/Commands.h"

#include <cstdlib>
#include <string>

#include <QUrlQuery>
#include <gtest/gtest.h>

#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
class CommandsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // A value inherited from the shell would turn checkForUpdates off and fail the comparisons
        // of whole states.
        unsetenv("MIROVAN_NO_UPDATER");
    }
    void TearDown() override {
        // TearDown runs even after a failed assertion, so a value set halfway through a test can't
        // reach the next one.
        unsetenv("MIROVAN_NO_UPDATER");
        ModelTest::TearDown();
    }
};

TEST_F(CommandsTest, NoFilesLeavesOnlyTheAlwaysEnabledCommands) {
    // Comparing the whole struct also covers the commands not named here, which keep their
    // defaults.
    EXPECT_EQ(Commands::states(*model), (CommandStates{.checkForUpdates = true}));
}

TEST_F(CommandsTest, ExportAllWaitsForASecondResult) {
    addAndCollect({write("a.csv")});
    runAll();
    model->setSelection(at(0).id);
    ASSERT_TRUE(at(0).result);
    EXPECT_EQ(Commands::states(*model),
              (CommandStates{.exportSelected = true,
                             .exportAll = false,
                             .removeFile = true,
                             .removeAll = true,
                             .findTransactions = true,
                             .checkForUpdates = true}));

    addAndCollect({write("b.csv")});
    // Two files are listed but only one has a result: results count, not files.
    EXPECT_FALSE(Commands::states(*model).exportAll);
    runAll();
    EXPECT_TRUE(Commands::states(*model).exportAll);
}

TEST_F(CommandsTest, ASelectedFileWithoutAResultCanOnlyBeRemoved) {
    // Two files run at a time, so the third stays queued and has no result.
    addAndCollect({write("a.csv"), write("b.csv"), write("c.csv")});
    ASSERT_EQ(at(2).phase, FilePhase::queued);
    model->setSelection(at(2).id);
    const CommandStates states = Commands::states(*model);
    EXPECT_TRUE(states.removeFile);
    EXPECT_TRUE(states.removeAll);
    EXPECT_FALSE(states.exportSelected);
    EXPECT_FALSE(states.findTransactions);
}

TEST_F(CommandsTest, AnyValueOfTheNoUpdaterVariableDisablesTheUpdateCheck) {
    // The empty string counts too: being set is what matters, not the value.
    for (const char* value : {"1", ""}) {
        SCOPED_TRACE(value);
        setenv("MIROVAN_NO_UPDATER", value, /*overwrite=*/1);
        EXPECT_FALSE(Commands::states(*model).checkForUpdates);
    }
    unsetenv("MIROVAN_NO_UPDATER");
    EXPECT_TRUE(Commands::states(*model).checkForUpdates);
}

TEST(SupportMailTest, CarriesSubjectThenBodyFullyEncoded) {
    const QUrl url = Commands::makeSupportMailURL("1.0", "42", "6.1.0");
    EXPECT_EQ(url.scheme(), "mailto");
    const QString encoded = QString::fromUtf8(url.toEncoded());
    EXPECT_FALSE(encoded.contains(' '));
    EXPECT_FALSE(encoded.contains('\n'));
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // Order matters as well as content, so the items are checked by index.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].first, "subject");
    EXPECT_EQ(items[0].second, "Mirovan");
    EXPECT_EQ(items[1].first, "body");
    EXPECT_EQ(
        items[1].second.toStdString(),
        "\n\n\nMirovan 1.0 (42), Linux 6.1.0\nPlease don't attach statements; a description is enough.");
}

TEST(SupportMailTest, AnEmptyVersionOrBuildIsAQuestionMark) {
    const QUrlQuery query(Commands::makeSupportMailURL("", "", "6.1.0"));
    EXPECT_TRUE(query.queryItemValue("body", QUrl::FullyDecoded).contains("Mirovan ? (?), Linux 6.1.0"));
}

TEST(SupportMailTest, TakesTheFirstThreeNumbersOfTheKernelRelease) {
    // Whatever follows the third number is dropped, and missing numbers become 0, so "6.7" gives
    // "6.7.0".
    const std::pair<std::string, std::string> cases[] = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"5.10.209-1", "5.10.209"},
        {"6.7", "6.7.0"},
        {"", "0.0.0"},
    };
    for (const auto& [release, expected] : cases) {
        SCOPED_TRACE(release);
        EXPECT_EQ(Commands::systemVersion(release), expected);
    }
}
}  // namespace
}  // namespace mirovan::testing_model
