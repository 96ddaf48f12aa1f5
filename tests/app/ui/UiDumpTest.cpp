/*
 * Builds small Qt windows and checks the JSON that UiDump makes of them. Most tests lay out a
 * window, show it, wait until it is exposed, take a snapshot, then look up windows and widgets in
 * it by object name. The later ones read the written file instead, first after calling flush and
 * then leaving UiDump to write by itself. The fixture gives each test a fresh temporary folder and
 * UiDump. A snapshot covers the application's shown windows rather than one passed in, so a window
 * left open by one test would turn up in the next one's dump.
 */
#include "app/ui/UiDump.h"

#include <fstream>
#include <tuple>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tests/app/ui/DumpReading.h"

namespace mirovan {
namespace {
using DumpReading::widgetNamed;
using DumpReading::windowNamed;
using nlohmann::json;

// Keeps the order of the dump's array, which the stacking test relies on. at() throws on a missing
// key, so a malformed dump fails the test rather than passing for an empty list.
std::vector<std::string> windowNames(const json& dump) {
    std::vector<std::string> names;
    for (const auto& window : dump.at("windows")) names.push_back(window.at("objectName"));
    return names;
}

// With exceptions off, a missing, empty or half-readable file gives a discarded value instead of
// throwing. That lets a caller poll the file before it exists and test the result with
// is_object().
json readJson(const QString& path) {
    std::ifstream stream(path.toStdString());
    return json::parse(stream, nullptr, /*allow_exceptions=*/false);
}

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper but not the
// calling test, which carries on with its next line.
void showAndWait(QWidget& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

class UiDumpTest : public ::testing::Test {
protected:
    // The order of these members matters: the path is built from the folder and the dump from the
    // path. Destruction runs backwards, so the UiDump is gone before the folder is removed.
    QTemporaryDir m_folder;
    QString m_path = m_folder.filePath("dump.json");
    UiDump m_dump{m_path.toStdString()};
};

// Six entries are expected. The bare frame is skipped while its button is still reached through
// it, the hidden label is left out, and so is the line edit that QSpinBox creates inside itself.
TEST_F(UiDumpTest, ListsVisibleDescendantsWithANameATextOrItemsDepthFirst) {
    QWidget window;
    window.setObjectName("window");
    window.setWindowTitle("Title");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Hello", &window));
    auto* frame = new QFrame(&window);  // neither named nor labelled: only its child shows
    auto* button = new QPushButton("&Export", frame);
    button->setObjectName("export");
    button->setToolTip("Write the files");
    (new QVBoxLayout(frame))->addWidget(button);
    layout->addWidget(frame);
    auto* hidden = new QLabel("Hidden", &window);
    hidden->setObjectName("hidden");
    // The explicit hide() is needed because showing a parent also shows the children that were not
    // hidden explicitly.
    hidden->hide();
    auto* search = new QLineEdit(&window);
    search->setObjectName("search");
    search->setPlaceholderText("Search");
    search->setEnabled(false);
    layout->addWidget(search);
    auto* count = new QSpinBox(&window);
    count->setObjectName("count");
    count->setRange(1, 9);
    count->setValue(4);
    layout->addWidget(count);
    auto* show = new QCheckBox("Show", &window);
    show->setChecked(true);
    layout->addWidget(show);
    auto* totals = new QWidget(&window);
    // This plain widget has no object name, text or items, so its accessible name is what gets it
    // listed.
    totals->setAccessibleName("Totals");
    totals->setAccessibleDescription("Sums of the lines");
    layout->addWidget(totals);
    showAndWait(window);

    // Held by value because the snapshot is a temporary that ends with this statement, while the
    // references taken from listed below are used until the end of the test.
    const json listed = windowNamed(m_dump.snapshot(), "window");
    EXPECT_EQ(listed.at("title"), "Title");
    std::vector<std::string> order;
    for (const auto& widget : listed.at("widgets")) {
        // An unnamed widget has an empty objectName, so its entry ends in the space, as in "QLabel
        // ".
        order.push_back(widget.at("class").get<std::string>() + " " +
                        widget.at("objectName").get<std::string>());
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"QLabel ",
                                        "QPushButton export",
                                        "QLineEdit search",
                                        "QSpinBox count",
                                        "QCheckBox ",
                                        "QWidget "}));

