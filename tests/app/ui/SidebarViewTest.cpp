/*
 * Runs the sidebar against the fixture's model and checks that both stay in step: files added to
 * the model become rows, and clicks and keys in the list change the model. Added files stay in the
 * reading state until runAll() lets them finish, so tests can look at both stages. Rows are found
 * by file id, and several tests compare row addresses to show that a row is changed in place, not
 * rebuilt. Only rows near the visible part have a widget, so looking up a distant one gives null.
 */
#include "app/ui/SidebarView.h"

#include <algorithm>
#include <map>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/ui/FileRow.h"
#include "app/ui/Labels.h"
#include "app/ui/StatusViews.h"
#include "app/ui/Symbol.h"
#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
// Each test makes its own SidebarView as a local variable, so the view is gone before the fixture
// tears down the model it refers to.
class SidebarViewTest : public ModelTest {
protected:
    /// Clicks the row with the keyboard `modifiers` held, as Ctrl- and Shift-clicks take several rows.
    static void clickRow(QListWidget& list, int row, Qt::KeyboardModifiers modifiers = {}) {
        // Item views take their mouse events on the viewport, and visualItemRect() uses the
        // viewport's coordinates. The row must be scrolled into view, or the click lands outside
        // it.
        QTest::mouseClick(
            list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(list.item(row)).center());
    }

    // Gives the names in the model's order, but reads them from the row widgets. Each file needs a
    // widget, so this suits short lists only.
    [[nodiscard]] std::vector<QString> accessibleNames(const SidebarView& sidebar) const {
        std::vector<QString> names;
        for (const StatementFile& file : model->files())
            names.push_back(sidebar.row(file.id)->accessibleName());
        return names;
    }
};

TEST_F(SidebarViewTest, EmptyListSaysSoAndHasNoFooter) {
    SidebarView sidebar(*model);
    sidebar.show();
    // The sidebar is shown before this, as isVisible() would be false for any child of a hidden
    // parent and the check would prove nothing.
    EXPECT_FALSE(sidebar.findChild<QPushButton*>("sidebar.clearAll")->isVisible());
    EXPECT_TRUE(sidebar.emptyText()->isVisible());
    EXPECT_EQ(sidebar.emptyText()->text(), "No files yet");
    addAndCollect({write("March.pdf")});
    EXPECT_FALSE(sidebar.emptyText()->isVisible());
    EXPECT_EQ(sidebar.findChild<QLabel*>("sidebar.count")->text(), "1 file");
}

TEST_F(SidebarViewTest, ContextMenuOffersWhatThePhaseAllows) {
    SidebarView sidebar(*model);
    // Builds a file that is not in the model and sets just its phase, so differences between the
    // menus come from the phase alone.
    const auto titles = [&](FilePhase phase) {
        StatementFile file = StatementFile::added("/March.pdf", "/");
        file.phase = phase;
        QStringList shown;
        const std::unique_ptr<QMenu> menu = sidebar.contextMenu(file);
        // A separator has no text of its own. The dash stands in for it, so its place in the menu
        // is checked as well.
        for (const QAction* action : menu->actions()) shown << (action->isSeparator() ? "—" : action->text());
        return shown;
    };
    EXPECT_EQ(titles(FilePhase::done), (QStringList{"Show in the file manager", "—", "Remove"}));
    EXPECT_EQ(titles(FilePhase::failed),
              (QStringList{"Show in the file manager", "Try Again", "—", "Remove"}));
    EXPECT_EQ(titles(FilePhase::cancelled),
              (QStringList{"Show in the file manager", "Try Again", "—", "Remove"}));
    EXPECT_EQ(titles(FilePhase::running),
              (QStringList{"Show in the file manager", "Cancel Reading", "—", "Remove"}));
}

TEST_F(SidebarViewTest, ProgressReportChangesOnlyItsOwnRow) {
    engine->report =
        ConversionProgress{.phase = ConversionProgress::Phase::reading, .page = 3, .pageCount = 12};
    SidebarView sidebar(*model);
    addAndCollect({write("A.csv"), write("B.csv"), write("C.csv")});
    std::vector<FileRow*> before;
    for (const StatementFile& file : model->files()) before.push_back(sidebar.row(file.id));
    // Reports progress for the first file while all three are still listed as reading.
    model->updateProgress(
        ConversionProgress{.phase = ConversionProgress::Phase::reading, .page = 3, .pageCount = 12},
        at(0).id);
    std::vector<FileRow*> after;
    for (const StatementFile& file : model->files()) after.push_back(sidebar.row(file.id));
    // Compares addresses, not contents: equal lists mean that the report replaced none of the row
    // widgets.
    EXPECT_EQ(before, after);
}

