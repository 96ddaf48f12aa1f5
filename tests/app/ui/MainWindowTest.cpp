/*
 * Drives a MainWindow built over a model from the shared harness and checks it as a user meets it:
 * size, menus, shortcuts, drops, notices, confirmations, onboarding and the detail pane. The
 * fixture prepares private settings and a model, and a test then adds files, opens the window and
 * acts through clicks, keys or sent events. Results are read back from both the widgets and the
 * model, since the window reflects one and changes the other. Adding and converting are separate
 * steps, so a test can look at a file before and after it has a result. A second fixture repeats
 * the layout checks with the window at its minimum size, where the detail column has the least
 * room.
 */
#include "app/ui/MainWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/model/UiServices.h"
#include "app/ui/DetailView.h"
#include "app/ui/EmptyState.h"
#include "app/ui/Labels.h"
#include "app/ui/MainMenus.h"
#include "app/ui/MainPresenters.h"
#include "app/ui/NoticeBox.h"
#include "app/ui/ResultsView.h"
#include "app/ui/ReviewWidgets.h"
#include "app/ui/SidebarView.h"
#include "app/ui/TransactionsSection.h"
#include "app/ui/UiDump.h"
#include "tests/app/model/ModelHarness.h"
#include "tests/app/ui/DumpReading.h"
#include "tests/app/ui/TextDirection.h"
#include "tests/app/ui/UserDefaultsTest.h"

namespace mirovan::testing_model {
namespace {
using DumpReading::windowNamed;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Takes the place of the file chooser, so no dialog opens during a test. It reports that nothing
// was chosen, which leaves the call count as the sign that a command reached it.
class CountingPanel final : public UiServices {
public:
    int asked = 0;
    [[nodiscard]] std::vector<fs::path> chooseStatements(std::string_view, std::string_view) override {
        ++asked;
        return {};
    }
};

class MainWindowTest : public UserDefaultsTest {
protected:
    // The settings must be in place before the model is built. Marking them as onboarded keeps the
    // first-run sheet from opening over the window; the one test that wants the sheet sets the
    // value back to false.
    void SetUp() override {
        UserDefaultsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(useOwnSettings(/*onboarded=*/true));
        AppModel::Collaborators parts = collaborators();
        // The panel is swapped in before the parts are moved into the model. The fixture keeps its
        // own shared pointer to it, so a test can still read the count afterwards.
        parts.ui = panel;
        model = std::make_unique<AppModel>(std::move(parts));
    }
    // The window was built from references to the model and the user defaults, so it goes first,
    // while both still exist.
    void TearDown() override {
        window.reset();
        UserDefaultsTest::TearDown();
    }

    // Not part of SetUp, because several tests fill the model first or set hooks before the window
    // appears. Key presses and focus checks depend on an active window, so this waits for exposure
    // and then for activation.
    void showWindow() {
        window = std::make_unique<MainWindow>(*model, *userDefaults);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    /// Adds the files and converts every one of them.
    void addConverted(std::vector<fs::path> paths) {
        // Tests that need a file without a result call addAndCollect alone and leave out the
        // second step.
        addAndCollect(std::move(paths));
        runAll();
    }

    /// Sends a drag carrying `data` into `target` and drops it there.
    static void dragAndDrop(QWidget& target, QMimeData& data, bool drop = true) {
        // The events go straight to the widget and are handled before sendEvent returns, so no
        // desktop drag takes place. With `drop` false the drag is left hovering, and the caller
        // can look at the window in that state. The events hold a pointer to `data`, which has to
        // outlive them.
        const QPoint point = target.rect().center();
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        if (!drop) return;
        QDropEvent dropped(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &dropped);
    }

    /// Adds a line edit and a list view to the detail column, below the content.
    std::pair<QLineEdit*, QListView*> placeEditors() {
        // Needs an open window. The column becomes the parent of both widgets and deletes them
        // with itself. Indexes 0 and 1 place them ahead of the items the layout already holds.
        auto* column = &window->detailColumn();
        auto* edit = new QLineEdit(column);
        auto* list = new QListView(column);
        static_cast<QVBoxLayout*>(column->layout())->insertWidget(0, edit);
        static_cast<QVBoxLayout*>(column->layout())->insertWidget(1, list);
        // A child added to a parent that is already on screen stays hidden until it is shown, and
        // a hidden widget can't take the keyboard focus.
        edit->show();
        list->show();
        return {edit, list};
    }

    /// True when the drop zone's top border line shows the palette's highlight somewhere along it.
    [[nodiscard]] bool borderIsHighlighted() const {
        // Renders the drop zone and reads one pixel row through the middle of the border's stroke.
        // The scan covers the middle half of the width, for example x from 100 to 299 in an image
        // 400 wide, which keeps it off the corners. One exact match is enough, so gaps in the line
        // don't matter.
        const QImage image = window->emptyState().grab().toImage();
        const QRgb highlight = window->palette().color(QPalette::Highlight).rgb();
        const int y = static_cast<int>(EmptyState::borderInset + EmptyState::borderWidth / 2);
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            if (image.pixel(x, y) == highlight) return true;
        }
        return false;
    }

    /// With MIROVAN_GRAB_DIR set, saves the window as it is now into that folder, for people to look at.
    void saveGrab(const char* name) const {
        // An unset variable reads as an empty string, and then nothing is rendered or written. The
        // result of saving is ignored, so a grab can't fail a test.
        const QString folder = qEnvironmentVariable("MIROVAN_GRAB_DIR");
        if (!folder.isEmpty()) window->grab().save(folder + "/" + name);
    }

    // Created together with the fixture, so it exists by the time SetUp hands it to the model.
    std::shared_ptr<CountingPanel> panel = std::make_shared<CountingPanel>();
    // Null until a test calls showWindow or builds the window itself.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, OpensTitledAtItsDefaultSize) {
    showWindow();
    // The dump is given a path in a temporary folder that goes away with the test. The test reads
    // the snapshot in memory and not a written file.
    QTemporaryDir folder;
    const UiDump dump(folder.filePath("dump.json").toStdString());