    const json& exportButton = widgetNamed(listed, "export");
    // The mnemonic ampersand of "&Export" is stripped, so scripts see the text as it appears on
    // screen.
    EXPECT_EQ(exportButton.at("text"), "Export");
    EXPECT_EQ(exportButton.at("toolTip"), "Write the files");
    EXPECT_EQ(exportButton.at("enabled"), true);
    // Null means the button cannot be checked at all, which differs from false for one that is
    // unchecked.
    EXPECT_EQ(exportButton.at("checked"), nullptr);
    EXPECT_FALSE(exportButton.contains("items"));
    const json& searchField = widgetNamed(listed, "search");
    EXPECT_EQ(searchField.at("text"), "");
    EXPECT_EQ(searchField.at("placeholder"), "Search");
    EXPECT_EQ(searchField.at("enabled"), false);
    const json& countBox = widgetNamed(listed, "count");
    EXPECT_EQ(countBox.at("value"), 4);
    EXPECT_EQ(countBox.at("minimum"), 1);
    EXPECT_EQ(countBox.at("maximum"), 9);
    // Entries 4 and 5 are the check box and the plain widget. Neither has an object name to look
    // up, so they are found by their place in the order checked above.
    EXPECT_EQ(listed.at("widgets")[4].at("checked"), true);
    EXPECT_EQ(listed.at("widgets")[5].at("accessibleName"), "Totals");
    EXPECT_EQ(listed.at("widgets")[5].at("accessibleDescription"), "Sums of the lines");
}

// Issue 47: scripts see whether a label draws its text as markup.
TEST_F(UiDumpTest, SaysHowEachLabelDrawsItsText) {
    // Each row gives object name, format, text and expected result. The first and fourth share the
    // text "4.50", the second and third share "<b>4.50</b>", yet each pair ends differently, so
    // the format has to count as well as the text.
    const std::tuple<const char*, Qt::TextFormat, const char*, const char*> cases[] = {
        {"autoPlain", Qt::AutoText, "4.50", "plain"},
        {"autoMarkup", Qt::AutoText, "<b>4.50</b>", "rich"},  // AutoText takes it as markup
        {"plainMarkup", Qt::PlainText, "<b>4.50</b>", "plain"},
        {"rich", Qt::RichText, "4.50", "rich"},
        {"markdown", Qt::MarkdownText, "**4.50**", "rich"},
    };
    QWidget window;
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    for (const auto& [name, format, text, expected] : cases) {
        auto* label = new QLabel(&window);
        label->setObjectName(name);
        label->setTextFormat(format);
        label->setText(text);
        layout->addWidget(label);
    }
    // The text has tags, but this is no label, so the key must be absent rather than say "plain".
    auto* button = new QPushButton("<b>Export</b>", &window);
    button->setObjectName("button");
    layout->addWidget(button);
    showAndWait(window);

    const json listed = windowNamed(m_dump.snapshot(), "window");
    for (const auto& [name, format, text, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(widgetNamed(listed, name).at("textFormat"), expected);
    }
    EXPECT_FALSE(widgetNamed(listed, "button").contains("textFormat"));
}

TEST_F(UiDumpTest, GivesGeometriesInScreenCoordinates) {
    QWidget window;
    window.setObjectName("window");
    window.setGeometry(100, 50, 400, 300);
    auto* button = new QPushButton("Go", &window);
    button->setObjectName("go");
    // Without a layout this position stays as set. It is relative to the window, so on screen it
    // becomes 100 + 20 = 120 and 50 + 30 = 80, with the size still 80 by 25.
    button->setGeometry(20, 30, 80, 25);
    showAndWait(window);

    const json listed = windowNamed(m_dump.snapshot(), "window");
    EXPECT_EQ(listed.at("geometry"), json::array({100, 50, 400, 300}));
    EXPECT_EQ(widgetNamed(listed, "go").at("geometry"), json::array({120, 80, 80, 25}));
}

TEST_F(UiDumpTest, GivesItemGeometriesOnlyWhileTheirCentreIsShown) {
    QWidget window;
    window.setObjectName("window");
    window.setGeometry(0, 0, 300, 200);
    auto* list = new QListWidget(&window);  // unnamed: its items list it
    list->setGeometry(0, 0, 300, 200);
    for (int row = 0; row < 100; ++row) list->addItem(QString("row %1").arg(row));
    list->item(1)->setData(Qt::AccessibleTextRole, "second row");
    // Making a row current also selects it in the list's default selection mode, hence selected is
    // true for row 1 and false for row 0.
    list->setCurrentRow(1);
    showAndWait(window);

    const json listed = windowNamed(m_dump.snapshot(), "window");
    // The viewport and scroll bar that Qt creates inside the list are widgets too, but they must
    // not become entries of their own.
    ASSERT_EQ(listed.at("widgets").size(), 1u);
    const json& items = listed.at("widgets")[0].at("items");
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(items[1].at("text"), "row 1");
    EXPECT_EQ(items[1].at("accessibleText"), "second row");
    EXPECT_EQ(items[1].at("selected"), true);
    EXPECT_EQ(items[0].at("selected"), false);
    // visualItemRect answers in viewport coordinates, so the corner is mapped through the viewport
    // and not through the list, whose frame would shift it.
    const QRect second = list->visualItemRect(list->item(1));
    const QPoint topLeft = list->viewport()->mapToGlobal(second.topLeft());
    EXPECT_EQ(items[1].at("geometry"),
              json::array({topLeft.x(), topLeft.y(), second.width(), second.height()}));
    // A hundred rows do not fit in 200 pixels, so the last one is scrolled out. It stays in the
    // items, with null in place of a rectangle.
    EXPECT_EQ(items[99].at("geometry"), nullptr);
}

TEST_F(UiDumpTest, ListsTabsAndChoicesAsItems) {
    QWidget window;
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    auto* tabs = new QTabBar(&window);
    tabs->setObjectName("tabs");
    tabs->addTab("&Lines");
    tabs->addTab("Issues");
    // Sets a spoken name that differs from the visible text, to show that the two are reported
    // separately.
    tabs->setAccessibleTabName(1, "Issues, 2");
    tabs->setCurrentIndex(1);
    layout->addWidget(tabs);
    auto* format = new QComboBox(&window);
    format->setObjectName("format");
    format->addItems({"CSV", "OFX"});
    format->setCurrentIndex(0);
    layout->addWidget(format);
    showAndWait(window);

    const json listed = windowNamed(m_dump.snapshot(), "window");
    const json& tabItems = widgetNamed(listed, "tabs").at("items");
    ASSERT_EQ(tabItems.size(), 2u);
    EXPECT_EQ(tabItems[0].at("text"), "Lines");
    EXPECT_EQ(tabItems[0].at("selected"), false);
    EXPECT_EQ(tabItems[1].at("accessibleText"), "Issues, 2");
    EXPECT_EQ(tabItems[1].at("selected"), true);
    EXPECT_TRUE(tabItems[1].at("geometry").is_array());
    const json& formatBox = widgetNamed(listed, "format");
    EXPECT_EQ(formatBox.at("text"), "CSV");
    ASSERT_EQ(formatBox.at("items").size(), 2u);
    EXPECT_EQ(formatBox.at("items")[0].at("selected"), true);
    EXPECT_EQ(formatBox.at("items")[1].at("text"), "OFX");
    EXPECT_EQ(formatBox.at("items")[1].at("geometry"), nullptr);  // closed
}

TEST_F(UiDumpTest, StacksWindowsInTheOrderTheyCameToTheTopAndLeavesOutToolTips) {
    QWidget first;
    first.setObjectName("first");
    first.setGeometry(0, 0, 300, 200);
    showAndWait(first);
    QDialog sheet(&first);
    sheet.setObjectName("sheet");
    // Set before showing because Qt does not apply a change of modality to a window that is
    // already visible.
    sheet.setWindowModality(Qt::WindowModal);
    showAndWait(sheet);
    // Exists but is never shown, so it must be missing from the list below, as must the tool tip,
    // although that is a top-level window.
    QWidget closed;
    closed.setObjectName("closed");
    QToolTip::showText(first.mapToGlobal(QPoint(10, 10)), "A tip", &first);

    json dump = m_dump.snapshot();
    EXPECT_EQ(windowNames(dump), (std::vector<std::string>{"first", "sheet"}));
    EXPECT_EQ(windowNamed(dump, "sheet").at("modal"), true);
    EXPECT_EQ(windowNamed(dump, "first").at("modal"), false);

    // The array runs from bottom to top: raising the first window moves it from the front of the
    // list to the end.
    first.raise();
    EXPECT_EQ(windowNames(m_dump.snapshot()), (std::vector<std::string>{"sheet", "first"}));
    QToolTip::hideText();

    // An open popup menu counts as a window, comes last because it is topmost, and takes its title
    // from the menu's own title without the ampersand.
    QMenu menu("&Recent", &first);
    menu.setObjectName("recent");
    menu.addAction("a.csv");
    menu.popup(first.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    dump = m_dump.snapshot();
    EXPECT_EQ(windowNames(dump), (std::vector<std::string>{"sheet", "first", "recent"}));
    EXPECT_EQ(windowNamed(dump, "recent").at("title"), "Recent");
    menu.close();
}

TEST_F(UiDumpTest, ListsShownRowsWithTheirShownCells) {
    QStandardItemModel model;
    // Each row has three columns, date, hidden and amount, plus one detail child under the date.
    // Both views share this model, so the differences below come from each view's own hidden
    // columns, hidden rows and expansion.
    for (const char* row : {"a", "b"}) {
        auto* first = new QStandardItem(QString("%1 date").arg(row));
        first->appendRow(new QStandardItem(QString("%1 detail").arg(row)));
        model.appendRow(
            {first, new QStandardItem("hidden"), new QStandardItem(QString("%1 amount").arg(row))});
    }
    QWidget window;
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    auto* table = new QTableView(&window);
    table->setObjectName("table");
    table->setModel(&model);
    table->setColumnHidden(1, true);
    table->setRowHidden(1, true);
    layout->addWidget(table);
    auto* tree = new QTreeView(&window);
    tree->setObjectName("tree");
    tree->setModel(&model);
    tree->setColumnHidden(1, true);
    tree->expand(model.index(1, 0));
    layout->addWidget(tree);
    showAndWait(window);

    const json listed = windowNamed(m_dump.snapshot(), "window");
    const auto texts = [&](std::string_view name) {
        std::vector<std::string> found;
        for (const auto& item : widgetNamed(listed, name).at("items")) found.push_back(item.at("text"));
        return found;
    };
    // Row b and column 1 are hidden, which leaves one row with its two shown cells joined by a
    // tab.
    EXPECT_EQ(texts("table"), (std::vector<std::string>{"a date\ta amount"}));
    // Row a is collapsed, so its detail is absent, while the expanded row b is followed by its
    // own. The detail has a single cell and therefore no tab.
    EXPECT_EQ(texts("tree"), (std::vector<std::string>{"a date\ta amount", "b date\tb amount", "b detail"}));
}

TEST_F(UiDumpTest, ListsTheMenuBarsActions) {
    QMainWindow window;
    window.setObjectName("main");
    QMenu* file = window.menuBar()->addMenu("&File");
    file->addAction("&Open…")->setShortcut(QKeySequence("Ctrl+O"));
    file->addSeparator();
    file->addMenu("Recent")->addAction("a.csv");
    QMenu* view = window.menuBar()->addMenu("&View");
    QAction* hidden = view->addAction("Show && Hide");
    hidden->setCheckable(true);
    hidden->setChecked(true);
    hidden->setEnabled(false);
    showAndWait(window);

    const json actions = m_dump.snapshot().at("actions");
    // The menus come out as one flat list. The separator and the entry that opens the Recent
    // submenu are left out, and the submenu's action carries "Recent" as its menu. A doubled
    // ampersand becomes a single one, and an action without a shortcut gives an empty string.
    const json expected = json::array({
        {{"menu", "File"},
         {"text", "Open…"},
         {"shortcut", "Ctrl+O"},
         {"enabled", true},
         {"checked", nullptr}},
        {{"menu", "Recent"}, {"text", "a.csv"}, {"shortcut", ""}, {"enabled", true}, {"checked", nullptr}},
        {{"menu", "View"}, {"text", "Show & Hide"}, {"shortcut", ""}, {"enabled", false}, {"checked", true}},
    });
    EXPECT_EQ(actions, expected);
}

TEST_F(UiDumpTest, NamesTheFocusByObjectNameElseByClass) {
    QWidget window;
    window.setObjectName("window");
    auto* layout = new QVBoxLayout(&window);
    auto* named = new QLineEdit(&window);
    named->setObjectName("search");
    auto* unnamed = new QLineEdit(&window);
    layout->addWidget(named);
    layout->addWidget(unnamed);
    showAndWait(window);
    window.activateWindow();
    // Qt reports a focus widget for the active window, so being exposed is not enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    named->setFocus();
    EXPECT_EQ(m_dump.snapshot().at("focus"), "search");
    unnamed->setFocus();
    EXPECT_EQ(m_dump.snapshot().at("focus"), "QLineEdit");
    EXPECT_EQ(windowNamed(m_dump.snapshot(), "window").at("active"), true);
}

TEST_F(UiDumpTest, TakesTheModelFromItsProvider) {
    // No window is open and no provider is set. The whole dump is compared, so a key added to it
    // would fail here too.
    const json empty = m_dump.snapshot();
    EXPECT_EQ(empty,
              json({{"windows", json::array()},
                    {"actions", json::array()},
                    {"focus", nullptr},
                    {"model", nullptr}}));

    m_dump.setModelProvider([] { return json{{"selected", nullptr}}; });
    EXPECT_EQ(m_dump.snapshot().at("model"), json({{"selected", nullptr}}));
}

TEST_F(UiDumpTest, RewritesTheFileOnlyWhenTheDumpChanges) {
    QWidget window;
    window.setObjectName("window");
    window.setWindowTitle("Before");
    showAndWait(window);

    // The result is ignored because it depends on whether the timer came first. Either way the
    // file is now current, which the next flush needs in order to return false.
    m_dump.flush();  // its timer may have written already
    EXPECT_EQ(windowNamed(readJson(m_path), "window").at("title"), "Before");
    EXPECT_FALSE(m_dump.flush());
    window.setWindowTitle("After");
    EXPECT_TRUE(m_dump.flush());
    EXPECT_EQ(windowNamed(readJson(m_path), "window").at("title"), "After");
    // Only the dump itself is left: every write went through a renamed sibling.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"dump.json"});
}

TEST_F(UiDumpTest, FollowsAChangeOnItsOwn) {
    QWidget window;
    window.setObjectName("window");
    window.setWindowTitle("Before");
    showAndWait(window);
    window.setWindowTitle("After");

    // The file may not be there yet, or may hold no window, so both are ruled out before the first
    // element is read.
    const auto titleShown = [&] {
        const json dump = readJson(m_path);
        return dump.is_object() && !dump.at("windows").empty() &&
               dump.at("windows")[0].at("title") == "After";
    };
    // qWaitFor runs the event loop while it polls, which lets UiDump's timer fire. Nothing here
    // calls flush, and the test gives up after five seconds.
    EXPECT_TRUE(QTest::qWaitFor(titleShown, 5000));
}

// The folder "missing" is never created, so the write cannot succeed. flush reports that as false,
// the same value as for an unchanged dump, and does not throw.
TEST(UiDumpFailureTest, KeepsRunningWhenTheFileCannotBeWritten) {
    QTemporaryDir folder;
    UiDump dump(folder.filePath("missing/dump.json").toStdString());
    EXPECT_FALSE(dump.flush());
}

// An unset variable and an empty one both give null; a file name gives an object.
TEST(UiDumpEnvironmentTest, IsOffUnlessTheSwitchNamesAFile) {
    unsetenv("MIROVAN_UI_DUMP");
    EXPECT_EQ(UiDump::fromEnvironment(), nullptr);
    setenv("MIROVAN_UI_DUMP", "", 1);
    EXPECT_EQ(UiDump::fromEnvironment(), nullptr);
    QTemporaryDir folder;
    setenv("MIROVAN_UI_DUMP", folder.filePath("d.json").toLocal8Bit().constData(), 1);
    EXPECT_NE(UiDump::fromEnvironment(), nullptr);
    // The environment belongs to the whole process, so the variable is removed again to keep it
    // from reaching tests that run later.
    unsetenv("MIROVAN_UI_DUMP");
}
}  // namespace
}  // namespace mirovan