TEST_F(SidebarViewTest, RowsReadOutTheirStatusAndTheFooterFollowsTheQueue) {
    SidebarView sidebar(*model);
    sidebar.show();
    // Nothing has run yet, so all three files are still being read, and both footer buttons have
    // something to act on.
    addAndCollect({write("March.pdf"), write("April.pdf"), write("May.pdf")});
    EXPECT_EQ(accessibleNames(sidebar),
              (std::vector<QString>{"March.pdf, reading", "April.pdf, reading", "May.pdf, reading"}));
    auto* cancelAll = sidebar.findChild<QPushButton*>("sidebar.cancelAll");
    auto* clearAll = sidebar.findChild<QPushButton*>("sidebar.clearAll");
    EXPECT_TRUE(cancelAll->isVisible());
    EXPECT_TRUE(clearAll->isVisible());
    FileRow* march = sidebar.row(at(0).id);
    EXPECT_TRUE(march->cancelButton()->isVisible());
    EXPECT_EQ(march->cancelButton()->toolTip(), "Stop reading this file");
    EXPECT_EQ(march->cancelButton()->accessibleName(), "Cancel reading March.pdf");

    runAll();
    EXPECT_EQ(accessibleNames(sidebar),
              (std::vector<QString>{"March.pdf, balanced", "April.pdf, balanced", "May.pdf, balanced"}));
    // With no file left to read there is nothing to cancel, while the finished files can still be
    // cleared.
    EXPECT_FALSE(cancelAll->isVisible());
    EXPECT_TRUE(clearAll->isVisible());
    EXPECT_EQ(sidebar.row(at(0).id), march);  // the same row, changed in place
    EXPECT_FALSE(march->cancelButton()->isVisible());

    clearAll->click();
    // The click only raises the question in the model. All three files stay until it is answered.
    EXPECT_TRUE(model->confirmClearAll());
    EXPECT_EQ(model->files().size(), 3u);
}

TEST_F(SidebarViewTest, CancelButtonCancelsItsFile) {
    SidebarView sidebar(*model);
    addAndCollect({write("March.pdf")});
    sidebar.row(at(0).id)->cancelButton()->click();
    // The file was cancelled before the pending work runs, and finishing that work must not turn
    // its status into "balanced".
    runAll();
    EXPECT_EQ(sidebar.row(at(0).id)->accessibleName(), "March.pdf, cancelled");
}

TEST_F(SidebarViewTest, SelectionFollowsTheModelBothWaysAndDeleteRemovesIt) {
    SidebarView sidebar(*model);
    sidebar.show();
    addAndCollect({write("A.csv"), write("B.csv"), write("C.csv")});
    // First from the model to the list, then from the list to the model, with a different row each
    // time so that neither check can pass on an old value.
    model->setSelection(at(1).id);
    EXPECT_EQ(sidebar.list()->currentRow(), 1);
    sidebar.list()->setCurrentRow(2);
    EXPECT_EQ(model->selection(), at(2).id);

    sidebar.activateWindow();
    // The list can hold keyboard focus only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    sidebar.list()->setFocus();
    QTest::keyClick(sidebar.list(), Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.csv", "B.csv"}));
    // With the selection cleared, the second Delete has nothing to act on, so the two files left
    // must stay.
    model->setSelection(std::nullopt);
    QTest::keyClick(sidebar.list(), Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.csv", "B.csv"}));
}

TEST_F(SidebarViewTest, NoFilesYetStaysCentredAtStartAndAfterResizes) {
    SidebarView sidebar(*model);
    sidebar.resize(240, 500);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    // The first size equals the starting one, the second is wider and lower, and the third is
    // narrower and taller, so both directions change.
    for (const QSize size : {QSize(240, 500), QSize(420, 300), QSize(180, 800)}) {
        SCOPED_TRACE(size.width());
        sidebar.resize(size);
        QApplication::processEvents();
        const QWidget* viewport = sidebar.list()->viewport();
        // The label fills the whole viewport and centres its own text. A label that kept its old
        // size would put the text off centre after a resize.
        EXPECT_EQ(sidebar.emptyText()->geometry(), viewport->rect());
        EXPECT_EQ(sidebar.emptyText()->alignment(), Qt::AlignCenter);
    }
}

TEST_F(SidebarViewTest, ShiftAndCtrlClicksTakeSeveralRowsThatDeleteRemovesTogether) {
    SidebarView sidebar(*model);
    sidebar.resize(260, 600);
    sidebar.show();
    addAndCollect(
        {write("A.csv"), write("B.csv"), write("C.csv"), write("D.csv"), write("E.csv"), write("F.csv")});
    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    QListWidget& list = *sidebar.list();
    // Rows 0, 2 and 4 are A, C and E, picked with gaps so that the rows between them must survive.
    // Delete then leaves B, D and F.
    clickRow(list, 0);
    clickRow(list, 2, Qt::ControlModifier);
    clickRow(list, 4, Qt::ControlModifier);
    EXPECT_EQ(list.selectedItems().size(), 3);
    EXPECT_EQ(model->selection(), at(4).id);  // the row clicked last
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"B.csv", "D.csv", "F.csv"}));

    // The list is now B, D, F. Shift extends the selection from row 0 to row 1, so B and D go and
    // F stays.
    clickRow(list, 0);
    clickRow(list, 1, Qt::ShiftModifier);
    EXPECT_EQ(list.selectedItems().size(), 2);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"F.csv"}));
}

