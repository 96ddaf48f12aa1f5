/*
 * Checks the words and choices the sidebar gives for a statement file: the name read out for its
 * row, the row's menu, the ids behind a delete, and the count in the footer. The files are built
 * by hand with a chosen phase and result, so nothing is converted here. For a finished file the
 * status word comes from the reconciliation in its result, while the menu is chosen from the phase
 * alone.
 */
#include "app/model/SidebarRows.h"

#include <tuple>

#include <gtest/gtest.h>

#include "engine/records/ConversionResult.h"
#include "tests/support/Decimals.h"

namespace mirovan {
namespace {
using SidebarRows::MenuItem;

// The status is set while the result is still mutable; the result is then moved into a shared
// const object, which is the form a file holds.
std::shared_ptr<const ConversionResult> resultWith(ReconciliationStatus status) {
    ConversionResult result;
    result.reconciliation.status = status;
    return std::make_shared<const ConversionResult>(std::move(result));
}

// Phase and result are set independently, so a test can make a finished file that has no result.
StatementFile march(FilePhase phase, std::shared_ptr<const ConversionResult> result = nullptr) {
    StatementFile file = StatementFile::added("/statements/March.pdf", "/statements");
    file.phase = phase;
    file.result = std::move(result);
    return file;
}

TEST(SidebarRowsTest, ReadsEachRowOutWithItsStatusWord) {
    const std::tuple<StatementFile, std::string_view> cases[] = {
        {march(FilePhase::queued), "March.pdf, reading"},
        {march(FilePhase::running), "March.pdf, reading"},
        {march(FilePhase::done, resultWith(ReconciliationStatus::balanced())), "March.pdf, balanced"},
        {march(FilePhase::done, resultWith(ReconciliationStatus::unbalanced(dec("5.00")))),
         "March.pdf, doesn't add up"},
        {march(FilePhase::done), "March.pdf, can't check totals"},
        {march(FilePhase::done, resultWith(ReconciliationStatus::notCheckable())),
         "March.pdf, can't check totals"},
        {march(FilePhase::failed), "March.pdf, couldn't be read"},
        {march(FilePhase::cancelled), "March.pdf, cancelled"},
    };
    for (const auto& [file, expected] : cases) {
        // Names the failing case, since the loop checks them all at one line.
        SCOPED_TRACE(expected);
        EXPECT_EQ(SidebarRows::accessibleName(file), expected);
    }
}

TEST(SidebarRowsTest, MenuOffersTryAgainOrCancelByPhase) {
    using Items = std::vector<MenuItem>;
    const Items plain{MenuItem::showInFileManager, MenuItem::divider, MenuItem::remove};
    const Items retry{MenuItem::showInFileManager, MenuItem::tryAgain, MenuItem::divider, MenuItem::remove};
    const Items cancel{
        MenuItem::showInFileManager, MenuItem::cancelReading, MenuItem::divider, MenuItem::remove};
    EXPECT_EQ(SidebarRows::menu(FilePhase::done), plain);
    EXPECT_EQ(SidebarRows::menu(FilePhase::failed), retry);
    EXPECT_EQ(SidebarRows::menu(FilePhase::cancelled), retry);
    EXPECT_EQ(SidebarRows::menu(FilePhase::queued), cancel);
    EXPECT_EQ(SidebarRows::menu(FilePhase::running), cancel);
}

TEST(SidebarRowsTest, DeleteActionTakesEveryIdBeforeRemoving) {
    const std::vector<StatementFile> files{StatementFile::added("/A.csv", "/"),
                                           StatementFile::added("/B.csv", "/"),
                                           StatementFile::added("/C.csv", "/")};
    // Offsets given as 2, 0 come back in list order: the id of A, then that of C.
    EXPECT_EQ(SidebarRows::idsAtOffsets(files, {2, 0}), (std::vector<QUuid>{files[0].id, files[2].id}));
    // Offset 1 given twice yields B once, and 7, past the end of three files, is skipped.
    EXPECT_EQ(SidebarRows::idsAtOffsets(files, {1, 1, 7}), std::vector<QUuid>{files[1].id});
    EXPECT_TRUE(SidebarRows::idsAtOffsets(files, {}).empty());
}

TEST(SidebarRowsTest, FooterCountsTheFiles) {
    EXPECT_EQ(SidebarRows::footerCount(0), "");
    EXPECT_EQ(SidebarRows::footerCount(1), "1 file");
    EXPECT_EQ(SidebarRows::footerCount(3), "3 files");
}
}  // namespace
}  // namespace mirovan