    const json listed = windowNamed(dump.snapshot(), "main");
    EXPECT_EQ(listed.at("class"), "mirovan::MainWindow");
    EXPECT_EQ(listed.at("title"), "Mirovan");
    // Entries 2 and 3 of the geometry are the width and the height.
    EXPECT_EQ(listed.at("geometry")[2], 1100);
    EXPECT_EQ(listed.at("geometry")[3], 740);
    EXPECT_EQ(listed.at("minimumSize"), json::array({880, 560}));
}

// Issue 81: on a 1024 x 600 screen the window opened at 1100 x 740, Export… and the amounts cut off.
TEST(MainWindowSizeTest, OpensWithinTheScreensFreeArea) {
    // Works on sizes alone, so it needs neither a window nor the fixture. Each side is the default
    // cut to the free area, but no less than the minimum. For 1024 x 576 both sides are cut and
    // stay above 880 x 560; for 800 x 480 both would fall below it, so the minimum wins although
    // it is larger than the screen.
    EXPECT_EQ(MainWindow::openingSize({1280, 900}), QSize(1100, 740));
    EXPECT_EQ(MainWindow::openingSize({1024, 576}), QSize(1024, 576));
    EXPECT_EQ(MainWindow::openingSize({1100, 740}), QSize(1100, 740));
    EXPECT_EQ(MainWindow::openingSize({800, 480}), QSize(880, 560));  // never below its content
}

TEST_F(MainWindowTest, NeverShrinksBelowItsContent) {
    showWindow();
    // Width and height are held separately. 400 x 300 is raised on both sides, while 1000 x 200
    // keeps its width and is raised to 560 in height alone.
    window->resize(400, 300);
    EXPECT_EQ(window->size(), QSize(880, 560));
    window->resize(1000, 200);
    EXPECT_EQ(window->size(), QSize(1000, 560));
}

TEST_F(MainWindowTest, MenusAndToolbarStartWithNothingToExportOrRemove) {
    showWindow();
    MainMenus& menus = window->menus();
    // The menu and the toolbar are asked for their items separately, so a command that appears in
    // both is checked in both places. With no files in the model, there is nothing for these
    // commands to work on.
    for (QAction* action : {menus.menuItem(MenuCommand::exportSelected),
                            menus.menuItem(MenuCommand::exportAll),
                            menus.menuItem(MenuCommand::removeFile),
                            menus.menuItem(MenuCommand::removeAll),
                            menus.menuItem(MenuCommand::findTransactions),
                            menus.toolbarItem(MenuCommand::exportSelected),
                            menus.toolbarItem(MenuCommand::exportAll)}) {
        // The loop reports its failures from one source line, so the trace adds the text of the
        // action concerned.
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_FALSE(action->isEnabled());
    }
    for (QAction* action : {menus.menuItem(MenuCommand::addFiles),
                            menus.toolbarItem(MenuCommand::addFiles),
                            menus.menuItem(MenuCommand::help),
                            menus.menuItem(MenuCommand::howItWorks),
                            menus.menuItem(MenuCommand::guides),
                            menus.menuItem(MenuCommand::privacy),
                            menus.menuItem(MenuCommand::contactSupport),
                            menus.menuItem(MenuCommand::about),
                            menus.menuItem(MenuCommand::acknowledgements)}) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_TRUE(action->isEnabled());
    }
    // The tooltips carry the shortcut in brackets, so a changed key has to be changed here too.
    EXPECT_EQ(menus.toolbarItem(MenuCommand::addFiles)->toolTip(),
              "Add statements or a folder of statements (Ctrl+O)");
    EXPECT_EQ(menus.toolbarItem(MenuCommand::exportAll)->toolTip(),
              "Export every file into one folder (Ctrl+Shift+E)");
    EXPECT_EQ(menus.toolbarItem(MenuCommand::exportSelected)->toolTip(), "Export this statement (Ctrl+E)");
    // These are object names, which other lookups use to find the buttons. A missing or renamed
    // one comes back as null.
    for (const char* name : {"drop.open", "toolbar.exportAll", "toolbar.export"}) {
        EXPECT_NE(menus.toolbar().findChild<QWidget*>(name), nullptr) << name;
    }
}

TEST_F(MainWindowTest, ExportCommandsFollowTheResults) {
    showWindow();
    MainMenus& menus = window->menus();
    // The file is added but not yet converted. It can be removed at this point, but there is no
    // result to export.
    addAndCollect({write("a.csv")});
    model->setSelection(at(0).id);
    EXPECT_TRUE(menus.menuItem(MenuCommand::removeFile)->isEnabled());
    EXPECT_FALSE(menus.menuItem(MenuCommand::exportSelected)->isEnabled());
    EXPECT_FALSE(menus.toolbarItem(MenuCommand::exportSelected)->isEnabled());

    runAll();
    EXPECT_TRUE(menus.menuItem(MenuCommand::exportSelected)->isEnabled());
    EXPECT_TRUE(menus.toolbarItem(MenuCommand::exportSelected)->isEnabled());
    EXPECT_TRUE(menus.menuItem(MenuCommand::findTransactions)->isEnabled());
    // One converted file isn't enough for the toolbar's Export All; it becomes available when the
    // second one has its result.
    EXPECT_FALSE(menus.toolbarItem(MenuCommand::exportAll)->isEnabled());
    addConverted({write("b.csv")});
    EXPECT_TRUE(menus.menuItem(MenuCommand::exportAll)->isEnabled());
    EXPECT_TRUE(menus.toolbarItem(MenuCommand::exportAll)->isEnabled());
}

TEST_F(MainWindowTest, ShortcutsRunTheirCommands) {
    // The model is filled and a file selected before the window exists, so the commands must
    // already be enabled when it opens, not just after a later change.
    addConverted({write("a.csv"), write("b.csv")});
    model->setSelection(at(0).id);
    showWindow();

    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(panel->asked, 1);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(model->showExport());
    EXPECT_FALSE(model->exportAll());
    // Lowering the flag makes the next shortcut raise it again. Without this, the check after
    // Ctrl+Shift+E would pass on what Ctrl+E left behind.
    model->setShowExport(false);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(model->showExport());
    EXPECT_TRUE(model->exportAll());
    model->setShowExport(false);
    // The request is a count and not a flag, so a second Ctrl+F while the first is still in effect
    // can be told apart. Two presses give 2.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(model->searchFocusRequest(), 2);

    // Remove All raises the question and removes nothing by itself, so both files are still there.
    window->menus().menuItem(MenuCommand::removeAll)->trigger();
    EXPECT_TRUE(model->confirmClearAll());
    EXPECT_EQ(model->files().size(), 2U);
    window->menus().menuItem(MenuCommand::howItWorks)->trigger();
    EXPECT_TRUE(model->showOnboarding());
}

TEST_F(MainWindowTest, BackspaceRemovesAFileOnlyFromTheSidebar) {
    addConverted({write("a.csv"), write("b.csv")});
    model->setSelection(at(0).id);
    showWindow();
    // Backspace is the shortcut of Remove File, so it could be taken from a widget that has its
    // own use for the key. These two widgets stand for typing and for a list other than the
    // sidebar.
    auto [edit, list] = placeEditors();

    edit->setFocus();
    // Setting the text leaves the cursor at its end, so Backspace turns "abc" into "ab".
    edit->setText("abc");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "ab");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(model->files().size(), 2U);