// Issue 58: rows highlighted before an add stayed highlighted beside the new file, often scrolled out
// of view, and the next Delete removed them with it.
TEST_F(SidebarViewTest, AnAddHighlightsTheFileItChoseAlone) {
    SidebarView sidebar(*model);
    sidebar.resize(260, 600);
    sidebar.show();
    addAndCollect({write("A.csv"), write("B.csv"), write("C.csv")});
    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    QListWidget& list = *sidebar.list();
    // selectedItems() promises no order, so the row numbers are sorted before they are compared.
    const auto highlighted = [&] {
        std::vector<int> rows;
        for (const QListWidgetItem* item : list.selectedItems()) rows.push_back(list.row(item));
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    clickRow(list, 0);
    clickRow(list, 2, Qt::ControlModifier);
    ASSERT_EQ(highlighted(), (std::vector<int>{0, 2}));

    addAndCollect({write("D.csv")});  // a new file
    EXPECT_EQ(highlighted(), std::vector<int>{3});
    // Delete shows what the highlight really covers: only D goes, while A and C, highlighted
    // before the add, stay.
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.csv", "B.csv", "C.csv"}));

    // A file listed already, and already the model's selection: it too is highlighted alone.
    clickRow(list, 0);
    clickRow(list, 2, Qt::ControlModifier);
    ASSERT_EQ(model->selection(), at(2).id);
    // C is the model's selection before and after this add, so the selection's value doesn't
    // change. A sidebar that reacted only to a changed value would leave row 0 highlighted, and
    // the next Delete would take A as well.
    addAndCollect({root() / "C.csv"});
    EXPECT_EQ(highlighted(), std::vector<int>{2});
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.csv", "B.csv"}));
}

TEST_F(SidebarViewTest, FilesThatComeAndGoLeaveTheOtherRowsInPlace) {
    SidebarView sidebar(*model);
    sidebar.show();
    addAndCollect({write("A.csv"), write("B.csv"), write("C.csv")});
    // Keyed by file id, because the removal below shifts the indexes and a comparison by position
    // would pair different files.
    const auto rows = [&] {
        std::map<QUuid, FileRow*> shown;
        for (const StatementFile& file : model->files()) shown[file.id] = sidebar.row(file.id);
        return shown;
    };
    const std::map<QUuid, FileRow*> before = rows();
    addAndCollect({write("D.csv"), write("E.csv")});
    // Takes B from the middle, so the rows after it have to move up while keeping their widgets.
    // Three files plus two, less this one, make the 4 expected below.
    model->remove(at(1).id);
    const std::map<QUuid, FileRow*> after = rows();
    for (const auto& [id, fileRow] : after) {
        // D and E came after the first look and have no earlier row to compare with.
        if (before.contains(id)) {
            EXPECT_EQ(fileRow, before.at(id));  // the same row, not a new one
        }
    }
    std::vector<QString> listed;
    // Walks the list itself, taking each file id from the item's user data, so this checks the
    // order on screen against the order in the model.
    for (int row = 0; row < sidebar.list()->count(); ++row)
        listed.push_back(
            sidebar.row(sidebar.list()->item(row)->data(Qt::UserRole).toUuid())->accessibleName());
    EXPECT_EQ(listed, accessibleNames(sidebar));
    EXPECT_EQ(listed.size(), 4U);
    model->clearAll();
    EXPECT_EQ(sidebar.list()->count(), 0);
    // isVisibleTo() asks whether the label would show if the sidebar does, so it doesn't depend on
    // the sidebar's own state.
    EXPECT_TRUE(sidebar.emptyText()->isVisibleTo(&sidebar));
}

// A long list gives row widgets only to the rows around the shown part; scrolling brings them along.
TEST_F(SidebarViewTest, RowsFarFromViewHaveNoWidgetUntilScrolledTo) {
    SidebarView sidebar(*model);
    sidebar.resize(260, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    std::vector<fs::path> paths;
    for (int index = 0; index < 300; ++index) paths.push_back(write(std::to_string(index) + ".csv"));
    addAndCollect(paths);
    QListWidget& list = *sidebar.list();
    const auto widgets = [&] {
        // Counts direct children of the viewport only, which is where the list places its row
        // widgets.
        return list.viewport()->findChildren<FileRow*>(Qt::FindDirectChildrenOnly).size();
    };
    QApplication::processEvents();  // the rows let go are deleted later
    EXPECT_NE(sidebar.row(at(0).id), nullptr);
    EXPECT_EQ(sidebar.row(at(299).id), nullptr);
    // A loose bound: far below the 300 files, yet with room for the rows in view and some around
    // them, whatever the row height.
    EXPECT_LT(widgets(), 100);
    // The last file has no widget, but its item still carries the text for screen readers.
    EXPECT_EQ(list.item(299)->data(Qt::AccessibleTextRole).toString(), "299.csv, reading");

    list.scrollToBottom();
    QApplication::processEvents();
    ASSERT_NE(sidebar.row(at(299).id), nullptr);
    EXPECT_EQ(sidebar.row(at(299).id)->nameLabel()->text(), "299.csv");
    // The new widget must lie fully inside the viewport, not merely exist.
    EXPECT_TRUE(list.viewport()->rect().contains(sidebar.row(at(299).id)->geometry()));
    // The rows at the other end are let go again, so scrolling doesn't pile up widgets.
    EXPECT_EQ(sidebar.row(at(0).id), nullptr);
    EXPECT_LT(widgets(), 100);
}

TEST_F(SidebarViewTest, SelectedRowDrawsItsBadgeInTheSelectionTextColour) {
    SidebarView sidebar(*model);
    sidebar.show();
    addAndCollect({write("A.csv"), write("B.csv")});
    runAll();
    // With no row selected, both badges show their own colour, which serves as the reference
    // below.
    model->setSelection(std::nullopt);
    const auto badgeColours = [&](std::size_t index) {
        StatusBadge* badge = sidebar.row(at(index).id)->badge();
        return std::pair(badge->label()->palette().color(QPalette::WindowText), badge->symbol()->color());
    };
    const QColor green = badgeColours(0).first;
    // The palette's Active group is named outright, so the expected colour doesn't depend on
    // whether the window is active during the test.
    const QColor selectedText = sidebar.palette().color(QPalette::Active, QPalette::HighlightedText);
    // If the two colours were equal, the checks below would pass without any change of colour.
    ASSERT_NE(green, selectedText);
    EXPECT_EQ(badgeColours(1), std::pair(green, green));

    model->setSelection(at(1).id);
    EXPECT_EQ(badgeColours(1), std::pair(selectedText, selectedText));
    // The name too: in the list it draws in the role its base background asks for.
    QLabel* name = sidebar.row(at(1).id)->nameLabel();
    // The colour is read through the label's own foreground role, because the name may draw with
    // another role than the badge does.
    EXPECT_EQ(name->palette().color(name->foregroundRole()), selectedText);
    // The tick inside the now light circle takes the highlight's colour, so it stays visible.
    EXPECT_EQ(sidebar.row(at(1).id)->badge()->symbol()->mark(),
              sidebar.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(sidebar.row(at(0).id)->badge()->symbol()->mark(), QColor(Qt::white));
    EXPECT_EQ(badgeColours(0), std::pair(green, green));

    sidebar.list()->setCurrentRow(0);  // chosen in the list: the old row gets its colour back
    EXPECT_EQ(badgeColours(0), std::pair(selectedText, selectedText));
    EXPECT_EQ(badgeColours(1), std::pair(green, green));
}

TEST_F(SidebarViewTest, LongNameIsCutInTheMiddleKeepingItsExtension) {
    SidebarView sidebar(*model);
    sidebar.resize(240, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    addAndCollect({write("Checking account statement 2024-01-01 to 2024-12-31 final copy.pdf")});
    // Gives the layout time to settle, since the name can be cut only once the row has its final
    // width.
    QTest::qWait(50);
    const QString shown = sidebar.row(at(0).id)->nameLabel()->text();
    // This character is the ellipsis. Together with the checks of the end and the start, it shows
    // that the cut lies in the middle.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".pdf")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Check")) << shown.toStdString();
}

// Issue 47: a file named "<i>March.csv" was listed in italics.
TEST_F(SidebarViewTest, ANameThatLooksLikeMarkupIsShownAsItIs) {
    SidebarView sidebar(*model);
    sidebar.resize(240, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    addAndCollect({write("<i>March.csv")});
    // Finishes the reading, so the check below also covers the labels of a finished row.
    runAll();
    const QLabel* name = sidebar.row(at(0).id)->nameLabel();
    // text() returns the string as it was set, even if the label draws it as markup. The loop
    // below is what checks the drawing, over all labels and not just the name.
    EXPECT_EQ(name->text(), "<i>March.csv");
    for (const auto* label : sidebar.findChildren<QLabel*>()) {
        EXPECT_FALSE(Labels::drawsRichText(*label)) << label->text().toStdString();
    }
}
}  // namespace
}  // namespace mirovan::testing_model