    auto* sidebar = window->findChild<QListWidget*>("sidebar.files");
    ASSERT_NE(sidebar, nullptr);
    // The same key now removes the selected a.csv, because the focus is in the sidebar.
    sidebar->setFocus();
    QTest::keyClick(sidebar, Qt::Key_Backspace);
    EXPECT_THAT(names(), ElementsAre("b.csv"));
    // The menu item must still carry the shortcut after the focus has moved through the other
    // widgets.
    EXPECT_EQ(window->menus().menuItem(MenuCommand::removeFile)->shortcut(), QKeySequence(Qt::Key_Backspace));
}

// Issue 58: Backspace removed the file shown, Delete every highlighted row.
TEST_F(MainWindowTest, BackspaceDeleteAndRemoveFileTakeExactlyTheHighlightedRows) {
    showWindow();
    QListWidget& list = *window->sidebar().list();
    // Three ways to the same removal. They are stored as functions so that one loop can prepare
    // the same files and the same highlight for each.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Backspace", [&] { QTest::keyClick(&list, Qt::Key_Backspace); }},
        {"Delete", [&] { QTest::keyClick(&list, Qt::Key_Delete); }},
        {"Remove File", [&] { window->menus().menuItem(MenuCommand::removeFile)->trigger(); }},
    };
    for (const auto& [way, remove] : ways) {
        SCOPED_TRACE(way);
        // Starting from an empty model gives each way the same four rows, whatever the round
        // before left.
        model->clearAll();
        addConverted({write("a.csv"), write("b.csv"), write("c.csv"), write("d.csv")});
        // A plain click highlights row 0 alone, and the Ctrl click adds row 2 to it. That marks
        // a.csv and c.csv and skips the row between them, so b.csv and d.csv must remain. Removing
        // just the file shown, or the whole range, would give another list.
        for (const auto& [row, modifiers] :
             {std::pair(0, Qt::KeyboardModifiers()), {2, Qt::ControlModifier}}) {
            QTest::mouseClick(
                list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(list.item(row)).center());
        }
        list.setFocus();
        remove();
        EXPECT_THAT(names(), ElementsAre("b.csv", "d.csv"));
    }
}

TEST_F(MainWindowTest, DropsAddTheLocalFilesInDropOrder) {
    showWindow();
    const fs::path c = write("c.csv"), a = write("a.csv"), b = write("b.csv");
    QMimeData data;
    // The order c, a, b is not alphabetical, so sorting the files would show up in the result. The
    // web address in the middle is not a local file and must be left out without disturbing its
    // neighbours.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(c.string())),
                  QUrl("https://example.com/statement.pdf"),
                  QUrl::fromLocalFile(QString::fromStdString(a.string())),
                  QUrl::fromLocalFile(QString::fromStdString(b.string()))});
    dragAndDrop(*window, data);
    // The drop starts work on the harness's executor, so the names are compared after that work
    // has run.
    runAll();
    EXPECT_THAT(names(), ElementsAre("c.csv", "a.csv", "b.csv"));
}

TEST_F(MainWindowTest, AFileDroppedOnALineEditIsAdded) {
    showWindow();
    auto [edit, list] = placeEditors();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(write("a.csv").string()))});
    // A line edit takes text drops by itself and could insert the file's address. The window has
    // to get the file instead and leave the field empty.
    dragAndDrop(*edit, data);
    runAll();
    EXPECT_THAT(names(), ElementsAre("a.csv"));
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(MainWindowTest, ATextDragIsRefusedAndAddsNothing) {
    showWindow();
    QMimeData data;
    data.setText("hello");
    // The event is built here and not by dragAndDrop because the test needs to read afterwards
    // whether it was accepted.
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(window->targeted());
    // An empty executor shows that no adding was started, which a look at the file list alone
    // could miss while work is still waiting.
    EXPECT_TRUE(executor->empty());
}

TEST_F(MainWindowTest, ADragTurnsTheDropZoneBorderToTheHighlight) {
    showWindow();
    // Checks the border at rest first, so that the match during the drag must come from the drag.
    EXPECT_FALSE(borderIsHighlighted());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(write("a.csv").string()))});
    // The drag stays over the window without a drop. No file is selected, so the empty state marks
    // itself as the target and the overlay is not needed.
    dragAndDrop(*window, data, /*drop=*/false);
    EXPECT_TRUE(window->emptyState().targeted());
    EXPECT_TRUE(borderIsHighlighted());
    EXPECT_FALSE(window->dropOverlay().isVisible());
    saveGrab("grab-drag-highlight.png");

    // Leaving ends the hover without adding anything, and the border must lose its highlight
    // again.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window.get(), &leave);
    EXPECT_FALSE(borderIsHighlighted());
}

TEST_F(MainWindowTest, WithAFileSelectedTheOverlayShowsAndLetsClicksThrough) {
    addConverted({write("a.csv")});
    // The selection puts a detail view where the empty state would be, so the overlay has to show
    // the drop target.
    model->setSelection(at(0).id);
    showWindow();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(write("b.csv").string()))});
    dragAndDrop(*window, data, /*drop=*/false);
    ASSERT_TRUE(window->dropOverlay().isVisible());
    const QRect overlay = window->dropOverlay().geometry();
    const QRect footer = window->findChild<QLabel*>("footer.privacy")->geometry();
    // The overlay starts at the column's top left corner, spans its full width and is at least as
    // high as the detail view.
    EXPECT_EQ(overlay.topLeft(), QPoint(0, 0));
    EXPECT_EQ(overlay.width(), window->detailColumn().width());
    EXPECT_LT(overlay.bottom(), footer.top());  // the border stays clear of the footer
    EXPECT_GE(overlay.height(), window->detailView()->height());
    // The overlay may cover the controls but must not take their clicks. Its empty accessible name
    // leaves a screen reader nothing to announce for it.
    EXPECT_TRUE(window->dropOverlay().testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(window->dropOverlay().accessibleName().isEmpty());
    saveGrab("grab-drop-overlay.png");

    // Places a button under the middle of the overlay. The point is taken in the column's
    // coordinates and mapped to the detail view, which is the button's parent.
    auto* button = new QPushButton("below", window->detailView());
    button->move(
        window->detailView()->mapFrom(&window->detailColumn(), window->detailColumn().rect().center()));
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // childAt passes over widgets that are transparent for mouse events, so it finds the button
    // although the overlay lies above it. This is the check that proves the click would get
    // through, as QTest::mouseClick sends its events straight to the button.
    const QPoint inColumn = button->mapTo(&window->detailColumn(), button->rect().center());
    EXPECT_EQ(window->detailColumn().childAt(inColumn), button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // No second enter event is needed, because the drag sent earlier is still over the window. The
    // drop ends it and hides the overlay.
    QDropEvent drop(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    EXPECT_FALSE(window->dropOverlay().isVisible());
}

TEST_F(MainWindowTest, NoticesShowInAnAlertThatClearsThemOnOK) {
    showWindow();
    addAndCollect({write("notes.docx")});
    ASSERT_TRUE(model->notice());
    NoticeBox* box = window->presenters().noticeBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), "Mirovan");
    EXPECT_EQ(box->text().toStdString(), *model->notice());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    // Clearing the clipboard first means that the text read below must come from this Ctrl+C.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    // The visible text, without the marks that isolate the name (issue 70).
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "notes.docx isn't a PDF, image or CSV file, so it was skipped.");
    EXPECT_TRUE(box->isVisible());

    // A second refused file arrives while the box is open. The same box must take the new text,
    // which is why the old pointer is used again.
    addAndCollect({write("other.docx")});
    EXPECT_EQ(box->text().toStdString(), *model->notice());

    ASSERT_EQ(box->findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(box->okButton()->text(), "OK");
    // After the click the test asks the presenters for the box again and no longer relies on this
    // pointer. The third file shows that a notice can appear again after one was dismissed.
    box->okButton()->click();
    EXPECT_FALSE(model->notice());

    addAndCollect({write("third.docx")});
    ASSERT_NE(window->presenters().noticeBox(), nullptr);
    EXPECT_EQ(window->presenters().noticeBox()->text().toStdString(), *model->notice());
}

// Issue 58: the notice grew by a line for every duplicate a later launch handed in, until it reached
// past the screen with its button. Its text scrolls now, in a box kept on the screen over the window.
TEST_F(MainWindowTest, ALongNoticeScrollsInABoxThatStaysOverTheWindow) {
    showWindow();
    std::vector<fs::path> copies;
    for (int copy = 0; copy < 40; ++copy) copies.push_back(write("copy " + std::to_string(copy) + ".csv"));
    addAndCollect(copies);
    model->setSelection(std::nullopt);  // no pane to build again for each file that goes
    // Loops over a copy, because dropDuplicate takes files out of the model's own list during the
    // loop.
    for (const StatementFile& file : std::vector<StatementFile>(model->files()))
        model->dropDuplicate(file.id, std::nullopt);
    NoticeBox* box = window->presenters().noticeBox();
    ASSERT_NE(box, nullptr);
    // Forty dropped files give forty lines, with 39 line breaks between them.
    EXPECT_EQ(box->text().count(u'\n'), 39);
    const QRect screen = window->screen()->availableGeometry();
    // The frame includes the title bar and is measured in screen coordinates, like the available
    // area. The whole box must fit, not just its contents.
    EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().height();
    EXPECT_TRUE(window->frameGeometry().contains(box->frameGeometry().center()));
    // The button knows its position within the box, so it is mapped to the screen before the
    // comparison.
    const QRect ok(box->okButton()->mapToGlobal(QPoint(0, 0)), box->okButton()->size());
    EXPECT_TRUE(box->okButton()->isVisible());
    EXPECT_TRUE(screen.contains(ok));
}

// Issue 58: a file name in Hebrew or Arabic at the start of a notice turned the English sentence right
// to left.
TEST_F(MainWindowTest, ANoticeThatStartsWithAHebrewOrArabicNameReadsLeftToRight) {
    showWindow();
    // Two names go in with one call and a third with another, which gives the two lines expected
    // below. Both therefore start with a right-to-left name.
    addAndCollect({write("\u05d3\u05d5\u05d7 notes.docx"), write("\u0643\u0634\u0641.docx")});
    addAndCollect({write("\u05d3\u05d5\u05d7 2024.doc")});
    NoticeBox* box = window->presenters().noticeBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->text().count(u'\n'), 1);
    auto* lines = box->findChild<QLabel*>("notice.text");
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(drawsLeftToRight(*lines));
}

TEST_F(MainWindowTest, RemoveAllAsksFirst) {
    addConverted({write("a.csv"), write("b.csv")});
    showWindow();
    // Raises the same flag as the Remove All menu item, so the box is tested without going through
    // the menu.
    model->setConfirmClearAll(true);
    QMessageBox* box = window->presenters().confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Remove all files from Mirovan?");
    EXPECT_EQ(box->informativeText(),
              "Your original files aren't touched. Edits you made in Mirovan are lost.");
    auto* cancel = box->findChild<QPushButton*>("confirm.removeAll.cancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    // Cancel must lower the flag as well as keep the files; otherwise raising it below would
    // change nothing and no box would open.
    cancel->click();
    EXPECT_FALSE(model->confirmClearAll());
    EXPECT_EQ(model->files().size(), 2U);

    model->setConfirmClearAll(true);
    // The box is looked up again, since the one just cancelled need not be the one now shown.
    box = window->presenters().confirmation();
    auto* remove = box->findChild<QPushButton*>("confirm.removeAll.remove");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Remove All");
    remove->click();
    EXPECT_FALSE(model->confirmClearAll());
    EXPECT_THAT(model->files(), IsEmpty());
}

TEST_F(MainWindowTest, TheFirstRunSheetComesBeforeThePendingFiles) {
    // Must come before the window is built and shown, as it undoes the onboarded state that SetUp
    // stored.
    QSettings().setValue("onboarding.done", false);
    // showWindow can't be used here, because the hooks have to be set between building the window
    // and showing it.
    window = std::make_unique<MainWindow>(*model, *userDefaults);
    bool sheetUpFirst = false;
    // The hook adds the file itself and notes, at that very moment, whether the sheet is already
    // visible. Checking after the window is shown could not tell which came first.
    window->setAppearHooks({}, [this, &sheetUpFirst] {
        const QDialog* sheet = window->presenters().onboardingSheet();
        sheetUpFirst = sheet && sheet->isVisible();
        model->add({write("a.csv")});
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(sheetUpFirst);
    EXPECT_TRUE(model->showOnboarding());

    // Closed without finishing: it comes back at the next show.
    window->presenters().onboardingSheet()->reject();
    EXPECT_FALSE(model->showOnboarding());
    // Hiding and showing the window runs the first-run check again. Closing the sheet stored
    // nothing as done, so it opens once more.
    window->hide();
    window->show();
    ASSERT_TRUE(model->showOnboarding());

    auto* start = window->presenters().onboardingSheet()->findChild<QPushButton*>("onboarding.start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), "Get Started");
    start->click();
    EXPECT_FALSE(model->showOnboarding());
    QSettings settings;
    // Writes pending changes out, then the value is read through a second object opened on the
    // file's own path.
    settings.sync();
    EXPECT_TRUE(QSettings(settings.fileName(), QSettings::IniFormat).value("onboarding.done").toBool());
}

TEST_F(MainWindowTest, AnotherSelectedFileGetsAFreshDetailView) {
    // The files are added but not converted, so the pane can be followed while its result arrives.
    addAndCollect({write("a.csv"), write("b.csv")});
    showWindow();
    model->setSelection(std::nullopt);
    EXPECT_EQ(window->detailView(), nullptr);
    model->setSelection(at(0).id);
    QWidget* first = window->detailView();
    ASSERT_NE(first, nullptr);
    runAll();
    // A new result must update the pane in place. Building another would lose what the user had
    // open in it.
    EXPECT_EQ(window->detailView(), first);
    model->setSelection(at(1).id);
    // Another selected file means another pane, even though both files now have results.
    EXPECT_NE(window->detailView(), first);
}

TEST_F(MainWindowTest, ASelectedFileShowsItsResultsOnceItHasThem) {
    // Before conversion the pane is in its reading state: the loading part is visible and no
    // results view exists yet.
    addAndCollect({write("a.csv", "Date,Description,Amount\n2024-03-01,Coffee,-4.50\n")});
    showWindow();
    model->setSelection(at(0).id);
    DetailView* pane = window->detailView();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->state(), DetailState::reading);
    EXPECT_TRUE(pane->findChild<QWidget*>("detail.loading")->isVisible());
    EXPECT_EQ(pane->results(), nullptr);

    runAll();
    ASSERT_NE(at(0).result, nullptr);
    // The same pane moves on from loading to results, so pointers to it stay valid across the
    // conversion.
    EXPECT_EQ(window->detailView(), pane);
    ASSERT_NE(pane->results(), nullptr);
    EXPECT_TRUE(pane->results()->isVisible());
    EXPECT_FALSE(pane->findChild<QWidget*>("detail.loading")->isVisible());
}

TEST_F(MainWindowTest, ReviewStateStartsAfreshForAFileSelectedAgain) {
    addConverted({write("a.csv"), write("b.csv")});
    showWindow();
    model->setSelection(at(0).id);
    ResultsView* results = window->detailView()->results();
    ASSERT_NE(results, nullptr);
    auto* search = results->section().searchField();
    search->setFocus();
    // Types key by key into the field, which also tests the path from the field to the view's
    // search state.
    QTest::keyClicks(search, "line");
    EXPECT_EQ(results->search(), "line");
    model->setSelection(at(1).id);
    model->setSelection(at(0).id);
    // The view was replaced by the two selection changes, so the results are fetched again and the
    // old pointer is no longer used.
    results = window->detailView()->results();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->search(), "");
    EXPECT_EQ(results->section().searchField()->text(), "");
    EXPECT_FALSE(results->section().searchField()->hasFocus());
    // The new field doesn't take the focus by itself but must answer a request for it, which shows
    // that the new view is connected to the model.
    model->requestSearchFocus();
    EXPECT_TRUE(results->section().searchField()->hasFocus());
}

TEST_F(MainWindowTest, RemoveInTheDetailPaneRemovesTheFileItsButtonBelongsTo) {
    // The pane goes with its file while its own button is still being clicked.
    engine->errors.insert_or_assign("a.csv", MirovanError(MirovanError::Case::emptyDocument));
    // The error for a.csv is set before the conversion, so that file ends up without a result
    // while b.csv converts normally.
    addConverted({write("a.csv"), write("b.csv")});
    showWindow();
    model->setSelection(at(0).id);
    ASSERT_EQ(window->detailView()->state(), DetailState::error);
    QPushButton* remove = nullptr;
    // Looks for the button by its text, and just within the page now showing, so that a Remove
    // button on a hidden page isn't picked.
    for (auto* button : window->detailView()->currentWidget()->findChildren<QPushButton*>()) {
        if (button->text() == "Remove") remove = button;
    }
    ASSERT_NE(remove, nullptr);
    remove->click();
    // Carries out deletions put off during the click. The old pane and the button found above may
    // be gone after this, and neither is touched again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(names(), std::vector<std::string>{"b.csv"});
    ASSERT_NE(window->detailView(), nullptr);
    // The selection has moved on to the remaining file, which is now at index 0.
    EXPECT_EQ(window->detailView()->fileID(), at(0).id);
}

TEST_F(MainWindowTest, TheEmptyStateSaysWhatToDropWithItsExactTexts) {
    showWindow();
    // Collects the labels in the order findChildren gives them, so the comparison covers the
    // sequence as well as the words.
    std::vector<std::string> texts;
    for (const QLabel* label : window->emptyState().findChildren<QLabel*>()) {
        texts.push_back(label->text().toStdString());
    }
    EXPECT_THAT(
        texts,
        ElementsAre("Drop your bank or card statements here",
                    "PDF, scanned PDF, image or CSV. You can drop several files or a whole folder.",
                    "1. Add",
                    "Mirovan reads the transactions and finds the opening and closing balance.",
                    "2. Check",
                    "It adds the lines up and shows whether they match the statement. Fix any column or "
                    "value that looks wrong.",
                    "3. Export",
                    "Save CSV, Excel, OFX, QBO, QIF and more for your accounting or budgeting app."));
    auto* open = window->emptyState().findChild<QPushButton*>("drop.open.center");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Choose Files or Folder\u2026");
    // The click reaches the chooser at once. The chooser returns no paths, so no work may be
    // waiting afterwards.
    open->click();
    EXPECT_EQ(panel->asked, 1);
    EXPECT_TRUE(executor->empty());
    auto* footer = window->findChild<QLabel*>("footer.privacy");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(
        footer->text(),
        "Your statements never leave this computer. Mirovan never goes online; updates come through your "
        "system's package manager.");
}

TEST_F(MainWindowTest, InTheNarrowestWindowTheStepsWrapWithoutBeingCut) {
    showWindow();
    window->resize(880, 560);
    // The two sizes add up to the window's 880. Giving the sidebar 360 leaves the steps their
    // narrowest space, and the check below confirms that the splitter kept that width.
    window->splitter().setSizes({360, 520});
    QCoreApplication::processEvents();
    EXPECT_EQ(window->splitter().sizes().front(), 360);
    const auto labels = window->emptyState().findChild<QWidget*>("drop.steps")->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 6);
    std::vector<int> widths;
    for (const QLabel* label : labels) {
        // Skips the headings: "3. Export" contains a space but has just 9 characters. The three
        // explanations remain, which the count below confirms.
        if (!label->text().contains(' ') || label->text().size() < 12) continue;
        SCOPED_TRACE(label->text().toStdString());
        // On one line the text would be wider than its label, so it has to wrap. The label must
        // then be at least as high as the wrapped text needs.
        EXPECT_GT(label->fontMetrics().horizontalAdvance(label->text()), label->width());  // it wraps
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));                 // and shows whole
        widths.push_back(label->width());
    }
    ASSERT_EQ(widths.size(), 3U);
    // The three columns share the width equally. One pixel of difference is allowed, because a
    // width need not divide by three.
    EXPECT_LE(std::abs(widths[0] - widths[2]), 1);
    EXPECT_LE(std::abs(widths[0] - widths[1]), 1);
}

TEST_F(MainWindowTest, TabGoesThroughTheWindowInScreenOrder) {
    // Builds a statement that fills the pane's blocks: three columns with a row, and an issue tied
    // to an existing transaction. Without these, the issues and columns blocks might have nothing
    // for Tab to stop at.
    ConversionResult answer = engine->statement();
    answer.table.columns = {
        ColumnSpan{.header = "Date"}, ColumnSpan{.header = "Text"}, ColumnSpan{.header = "Amount"}};
    answer.table.rows = {TableRow{.cells = {"2024-01-01", "Coffee", "-4.50"}}};
    answer.issues = {Issue{.kind = IssueKind::unreadableAmount, .transactionID = answer.transactions[0].id}};
    engine->answers["a.csv"] = answer;
    addConverted({write("a.csv")});
    model->setSelection(at(0).id);
    showWindow();
    QApplication::processEvents();
    // Where each focus stop sits: the sidebar, then the pane's blocks from the top down.
    const auto part = [&](const QWidget* focus) -> std::string {
        // Climbs from the focused widget through its parents for each name in turn and returns the
        // first name found. A widget outside these blocks gives an empty string, which the loop
        // below leaves out.
        for (const char* name : {"sidebar",
                                 "toolbar.export.header",
                                 "detail.totals",
                                 "detail.issues",
                                 "detail.columns",
                                 "detail.transactionsSection"}) {
            for (const QWidget* at = focus; at != nullptr; at = at->parentWidget())
                if (at->objectName() == name) return name;
        }
        return "";
    };
    window->sidebar().list()->setFocus();
    std::vector<std::string> visited;
    // The limit ends the walk if the focus goes round without reaching the transactions table.
    for (int step = 0; step < 40; ++step) {
        const std::string where = part(QApplication::focusWidget());
        // Stops in a row within the same block count once, so the list shows the order of the
        // blocks and not the number of controls in them. A return to an earlier block would add it
        // a second time.
        if (!where.empty() && (visited.empty() || visited.back() != where)) visited.push_back(where);
        if (where == "detail.transactionsSection" &&
            QApplication::focusWidget() == window->findChild<QWidget*>("detail.transactions"))
            break;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The totals are among the names looked for but not in this list, so a Tab stop there would
    // fail the test.
    EXPECT_EQ(visited,
              (std::vector<std::string>{"sidebar",
                                        "toolbar.export.header",
                                        "detail.issues",
                                        "detail.columns",
                                        "detail.transactionsSection"}));
}

/// A statement with eight columns, the widest columns bar.
ConversionResult eightColumns(ConversionResult answer) {
    // The answer is passed by value, so the caller's statement stays as it was.
    TableRow row;
    for (int column = 0; column < 8; ++column) {
        answer.table.columns.push_back(ColumnSpan{.header = "Column " + std::to_string(column + 1)});
        row.cells.push_back("Sample " + std::to_string(column + 1));
    }
    answer.table.rows = {row};
    answer.mapping.roles = {ColumnRole::date,
                            ColumnRole::valueDate,
                            ColumnRole::description,
                            ColumnRole::reference,
                            ColumnRole::debit,
                            ColumnRole::credit,
                            ColumnRole::balance,
                            ColumnRole::ignore};
    // The table has a single row, so the transactions all point to index 0. Any other index would
    // lie outside it.
    for (Transaction& tx : answer.transactions) tx.rowIndices = {0};
    return answer;
}

/// A card statement with every header fact, large figures, a saved layout and an issue.
ConversionResult cardStatement(ConversionResult answer) {
    answer.info = StatementInfo{.bankName = "Northwind Card Services",
                                .accountNumber = "**** **** **** 4242",
                                .currency = "EUR",
                                .periodStart = LocalDate{2024, 5, 1},
                                .periodEnd = LocalDate{2024, 5, 31}};
    answer.table.columns = {
        ColumnSpan{.header = "Date"}, ColumnSpan{.header = "Description"}, ColumnSpan{.header = "Amount"}};
    answer.table.rows = {TableRow{.cells = {"2024-05-02", "Bookshop", "23.90"}}};
    answer.mapping.roles = {ColumnRole::date, ColumnRole::description, ColumnRole::amount};
    answer.mapping.invertSign = true;
    answer.usedSavedLayout = true;
    // The figures agree: -1234567.89 plus 1250.00 in minus 1280.00 out gives -1234597.89, for both
    // the stated and the computed closing balance. Changing one of them means working out the rest
    // again.
    answer.reconciliation.openingBalance = dec("-1234567.89");
    answer.reconciliation.closingBalance = dec("-1234597.89");
    answer.reconciliation.computedClosing = dec("-1234597.89");
    answer.reconciliation.totalIn = dec("1250.00");
    answer.reconciliation.totalOut = dec("1280.00");
    // Takes the id of the first transaction, so the statement passed in must have at least one.
    answer.issues = {Issue{.kind = IssueKind::unreadableAmount,
                           .message = "The amount on this line could not be read.",
                           .transactionID = answer.transactions[0].id}};
    return answer;
}

TEST_F(MainWindowTest, EightColumnsShowThatTheirRowContinues) {
    const ConversionResult answer = eightColumns(engine->statement());
    engine->answers["eight.csv"] = answer;
    addConverted({write("eight.csv")});
    model->setSelection(at(0).id);
    showWindow();
    // At the minimum width the eight cards don't fit side by side, which is the condition under
    // test.
    window->resize(window->minimumSize());
    QApplication::processEvents();
    auto* cards = window->findChild<QScrollArea*>("detail.columns.cards");
    ASSERT_NE(cards, nullptr);
    // A scroll bar with a maximum above 0 has something out of view. The marker on the right must
    // then tell the user that the row goes on.
    EXPECT_GT(cards->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(window->findChild<QWidget*>("detail.columns.moreRight")->isVisible());
    saveGrab("grab-eight-columns.png");
}
}  // namespace
}  // namespace mirovan::testing_model

namespace mirovan::testing_model {
namespace {
// Inherits the settings, model and window handling and adds the tightest layout. Tests call
// showSmallest first, then review for a file, and then check the pane it returns.
class SmallestWindowTest : public MainWindowTest {
protected:
    /// Converts the statements, then shows the window at its minimum size.
    void showSmallest(const std::vector<std::pair<std::string, ConversionResult>>& statements) {
        // The engine looks up its answer by file name, so the answers are stored under the same
        // names that are written and before the conversion starts.
        std::vector<fs::path> paths;
        for (const auto& [name, answer] : statements) {
            engine->answers[name] = answer;
            paths.push_back(write(name));
        }
        addConverted(paths);
        showWindow();
        window->resize(window->minimumSize());
        // The sidebar at its widest leaves the pane its least room.
        window->splitter().setSizes({360, 520});
    }

    /// Selects the file at `index` and gives its review pane.
    QScrollArea* review(std::size_t index) {
        // Deferred deletions are carried out before the lookup, because a search by object name
        // could otherwise find the results pane of the file shown before. The result is null when
        // the selected file has no such pane, so callers check it.
        model->setSelection(at(index).id);
        // The detail view of the file selected before is deleted later.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return window->findChild<QScrollArea*>("detail.results");
    }

    /// No sideways scrolling, and every control lies within the pane at no less than its natural width.
    void expectEveryControlWhole(const QScrollArea& results) const {
        EXPECT_EQ(results.horizontalScrollBar()->maximum(), 0);
        const QWidget* viewport = results.viewport();
        const QWidget* cards = results.findChild<QWidget*>("detail.columns.cards");
        int controls = 0;
        // The viewport holds the content and the transactions header that stays on top of it.
        for (QWidget* widget : viewport->findChildren<QWidget*>()) {
            // Controls are taken to be the widgets that Tab can reach. Those hidden within the
            // window are skipped, as they have no place in the layout to check.
            if (!widget->isVisibleTo(window.get()) || (widget->focusPolicy() & Qt::TabFocus) == 0) continue;
            // The cards row scrolls sideways on its own; the row itself must fit.
            if (cards != nullptr && cards->isAncestorOf(widget)) continue;
            SCOPED_TRACE(widget->objectName().toStdString() + " " + widget->metaObject()->className());
            // Positions are measured in the viewport, whatever the widget's own parent is. Only
            // left and right are checked, as the pane may scroll up and down. A right edge counts
            // the last pixel inside, so in a viewport 500 wide it may be 499 at most.
            const QRect box(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            EXPECT_GE(box.left(), 0);
            EXPECT_LE(box.right(), viewport->width() - 1);
            if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)) {
                EXPECT_GE(widget->width(), widget->sizeHint().width());  // its text is not cut
            }
            ++controls;
        }
        // Without a lower limit, the checks would also pass if the loop had skipped all the
        // widgets.
        EXPECT_GE(controls, 5);  // Export, the two pickers, the sign flip and the search field at least
    }
};

TEST_F(SmallestWindowTest, ShowsEveryControlOfTheReviewPaneWhole) {
    // The position in this list serves as the file's index in the model, so both must keep the
    // same order. One case has the most columns, the other the longest header and an issue.
    const std::vector<std::pair<std::string, ConversionResult>> cases = {
        {"eight.csv", eightColumns(engine->statement())},
        {"Visa May 2024.csv", cardStatement(engine->statement())},
    };
    showSmallest(cases);
    // An edit adds its undo button to the transactions header.
    model->setEdit(at(1).id, 0, TxEdit{.description = "Edited"});
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].first);
        QScrollArea* results = review(index);
        ASSERT_NE(results, nullptr);
        expectEveryControlWhole(*results);
        // A label that had to shorten its text would show something other than its full text.
        for (const auto* fact : window->findChild<QWidget*>("detail.header")->findChildren<ElidedLabel*>()) {
            EXPECT_EQ(fact->shownText(), fact->text());
        }
        // Wrapped onto two lines, the options are still reached by Tab in reading order.
        std::vector<std::string> options;
        window->findChild<QWidget*>("detail.dateOrder")->setFocus();
        for (int step = 0; step < 3; ++step) {
            options.push_back(QApplication::focusWidget()->objectName().toStdString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_THAT(options, ElementsAre("detail.dateOrder", "detail.decimal", "detail.cardStatement"));
        // A search adds how many lines it shows to the transactions header.
        QTest::keyClicks(window->findChild<QWidget*>("detail.search"), "Line 1");
        QApplication::processEvents();
        // The line count added by the search takes room in the header, so the same checks run
        // again on the fuller layout.
        expectEveryControlWhole(*results);
        QApplication::processEvents();
        // Scrolls to the end, so the grab shows the lower part of the pane.
        results->verticalScrollBar()->setValue(results->verticalScrollBar()->maximum());
        saveGrab(index == 0 ? "grab-smallest-eight-columns.png" : "grab-smallest-card.png");
    }
}

TEST_F(SmallestWindowTest, ALongFileNameWrapsAsTheTitleAndIsShortenedInTheMiddleAsAFact) {
    // The name has no spaces, so wrapping between words can't help and the title must break inside
    // it.
    const std::string name = "Kontoauszug_DE89370400440532013000_2024-01-01_bis_2024-12-31_final.csv";
    showSmallest({{name, engine->statement()}});
    const QScrollArea* results = review(0);
    ASSERT_NE(results, nullptr);
    expectEveryControlWhole(*results);

    const auto* header = window->findChild<QWidget*>("detail.header");
    const auto* title = header->findChild<HeadingLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), name);
    // Maps the title's right edge into the viewport, where it must not pass the edge of the pane.
    EXPECT_LE(title->mapTo(results->viewport(), QPoint(title->width(), 0)).x(), results->viewport()->width());
    // At least two lines high: with a line height of 20 the title must be more than 39. The next
    // check makes sure that the wrapped lines all fit.
    EXPECT_GT(title->height(), 2 * title->fontMetrics().height() - 1);  // broken inside the one word
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));

    const auto facts = header->findChildren<ElidedLabel*>();
    ASSERT_FALSE(facts.isEmpty());
    // The file name is the last of the facts. Shortened, it must keep its start and its ending and
    // have the ellipsis character, 0x2026, between them, so the file can still be recognised from
    // both ends.
    const QString file = facts.back()->shownText();
    EXPECT_TRUE(file.startsWith("Kontoauszug_")) << file.toStdString();
    EXPECT_TRUE(file.endsWith("_final.csv")) << file.toStdString();
    EXPECT_TRUE(file.contains(QChar(0x2026))) << file.toStdString();
    saveGrab("grab-smallest-long-name.png");
}
}  // namespace
}  // namespace mirovan::testing_model
