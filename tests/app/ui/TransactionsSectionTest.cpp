/*
 * Drives the results view and its transactions section through a real window: a fixture has the
 * model convert a file with a prepared answer, opens the view on it, then sends keys, clicks,
 * wheel turns and model changes. The outcome is read back from the widgets, the roles of the
 * list's model, the edits stored in the file and the accessibility interfaces. Tests call settle
 * after a model change and runAll after one that parses again, before they look at the result.
 * Delayed steps of the view wait on a manual scheduler until a test advances it. The second
 * fixture reuses the first for the pane around the list: scrolling, flashing lines and the pinned
 * header.
 */
#include "app/ui/TransactionsSection.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/model/ReviewRows.h"
#include "app/model/StepScheduler.h"
#include "app/model/TxListModel.h"
#include "app/ui/EditingRow.h"
#include "app/ui/ResultsView.h"
#include "app/ui/TxRowDelegate.h"
#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
// The amount is passed as text and read by dec, so a figure such as 1.125 keeps all its digits.
Transaction line(std::int64_t id, LocalDate date, std::string description, std::string_view amount) {
    return Transaction{.id = id, .date = date, .description = std::move(description), .amount = dec(amount)};
}

/// Coffee Shop on the 13th between two other lines, out of date order.
std::vector<Transaction> threeLines() {
    // The ids equal the positions in the statement, while the dates run backwards. Sorting by
    // ascending date therefore gives 2, 1, 0, and descending gives 0, 1, 2, the same as the
    // statement's own order.
    return {line(0, {2024, 1, 20}, "Salary ACME", "1000.00"),
            line(1, {2024, 1, 13}, "Coffee Shop", "-4.50"),
            line(2, {2024, 1, 2}, "Bookshop", "-3.00")};
}

// Builds the engine's answer by hand. The status is balanced whatever the figures add up to, and
// pages only sets how many empty pages the document has, which the page column depends on.
ConversionResult statementOf(std::vector<Transaction> transactions, DocumentKind kind = DocumentKind::csv,
                             std::size_t pages = 0) {
    ConversionResult result;
    result.document.kind = kind;
    result.document.pages.resize(pages);
    result.mapping.roles = {ColumnRole::date, ColumnRole::description, ColumnRole::amount};
    result.transactions = std::move(transactions);
    result.reconciliation.status = ReconciliationStatus::balanced();
    return result;
}

// The window owns the view through Qt's parent link, so view dangles after window.reset() until
// the next call to show.
class TransactionsSectionTest : public ModelTest {
protected:
    // The view works on the model, so it is destroyed before the base class tears down.
    void TearDown() override {
        window.reset();
        ModelTest::TearDown();
    }

    /// Converts a file answering `result` and shows its results view in a window of 900 by 600.
    void show(const ConversionResult& result, const std::string& name = "march.csv") {
        // Replaces an answer already stored under this name, where a plain insert would keep the
        // old one.
        engine->answers.insert_or_assign(name, result);
        addAndCollect({write(name)});
        runAll();
        // The file just added is the last one, which also holds when a test calls show a second
        // time.
        id = model->files().back().id;
        // Inside a window of its own, as in the program: the first focus goes to the view, not its field.
        window = std::make_unique<QWidget>();
        // Without margins the view fills the whole window, so the window's size is also the view's
        // size.
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ResultsView(*model, id, scheduler, window.get());
        layout->addWidget(view);
        window->resize(900, 600);
        window->show();
        // An ASSERT in a helper returns from the helper only; the calling test goes on after it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }

    [[nodiscard]] TransactionsSection& section() const { return view->section(); }
    [[nodiscard]] QWidget& header() const { return *section().header(); }
    [[nodiscard]] std::vector<std::int64_t> shownIDs() const { return section().rows().transactionIDs(); }
    // Looks in the scrolled content first and then in the header, which sits on the viewport
    // beside that content and not inside it. Returns the first label with exactly this text,
    // hidden ones included, or null.
    [[nodiscard]] QLabel* labelReading(const QString& text) const {
        for (auto* label : view->widget()->findChildren<QLabel*>()) {
            if (label->text() == text) return label;
        }
        for (auto* label : header().findChildren<QLabel*>()) {
            if (label->text() == text) return label;
        }
        return nullptr;
    }
    // A label scrolled out of sight still counts as visible here; one that is hidden, or inside a
    // hidden parent, does not.
    [[nodiscard]] bool shows(const QString& text) const {
        auto* label = labelReading(text);
        return label != nullptr && label->isVisible();
    }
    // Replaces the whole text with real key presses, so each letter changes the search as it would
    // for a user. Typing an empty string would send no key and leave the old text selected, so
    // that case presses Backspace on the selection instead.
    void type(const QString& search) {
        section().searchField()->setFocus();
        section().searchField()->selectAll();
        if (search.isEmpty()) {
            QTest::keyClick(section().searchField(), Qt::Key_Backspace);
        } else {
            QTest::keyClicks(section().searchField(), search);
        }
    }
    /// Sends the key to the list; true when the list took it.
    bool press(Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // A new event starts out accepted. Clearing the flag first makes the returned value tell
        // whether a handler took the key.
        event.setAccepted(false);
        QCoreApplication::sendEvent(section().list(), &event);
        return event.isAccepted();
    }
    // The point is in the coordinates of the list's viewport. An id that is not shown fails the
    // test at the expectation, and the fallback to row 0 keeps the helper from throwing.
    [[nodiscard]] QPoint rowCentre(std::int64_t transactionID) const {
        const auto position = section().rows().position(transactionID);
        EXPECT_TRUE(position.has_value());
        return section().list()->visualRect(section().rows().index(position.value_or(0))).center();
    }
    // The id must still be in the model, as the search result is dereferenced directly. The
    // reference points into the model's own list, so a value to compare after a change, such as
    // the version, has to be copied first.
    [[nodiscard]] const StatementFile& file() const {
        return *std::find_if(
            model->files().begin(), model->files().end(), [&](const auto& f) { return f.id == id; });
    }

    // Delayed steps run only when a test calls advance, so delays of seconds cost no real time. It
    // is declared before the window and so outlives it.
    ManualScheduler scheduler;
    QUuid id;
    std::unique_ptr<QWidget> window;
    ResultsView* view = nullptr;
};

TEST_F(TransactionsSectionTest, AResultWithoutTransactionsSaysSoAndShowsNoList) {
    show(statementOf({}));
    EXPECT_TRUE(shows("Transactions (0)"));
    EXPECT_TRUE(
        shows("No transactions were read from this file. Check the Columns bar above, or try the "
              "original file again."));
    EXPECT_FALSE(section().list()->isVisible());
    EXPECT_TRUE(section().searchField()->isVisible());
    EXPECT_TRUE(header().findChild<QComboBox*>("detail.sort")->isVisible());
    // A hidden label may still hold such a text, so only visible ones count as a failure.
    for (auto* label : header().findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text().endsWith(" shown"));
}

TEST_F(TransactionsSectionTest, SearchCountsTheShownLinesAndQuotesTheTextAsTyped) {
    show(statementOf(threeLines()));
    EXPECT_EQ(section().searchField()->objectName(), "detail.search");
    EXPECT_EQ(section().searchField()->accessibleName(), "Search transactions");
    EXPECT_EQ(section().searchField()->width(), 150);
    EXPECT_EQ(section().list()->accessibleName(), "Transactions");
    EXPECT_EQ(section().list()->objectName(), "detail.transactions");
    auto* clear = header().findChild<QToolButton*>();
    for (auto* button : header().findChildren<QToolButton*>()) {
        if (button->accessibleName() == "Clear search") clear = button;
    }
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());

    // The trailing space belongs to the search as typed: it is kept in the view's state and again
    // inside the quotes of the message.
    type("zzz ");
    EXPECT_EQ(view->search(), "zzz ");
    EXPECT_TRUE(shows("Transactions (3)"));
    EXPECT_TRUE(shows("0 shown"));
    // The quoted text stands between U+2068 and U+2069, which isolate its direction, so a
    // right-to-left search cannot reorder the sentence around it.
    EXPECT_TRUE(shows(QStringLiteral("No transactions match \u201c\u2068zzz \u2069\u201d.")));
    EXPECT_FALSE(section().list()->isVisible());

    // Blanks alone filter nothing, so all three lines return without a count. The field is still
    // not empty, which is why the clear button stays.
    type("   ");
    EXPECT_EQ(shownIDs(), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_FALSE(labelReading("3 shown"));
    EXPECT_TRUE(clear->isVisible());
    clear->click();
    EXPECT_EQ(view->search(), "");
    EXPECT_EQ(section().searchField()->text(), "");

    // The match ignores case: "book" finds "Bookshop", the line with id 2.
    type("book");
    EXPECT_EQ(shownIDs(), std::vector<std::int64_t>{2});
    EXPECT_TRUE(shows("1 shown"));
    EXPECT_TRUE(section().searchField()->hasFocus());  // typing keeps the focus in the field
}

TEST_F(TransactionsSectionTest, UndoButtonCountsTheEditedLines) {
    show(statementOf(threeLines()));
    // One button serves the whole test. It is hidden while there are no edits and not removed, so
    // the pointer stays usable after each change.
    auto* undo = header().findChild<QPushButton*>("detail.undoEdits");
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isVisible());
    model->setEdit(id, 1, TxEdit{.description = "Tea"});
    settle();
    EXPECT_TRUE(undo->isVisible());
    EXPECT_EQ(undo->text(), "Undo 1 edit");
    model->setEdit(id, 0, TxEdit{.description = "Pay"});
    model->setEdit(id, 2, TxEdit{.description = "Books"});
    settle();
    EXPECT_EQ(undo->text(), "Undo 3 edits");
    // One click drops the edits of all three lines together, and with nothing left to undo the
    // button hides again.
    undo->click();
    settle();
    EXPECT_TRUE(file().edits.empty());
    EXPECT_FALSE(undo->isVisible());
}

TEST_F(TransactionsSectionTest, OnlyAScanOfSeveralPagesHasAPageColumn) {
    auto lines = threeLines();
    lines[1].page = 0;
    show(statementOf(lines, DocumentKind::scannedPDF, 3), "scan.pdf");
    EXPECT_TRUE(shows("Page"));
    // Pages count from 0 in the transaction and from 1 in the list, so page 0 comes out as 1.
    EXPECT_EQ(section().rows().index(1).data(TxListModel::pageRole).toLongLong(), 1);
    window.reset();
    show(statementOf(lines, DocumentKind::pdf, 1), "one.pdf");
    EXPECT_FALSE(shows("Page"));
    // Without the column the role gives an invalid value, although the line itself still carries
    // page 0.
    EXPECT_FALSE(section().rows().index(1).data(TxListModel::pageRole).isValid());
    window.reset();
    show(statementOf(lines), "lines.csv");
    EXPECT_FALSE(shows("Page"));
}

TEST_F(TransactionsSectionTest, DateHeadingCyclesTheSortAndShowsItsChevron) {
    show(statementOf(threeLines()));
    QToolButton* date = nullptr;
    for (auto* button : header().findChildren<QToolButton*>()) {
        if (button->accessibleName() == "Sort by date") date = button;
    }
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->toolTip(), "Sort by date");
    // The icon is null while the order is not by date, so it doubles as the sign that no date sort
    // is active.
    EXPECT_TRUE(date->icon().isNull());
    date->click();
    EXPECT_EQ(view->sort(), TxSort::dateAscending);
    EXPECT_EQ(shownIDs(), (std::vector<std::int64_t>{2, 1, 0}));
    EXPECT_FALSE(date->icon().isNull());
    EXPECT_EQ(header().findChild<QComboBox*>("detail.sort")->currentText(), "Date, oldest first");
    date->click();
    EXPECT_EQ(view->sort(), TxSort::dateDescending);
    EXPECT_EQ(shownIDs(), (std::vector<std::int64_t>{0, 1, 2}));
    // The heading only switches between the two date orders: after descending comes ascending
    // again. The way back to the statement's order is the picker.
    date->click();
    EXPECT_EQ(view->sort(), TxSort::dateAscending);
    auto* picker = header().findChild<QComboBox*>("detail.sort");
    // Emits the signal that Qt sends for a user's choice; setting the index from code would not
    // send it. Entry 0 is the statement's order.
    picker->activated(0);
    EXPECT_EQ(view->sort(), TxSort::statement);
    EXPECT_TRUE(date->icon().isNull());
}

TEST_F(TransactionsSectionTest, ArrowsAndReturnFollowTheSelection) {
    show(statementOf(threeLines()));
    EXPECT_FALSE(press(Qt::Key_Return));  // no selection: passes on
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(section().selection().selectedTx, 0);
    EXPECT_TRUE(section().rows().index(0).data(TxListModel::selectedRole).toBool());
    EXPECT_TRUE(press(Qt::Key_Up));  // at the top: stays
    EXPECT_EQ(section().selection().selectedTx, 0);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(section().selection().selectedTx, 2);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(section().selection().editing, 2);
    EXPECT_TRUE(press(Qt::Key_Up));  // consumed while editing, and nothing moves
    EXPECT_EQ(section().selection().selectedTx, 2);
    // During an edit the list lets Return pass on, unlike the arrow keys, and the open edit stays
    // as it is.
    EXPECT_FALSE(press(Qt::Key_Return));

    window.reset();
    show(statementOf(threeLines()), "april.csv");
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(section().selection().selectedTx, 2);  // no selection: Up takes the last
}

// In the list the row keeps its own colours, as the list draws it: the accent fill, the caption in the
// secondary colour and a refused edit's message in red.
TEST_F(TransactionsSectionTest, TheEditingRowKeepsItsColoursInsideTheList) {
    show(statementOf(threeLines()));
    // The click goes to the viewport because item views receive the mouse there, and rowCentre
    // gives its point in those coordinates.
    QTest::mouseDClick(section().list()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(1));
    settle();
    EditingRow* editor = section().editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }));
    auto* caption =
        labelReading("Use a minus sign for money out. The totals check runs again when you save.");
    ASSERT_NE(caption, nullptr);
    // Grabs from the window and not from the part alone, so the colours include what the list and
    // the editing row paint behind it.
    const auto shown = [&](const QWidget& part) {
        return window->grab(QRect(part.mapTo(window.get(), QPoint(0, 0)), part.size())).toImage();
    };
    // The value of a colour runs from 0 for black to 255 for full brightness, so the minimum finds
    // the strongest stroke of the text. A black caption would bring it close to 0.
    const auto darkest = [](const QImage& image) {
        int value = 255;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) value = std::min(value, image.pixelColor(x, y).value());
        }
        return value;
    };
    // Samples the fill near the row's corner. White or grey would have equal blue and red, so more
    // blue than red shows a tint.
    const QColor fill = shown(*editor).pixelColor(2, 2);
    EXPECT_NE(fill, QColor(Qt::white));
    EXPECT_GT(fill.blue(), fill.red());
    EXPECT_GT(darkest(shown(*caption)), 60);  // grey, not black

    auto* date = editor->findChild<QLineEdit*>("edit.date");
    // The text has the right form but February has no 30th, so the save is refused and the caption
    // turns into the error message.
    date->setText("2026-02-30");
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_EQ(caption->text(), "That date isn't valid. Use YYYY-MM-DD, for example 2026-03-14.");
    const QImage error = shown(*caption);
    bool red = false;
    for (int y = 0; y < error.height(); ++y) {
        for (int x = 0; x < error.width(); ++x) {
            const QColor pixel = error.pixelColor(x, y);
            // Smoothed letter edges blend red with the fill, so a range of reds is accepted and
            // one such pixel is enough.
            red = red || (pixel.red() > 150 && pixel.green() < 110 && pixel.blue() < 110);
        }
    }
    EXPECT_TRUE(red);
}

TEST_F(TransactionsSectionTest, DoubleClickEditsAndSaveStoresOneEdit) {
    show(statementOf(threeLines()));
    QTest::mouseDClick(section().list()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(1));
    settle();
    // A double-click selects the line as well as opening it. The context menu and the
    // accessibility action open a line without moving the selection.
    EXPECT_EQ(section().selection(), (SectionSelection{.editing = 1, .selectedTx = 1}));
    EditingRow* editor = section().editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }));
    auto* date = editor->findChild<QLineEdit*>("edit.date");
    auto* description = editor->findChild<QLineEdit*>("edit.description");
    auto* amount = editor->findChild<QLineEdit*>("edit.amount");
    EXPECT_EQ(date->text(), "2024-01-13");
    EXPECT_EQ(description->text(), "Coffee Shop");
    EXPECT_EQ(amount->text(), "-4.50");
    EXPECT_TRUE(date->hasFocus());

    // Escape: nothing is stored.
    const auto version = file().version;
    QTest::keyClick(date, Qt::Key_Escape);
    settle();
    EXPECT_EQ(file().version, version);
    EXPECT_EQ(section().selection().editing, std::nullopt);
    // The closed editor is waiting for a deferred delete, which Qt holds back until control
    // returns to an event loop. Sending these events by hand removes it before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(section().editor(), nullptr);

    ASSERT_TRUE(press(Qt::Key_Return));
    editor = section().editor();
    ASSERT_NE(editor, nullptr);
    amount = editor->findChild<QLineEdit*>("edit.amount");
    amount->setText("-5.00");
    QTest::keyClick(amount, Qt::Key_Return);
    settle();
    // One save is one change of the file: the version goes up by exactly one although the row has
    // three fields.
    EXPECT_EQ(file().version, version + 1);
    ASSERT_EQ(file().edits.size(), 1u);
    // The edits are keyed by transaction id, not by their order, and hold the amount as a decimal,
    // not as the typed text.
    EXPECT_EQ(file().edits.at(1).amount, dec("-5.00"));
    EXPECT_EQ(section().selection(), (SectionSelection{.selectedTx = 1}));  // Return did not reopen it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(section().editor(), nullptr);
    EXPECT_TRUE(section().rows().index(1).data(Qt::AccessibleTextRole).toString().endsWith(", edited"));
}

TEST_F(TransactionsSectionTest, ContextMenuOffersUndoEditOnlyForAnEditedLine) {
    show(statementOf(threeLines()));
    // Lists the menu's texts without opening it. The menu is made without a parent, so the caller
    // has to delete it.
    const auto titles = [&](std::int64_t tx) {
        std::unique_ptr<QMenu> menu(section().makeContextMenu(tx, nullptr));
        QStringList texts;
        for (auto* action : menu->actions()) texts << action->text();
        return texts;
    };
    EXPECT_EQ(titles(1), QStringList{QStringLiteral("Edit\u2026")});
    model->setEdit(id, 1, TxEdit{.amount = dec("-5")});
    settle();
    EXPECT_EQ(titles(1), (QStringList{QStringLiteral("Edit\u2026"), "Undo Edit"}));
    std::unique_ptr<QMenu> menu(section().makeContextMenu(1, nullptr));
    menu->actions()[1]->trigger();
    settle();
    EXPECT_TRUE(file().edits.empty());
    menu.reset(section().makeContextMenu(2, nullptr));
    menu->actions()[0]->trigger();
    EXPECT_EQ(section().selection(), (SectionSelection{.editing = 2}));  // the selection stays
}

/// The list as assistive technology sees it.
QAccessibleInterface* listInterface(TransactionsList* list) {
    // Qt keeps the interface in its own cache and owns it, so the tests must not delete it.
    return QAccessible::queryAccessibleInterface(list);
}

TEST_F(TransactionsSectionTest, EveryRowOffersEditAndUndoEditToAssistiveTechnology) {
    show(statementOf(threeLines()));
    model->setEdit(id, 1, TxEdit{.amount = dec("-5")});
    settle();
    // Asks for the row again on each use, because an edit rebuilds the list and an interface kept
    // from before might no longer stand for the line.
    const auto row = [&](int position) { return listInterface(section().list())->child(position); };
    for (const int position : {0, 1}) {  // unedited and edited alike
        SCOPED_TRACE(position);
        QAccessibleActionInterface* actions = row(position)->actionInterface();
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->actionNames(), (QStringList{"Edit", "Undo edit"}));
        // The plain name is the key that doAction expects, while the localized one is the text for
        // the user. They differ in the ellipsis and in capitals, so one cannot stand in for the
        // other.
        EXPECT_EQ(actions->localizedActionName("Edit"), QStringLiteral("Edit\u2026"));
        EXPECT_EQ(actions->localizedActionName("Undo edit"), "Undo Edit");
    }

    // "Undo edit" of an unedited line leaves the edits alone; of the edited one it removes the edit.
    row(2)->actionInterface()->doAction("Undo edit");
    settle();
    ASSERT_EQ(file().edits.size(), 1u);
    EXPECT_TRUE(file().edits.contains(1));
    row(1)->actionInterface()->doAction("Undo edit");
    settle();
    EXPECT_TRUE(file().edits.empty());
    // Neither undo selected a line or opened an editor.
    EXPECT_EQ(section().selection(), SectionSelection{});

    // "Edit" opens that line's editing row and leaves the selection where it was.
    ASSERT_TRUE(press(Qt::Key_Down));
    row(2)->actionInterface()->doAction("Toggle");  // not a row action: nothing happens
    settle();
    EXPECT_EQ(section().selection(), (SectionSelection{.selectedTx = 0}));
    row(2)->actionInterface()->doAction("Edit");
    settle();
    EXPECT_EQ(section().selection(), (SectionSelection{.editing = 2, .selectedTx = 0}));
    ASSERT_NE(section().editor(), nullptr);
    EXPECT_EQ(section().editor()->findChild<QLineEdit*>("edit.description")->text(), "Bookshop");
}

TEST_F(TransactionsSectionTest, AssistiveTechnologySeesTheShownRowsWithTheirSelectionAndFocus) {
    show(statementOf(threeLines()));
    // Qt gives the keyboard focus only inside the active window, and the focused states checked
    // below depend on it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    TransactionsList* list = section().list();
    list->setFocus(Qt::TabFocusReason);
    QAccessibleInterface* table = listInterface(list);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::List);
    EXPECT_EQ(table->text(QAccessible::Name), "Transactions");
    // Holds every row's interface against the model row at the same position. It is run again
    // after each change because the interfaces have to follow the rebuilt list. A failed ASSERT
    // leaves only this lambda.
    const auto expectRowsMatchTheModel = [&] {
        ASSERT_EQ(table->childCount(), section().rows().rowCount());
        ASSERT_EQ(table->tableInterface()->rowCount(), section().rows().rowCount());
        for (int position = 0; position < table->childCount(); ++position) {
            SCOPED_TRACE(position);
            QAccessibleInterface* row = table->child(position);
            const QModelIndex index = section().rows().index(position);
            EXPECT_EQ(row->role(), QAccessible::ListItem);
            EXPECT_EQ(row->text(QAccessible::Name), index.data(Qt::AccessibleTextRole).toString());
            EXPECT_EQ(row->text(QAccessible::Description), "Double-click to edit");
            // Accessibility uses screen coordinates while visualRect is relative to the viewport,
            // so the rectangle is moved by the viewport's global origin.
            EXPECT_EQ(row->rect(),
                      list->visualRect(index).translated(list->viewport()->mapToGlobal(QPoint())));
            EXPECT_EQ(row->parent(), table);
            EXPECT_EQ(table->indexOfChild(row), position);
            // The hit test at the row's centre must lead back to the same object. The comparison
            // is by pointer, so asking twice for one row has to return one interface.
            EXPECT_EQ(table->childAt(row->rect().center().x(), row->rect().center().y()), row);
            EXPECT_TRUE(row->state().focusable);
            EXPECT_EQ(row->state().selected, index.data(TxListModel::selectedRole).toBool());
        }
    };
    expectRowsMatchTheModel();
    EXPECT_EQ(table->child(1)->text(QAccessible::Name), "2024-01-13, Coffee Shop, amount -4.50");

    // The selected line is the current one, so the focus of assistive technology moves with the arrows.
    ASSERT_TRUE(press(Qt::Key_Down));
    ASSERT_TRUE(press(Qt::Key_Down));
    expectRowsMatchTheModel();
    EXPECT_TRUE(table->child(1)->state().selected);
    EXPECT_TRUE(table->child(1)->state().focused);
    EXPECT_FALSE(table->child(0)->state().focused);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(table->focusChild(), table->child(1));
    EXPECT_EQ(table->tableInterface()->selectedRows(), QList<int>{1});

    // The selected Coffee Shop line is filtered out, so the list reports no selection. The section
    // still remembers it, and emptying the search brings both the selection and the current line
    // back.
    type("book");  // one line left
    expectRowsMatchTheModel();
    EXPECT_EQ(table->childCount(), 1);
    EXPECT_EQ(table->tableInterface()->selectedRowCount(), 0);
    type("");
    expectRowsMatchTheModel();
    EXPECT_EQ(table->tableInterface()->selectedRows(), QList<int>{1});
    EXPECT_EQ(list->currentIndex().row(), 1);
}

/// What a screen reader hears of one line: the event, the line's position and its name then.
struct Heard {
    QAccessible::Event type;
    // The child index of the event, which is a position in the list and not a transaction id.
    int line;
    QString name;
    friend bool operator==(const Heard&, const Heard&) = default;
    // GoogleTest finds this function by its argument type and uses it to print a failed
    // comparison. The stream is set back to decimal after the type, or the line number would come
    // out in hexadecimal too.
    friend void PrintTo(const Heard& heard, std::ostream* out) {
        *out << std::hex << heard.type << std::dec << " " << heard.line << " " << heard.name.toStdString();
    }
};

// The update handler is a plain function that cannot capture anything, so the events go into a
// static. It outlives a test and has to be cleared before listening starts.
std::vector<Heard>& heardEvents() {
    static std::vector<Heard> events;
    return events;
}

void hearListEvent(QAccessibleEvent* event) {
    // Events about the list as a whole carry a child of -1, and other widgets send events too.
    // Only those about a line of this list pass.
    const bool aboutALine = event->child() >= 0 && event->object() != nullptr &&
                            event->object()->objectName() == "detail.transactions";
    const auto type = event->type();
    if (!aboutALine || (type != QAccessible::Focus && type != QAccessible::Selection &&
                        type != QAccessible::SelectionRemove))
        return;
    // The name is read while the event is delivered, since an edit can change the line's text
    // before the test looks at it.
    heardEvents().push_back({type, event->child(), event->accessibleInterface()->text(QAccessible::Name)});
}

TEST_F(TransactionsSectionTest, AScreenReaderHearsTheSelectedLineMove) {
    // Qt sends these events only while assistive technology listens, which needs an accessibility bus;
    // it connects to the bus after the program starts.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        GTEST_SKIP() << "no accessibility bus";
    show(statementOf(threeLines()));
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    section().list()->setFocus(Qt::MouseFocusReason);  // by mouse the view makes no line current itself
    heardEvents().clear();
    // Installing a handler replaces the one in place and returns it. It is put back after the last
    // step, because until then the bridge receives no events.
    const QAccessible::UpdateHandler bridge = QAccessible::installUpdateHandler(hearListEvent);
    ASSERT_TRUE(press(Qt::Key_Down));
    ASSERT_TRUE(press(Qt::Key_Down));
    model->setEdit(id, 1, TxEdit{.description = "Tea"});  // the list is rebuilt under the selection
    settle();
    QAccessible::installUpdateHandler(bridge);

    const QString salary = "2024-01-20, Salary ACME, amount 1,000.00";
    const QString coffee = "2024-01-13, Coffee Shop, amount -4.50";
    // Each Down reports the focus before the selection. On the second, the old line's removal
    // comes between the new line's focus and its selection. The edit rebuilds the list and repeats
    // only the focus, now with the new name.
    EXPECT_EQ(heardEvents(),
              (std::vector<Heard>{{QAccessible::Focus, 0, salary},
                                  {QAccessible::Selection, 0, salary},
                                  {QAccessible::Focus, 1, coffee},
                                  {QAccessible::SelectionRemove, 0, salary},
                                  {QAccessible::Selection, 1, coffee},
                                  {QAccessible::Focus, 1, "2024-01-13, Tea, amount -4.50, edited"}}));
}

TEST_F(TransactionsSectionTest, FindMovesTheFocusIntoTheSearchOnlyWhenAsked) {
    show(statementOf(threeLines()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_FALSE(section().searchField()->hasFocus());
    // There is no settle before the check: the focus has to move within the call itself.
    model->requestSearchFocus();
    EXPECT_TRUE(section().searchField()->hasFocus());
}

TEST_F(TransactionsSectionTest, AReparseClosesAnOpenEditorWithoutSaving) {
    // The ids are positions: after a column fix the typed texts would land on another line.
    show(statementOf(threeLines()));
    ASSERT_TRUE(press(Qt::Key_Down));
    ASSERT_TRUE(press(Qt::Key_Return));
    ASSERT_NE(section().editor(), nullptr);
    section().editor()->findChild<QLineEdit*>("edit.amount")->setText("-9.99");
    // Changing the signs makes the model parse the file again while -9.99 is typed but not saved.
    model->setFlipSigns(id, true);
    runAll();
    EXPECT_EQ(section().selection().editing, std::nullopt);
    EXPECT_TRUE(file().edits.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(section().editor(), nullptr);
}

TEST_F(TransactionsSectionTest, AnUnchangedSaveOfThreeFractionDigitsStoresNoEdit) {
    // Two digits in the field would store 1.12 as the user's edit of 1.125.
    show(statementOf({line(0, {2024, 1, 2}, "Fee", "1.125")}));
    ASSERT_TRUE(press(Qt::Key_Down));
    ASSERT_TRUE(press(Qt::Key_Return));
    auto* amount = section().editor()->findChild<QLineEdit*>("edit.amount");
    // The field opens with all three digits, so what Return reads back equals the stored amount
    // and there is no change to save.
    EXPECT_EQ(amount->text(), "1.125");
    QTest::keyClick(amount, Qt::Key_Return);
    settle();
    EXPECT_TRUE(file().edits.empty());
}

TEST_F(TransactionsSectionTest, AnOpenEditorKeepsItsTextsWhileTheSearchChanges) {
    show(statementOf(threeLines()));
    ASSERT_TRUE(press(Qt::Key_Down));
    ASSERT_TRUE(press(Qt::Key_Return));
    ASSERT_EQ(section().selection().editing, 0);
    section().editor()->findChild<QLineEdit*>("edit.description")->setText("Typed");
    // "acme" matches the edited line "Salary ACME", so its editing row is made anew with the typed
    // text carried over.
    type("acme");  // the list is rebuilt, the edited line still shown
    ASSERT_NE(section().editor(), nullptr);
    EXPECT_EQ(section().editor()->findChild<QLineEdit*>("edit.description")->text(), "Typed");
    EXPECT_TRUE(section().searchField()->hasFocus());  // the remade editing row does not take it
    type("book");                                      // hides the edited line: no editor, still editing it
    EXPECT_EQ(section().editor(), nullptr);
    EXPECT_EQ(section().selection().editing, 0);
    type("");
    ASSERT_NE(section().editor(), nullptr);
    EXPECT_TRUE(section().searchField()->hasFocus());
}

// Issue 50: a word typed letter by letter into a statement of 40,000 lines, then shortened again.
TEST_F(TransactionsSectionTest, AWordTypedIntoFortyThousandLinesSettlesOnItsMatches) {
    std::vector<Transaction> lines;
    // Days stop at 28, so every combination of month and day is a real date. The factor 7919
    // shares no divisor with 100,000, so no two lines get the same number and the numbers do not
    // rise with the id: 12 gives 95028 and 13 gives 2947.
    for (std::int64_t id = 0; id < 40'000; ++id) {
        lines.push_back(line(id,
                             {2024, static_cast<int>(id % 12 + 1), static_cast<int>(id % 28 + 1)},
                             "Card payment " + std::to_string(id * 7919 % 100'000) + " Shop",
                             "-" + std::to_string(id % 500) + ".25"));
    }
    show(statementOf(lines));
    // Works out the expected ids by calling filteredSortedRows directly on the same lines, then
    // compares them with what the view settled on. An empty expectation is refused, because there
    // would be no last row to check below.
    const auto settlesOn = [&](std::string_view search) {
        SCOPED_TRACE(search);
        QApplication::processEvents();
        std::vector<std::int64_t> expected;
        for (const Transaction& tx : filteredSortedRows(lines, nullptr, search, TxSort::statement))
            expected.push_back(tx.id);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(view->search(), search);
        EXPECT_EQ(shownIDs(), expected);
        // Every description contains "payment ", so the last search hides no line and no count is
        // looked for.
        if (expected.size() < lines.size()) {
            EXPECT_TRUE(shows(QStringLiteral("%1 shown").arg(expected.size())));
        }
        // The list is as tall as the lines it shows, and the last one is drawn at its bottom.
        const QListView& list = *section().list();
        const int rowHeight = TxRowDelegate::rowHeight(list.font());
        // The list shows all its rows at full height and leaves the scrolling to the pane around
        // it, so its height must follow the number of matches exactly.
        EXPECT_EQ(list.height(), rowHeight * static_cast<int>(expected.size()));
        const QModelIndex last = section().rows().index(static_cast<int>(expected.size()) - 1);
        // QRect::bottom() is the last pixel inside the rectangle, so one is added to get the edge.
        EXPECT_EQ(list.visualRect(last).bottom() + 1, list.height());
        EXPECT_EQ(last.data(TxListModel::transactionIDRole).toLongLong(), expected.back());
    };
    type("payment 1234");
    settlesOn("payment 1234");
    // Three presses shorten "1234" to "1", and the fourth, further down, leaves only the word and
    // its space. Each step widens the set of matches.
    for (int key = 0; key < 3; ++key) QTest::keyClick(section().searchField(), Qt::Key_Backspace);
    settlesOn("payment 1");
    QTest::keyClick(section().searchField(), Qt::Key_Backspace);
    settlesOn("payment ");
}

// Issue 81: Shift+F10 opened no menu for the selected line.
TEST_F(TransactionsSectionTest, ShiftF10AndTheMenuKeyOpenTheSelectedLinesMenu) {
    show(statementOf(threeLines()));
    std::vector<std::int64_t> asked;
    // Records the line the list asks a menu for, so the test does not depend on the menu itself.
    QObject::connect(section().list(),
                     &TransactionsList::contextMenuAsked,
                     section().list(),
                     [&asked](std::int64_t tx, const QPoint&) { asked.push_back(tx); });
    // Without a selected line there is nothing to open a menu for, so the key must not ask for
    // one.
    QKeyEvent nothingSelected(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::sendEvent(section().list(), &nothingSelected);
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(press(Qt::Key_Down));
    ASSERT_TRUE(press(Qt::Key_Down));
    QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::sendEvent(section().list(), &shiftF10);
    EXPECT_TRUE(shiftF10.isAccepted());
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
    QCoreApplication::sendEvent(section().list(), &menuKey);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{1, 1}));
}

// Issue 81: with a large font the fixed cells cut "-1,812,378.33" to "312,378.33" and dates lost
// their day.
TEST_F(TransactionsSectionTest, CellsHoldTheWidestFigureAndDateInALargeFont) {
    auto lines = threeLines();
    // With grouping commas the figures become "-1,812,378.33" and "-21,748,539.965". The balance,
    // with its three fraction digits, is the wider one and sets the width checked below.
    lines[1].amount = dec("-1812378.33");
    lines[1].balance = dec("-21748539.965");
    show(statementOf(lines));
    // The font changes after the view was built with the smaller one, so widths measured at the
    // start would be too narrow.
    QFont large = window->font();
    large.setPointSizeF(15);
    window->setFont(large);
    model->setEdit(id, 0, TxEdit{.description = "Salary"});  // a new result measures again
    settle();
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 15));
    const auto* delegate = qobject_cast<const TxRowDelegate*>(section().list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // These are lower bounds: a cell may be wider than its text but never narrower.
    EXPECT_GE(delegate->widths().money, metrics.horizontalAdvance("-21,748,539.965"));
    EXPECT_GE(delegate->widths().date, metrics.horizontalAdvance("2024-01-13"));
    for (const char* heading : {"Amount", "Balance"}) {
        SCOPED_TRACE(heading);
        ASSERT_NE(labelReading(heading), nullptr);
        // A heading takes its width from the cells below it; otherwise the columns would not line
        // up in a large font.
        EXPECT_EQ(labelReading(heading)->width(), delegate->widths().money);
    }
}

/// Sixty lines, enough to scroll well past the window.
std::vector<Transaction> sixtyLines() {
    std::vector<Transaction> lines;
    for (std::int64_t id = 0; id < 60; ++id) {
        lines.push_back(
            line(id, {2024, 2, static_cast<int>(id % 28 + 1)}, "Line " + std::to_string(id), "-1.00"));
    }
    return lines;
}

class ResultsViewTest : public TransactionsSectionTest {
protected:
    // False also for a line hidden by the search, which has no position.
    [[nodiscard]] bool flashing(std::int64_t tx) const {
        const auto position = section().rows().position(tx);
        return position && section().rows().index(*position).data(TxListModel::flashingRole).toBool();
    }
    /// The row's centre in the results view's viewport.
    [[nodiscard]] int rowCentreInViewport(std::int64_t tx) const {
        // Two viewports are involved: rowCentre answers in the list's, and mapTo carries the point
        // up to the pane's, where it changes as the pane scrolls.
        return section().list()->viewport()->mapTo(view->viewport(), rowCentre(tx)).y();
    }
    // The scroll animation runs in real time and not on the manual scheduler, so this waits up to
    // two seconds for it to be gone.
    void finishScrolling() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->scrollAnimation() == nullptr; }, 2000));
    }
};

TEST_F(ResultsViewTest, ShowEmptiesTheSearchFlashesAndCentresTheLine) {
    show(statementOf(sixtyLines()));
    // This search hides every line, so the issue's line can only appear once showIssue has emptied
    // it.
    type("zzz");
    view->showIssue(Issue{.message = "Check this line", .transactionID = 45});
    EXPECT_EQ(view->search(), "");
    EXPECT_EQ(section().searchField()->text(), "");
    EXPECT_EQ(view->flash(), 45);
    EXPECT_TRUE(flashing(45));
    EXPECT_EQ(section().rows().index(45).data(TxListModel::rowIdentifierRole).toString(), "tx-45");
    // Scrolling starts after a delay of its own, so the scheduler has to reach that step before
    // there is an animation to wait for.
    scheduler.advance(ResultsView::scrollDelay);
    finishScrolling();
    const int rowHeight = section().list()->visualRect(section().rows().index(45)).height();
    EXPECT_NEAR(rowCentreInViewport(45), view->viewport()->height() / 2, rowHeight);
    // The flash is timed from showIssue and not from the scroll, so only the rest of its duration
    // is left.
    scheduler.advance(ResultsView::flashDuration - ResultsView::scrollDelay);
    EXPECT_EQ(view->flash(), std::nullopt);
    EXPECT_FALSE(flashing(45));
}

TEST_F(ResultsViewTest, ANewerIssueTakesTheFlashAndEndsItWithItsOwnStep) {
    show(statementOf(sixtyLines()));
    view->showIssue(Issue{.transactionID = 5});
    scheduler.advance(1000);
    view->showIssue(Issue{.transactionID = 30});
    EXPECT_FALSE(flashing(5));
    EXPECT_TRUE(flashing(30));
    scheduler.advance(2000);  // the first issue's step finds another line flashing
    EXPECT_EQ(view->flash(), 30);
    scheduler.advance(1000);
    EXPECT_EQ(view->flash(), std::nullopt);
}

TEST_F(ResultsViewTest, TheSameIssueTwiceEndsWithTheFirstStep) {
    show(statementOf(sixtyLines()));
    view->showIssue(Issue{.transactionID = 5});
    scheduler.advance(1000);
    view->showIssue(Issue{.transactionID = 5});
    // At 3000 the step of the first call finds its line still flashing and ends it, only 2000
    // after the second call: a repeat does not lengthen the flash.
    scheduler.advance(2000);
    EXPECT_EQ(view->flash(), std::nullopt);
}

TEST_F(ResultsViewTest, AnIssueWithoutALineOrAGoneViewChangesNothing) {
    show(statementOf(sixtyLines()));
    type("line 1");
    // With no line to go to, even the search must stay as typed; emptying it would change the list
    // for nothing.
    view->showIssue(Issue{.message = "Totals"});
    EXPECT_EQ(view->search(), "line 1");
    EXPECT_EQ(view->flash(), std::nullopt);
    view->showIssue(Issue{.transactionID = 12});
    window.reset();  // the view goes before its steps run
    // Goes well past both the scroll step and the end of the flash, neither of which may touch the
    // destroyed view.
    scheduler.advance(5000);
    EXPECT_EQ(scheduler.waiting(), 0u);
}

TEST_F(ResultsViewTest, ReviewStateSurvivesALineEditAndTheBannerFollowsAColumnFix) {
    auto result = statementOf(sixtyLines());
    for (int count = 0; count < 8; ++count)
        result.issues.push_back(Issue{.message = "Issue " + std::to_string(count)});
    show(result);
    type("line 1");
    // Entry 2 is the descending date order, sent as a user's choice.
    header().findChild<QComboBox*>("detail.sort")->activated(2);
    for (auto* button : view->widget()->findChildren<QPushButton*>()) {
        if (button->text() == "Show all 8 issues") button->click();
    }
    settle();
    ASSERT_TRUE(view->showAllIssues());
    // Editing one line gives the file a new result but is no reason to reset the search, the sort
    // or the opened issue list.
    model->setEdit(id, 10, TxEdit{.description = "Edited"});
    settle();
    EXPECT_EQ(view->search(), "line 1");
    EXPECT_EQ(view->sort(), TxSort::dateDescending);
    EXPECT_TRUE(view->showAllIssues());
    EXPECT_EQ(section().searchField()->text(), "line 1");

    model->setFlipSigns(id, true);
    runAll();
    settle();
    settle();  // the new blocks show on the next turn
    EXPECT_TRUE(shows("Your edits to individual lines were cleared because the columns changed."));
    EXPECT_EQ(view->search(), "line 1");
}

TEST_F(ResultsViewTest, TheSectionHeaderStaysPinnedWhileTheRowsScroll) {
    show(statementOf(sixtyLines()));
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2000);
    const int naturalTop = header().geometry().top();
    EXPECT_GT(naturalTop, 0);
    bar->setValue(2000);
    // The header is a child of the viewport, so its geometry is relative to the visible pane and 0
    // means the top edge. Inside the scrolled content it would have moved out of sight with the
    // rows.
    EXPECT_EQ(header().geometry().top(), 0);
    EXPECT_EQ(header().parentWidget(), view->viewport());
    bar->setValue(0);
    EXPECT_EQ(header().geometry().top(), naturalTop);

    // The wheel over the rows scrolls the results.
    QWidget* rows = section().list()->viewport();
    const QPoint inside = rowCentre(3);
    // A turn of -120 is one notch downwards. It is sent to the rows, which must pass it on for the
    // pane's scroll bar to move.
    QWheelEvent wheel(inside,
                      rows->mapToGlobal(inside),
                      QPoint(),
                      QPoint(0, -120),
                      Qt::NoButton,
                      Qt::NoModifier,
                      Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(rows, &wheel);
    EXPECT_GT(bar->value(), 0);
}

// Issue 70: one turn of the wheel over "Date order", meant for the pane, read a German statement
// months first, and at the end of a picker's list the wheel stopped scrolling the pane. A picker
// leaves the wheel to the pane until the user focuses it. (How the pane then scrolls under the pointer
// is for the program under Xvfb to show: the toolkit passes on only the wheel a device sends.)
TEST_F(ResultsViewTest, ThePickersTakeTheWheelOnlyOnceFocused) {
    auto result = statementOf(sixtyLines());
    result.table.columns = {
        ColumnSpan{.header = "Date"}, ColumnSpan{.header = "Text"}, ColumnSpan{.header = "Amount"}};
    show(result);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Sends one notch to the picker and tells whether it was accepted. A refused wheel event is
    // what lets the pane scroll instead.
    const auto turn = [](QComboBox& picker, int angle) {
        const QPoint centre = picker.rect().center();
        QWheelEvent wheel(centre,
                          picker.mapToGlobal(centre),
                          QPoint(),
                          QPoint(0, angle),
                          Qt::NoButton,
                          Qt::NoModifier,
                          Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&picker, &wheel);
        return wheel.isAccepted();
    };
    for (const char* name : {"detail.dateOrder", "detail.decimal", "detail.sort"}) {
        SCOPED_TRACE(name);
        auto* picker = view->findChild<QComboBox*>(name);
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(picker->currentIndex(), 0);
        // At entry 0 an upward turn could not change the index anyway, so there only the accepted
        // flag tells whether the picker kept the wheel.
        for (const int angle : {-120, 120}) {
            EXPECT_FALSE(turn(*picker, angle));
            EXPECT_EQ(picker->currentIndex(), 0);
        }
        picker->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(picker->hasFocus());
        EXPECT_TRUE(turn(*picker, -120));
        EXPECT_EQ(picker->currentIndex(), 1);
    }
    // The sort picker comes last in the loop, and its entry 1 is the ascending date order.
    EXPECT_EQ(view->sort(), TxSort::dateAscending);
    runAll();
    ASSERT_FALSE(engine->applied.empty());
    // The date order and decimal pickers both parse the file again. The last mapping applied has
    // to hold both choices, so the second must not have undone the first.
    EXPECT_EQ(engine->applied.back().dateOrder, DateOrder::mdy);
    EXPECT_EQ(engine->applied.back().numberStyle.decimalSeparator, ",");
}
// Issue 81: Ctrl+F focused a search field left below the pane by a long list of issues.
TEST_F(ResultsViewTest, TheSearchFieldComesIntoViewWhenItTakesTheFocus) {
    auto result = statementOf(sixtyLines());
    for (int count = 0; count < 8; ++count)
        result.issues.push_back(Issue{.message = "Issue " + std::to_string(count)});
    show(result);
    // In so low a window the eight issues push the header below the visible part. The assertion
    // that follows confirms this, as the final check would prove nothing otherwise.
    window->resize(900, 260);
    settle();
    const auto headerShown = [&] {
        const QRect shown = header().geometry();
        return shown.top() >= 0 && shown.bottom() < view->viewport()->height();
    };
    ASSERT_FALSE(headerShown());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    model->requestSearchFocus();
    settle();
    EXPECT_TRUE(section().searchField()->hasFocus());
    EXPECT_TRUE(headerShown());
}

// Issue 81: the first edit that unbalanced a statement grew the blocks above the list, which jumped
// 74 pixels, so the next double-click landed on another line.
TEST_F(ResultsViewTest, TheLinesKeepTheirPlaceWhileAnEditChangesTheBlocksAbove) {
    auto result = statementOf(sixtyLines());
    result.info.openingBalance = dec("60.00");
    result.info.closingBalance = dec("0.00");
    show(result);
    // Half-way down, the pane can scroll in either direction to make up for a change above the
    // list.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    settle();
    section().list()->setFocus();
    const int sectionTop = section().y();
    const int before = rowCentreInViewport(30);
    model->setEdit(id, 10, TxEdit{.amount = dec("-2.00")});
    settle();
    // A second round is needed because the new blocks show on the turn after the change.
    settle();
    ASSERT_EQ(file().result->reconciliation.status.kind(), ReconciliationStatus::Case::unbalanced);
    ASSERT_GT(section().y(), sectionTop);  // the blocks above did grow
    // The section moved down within the content, so the row can only stay at the same height in
    // the pane if the scroll position moved by the same amount.
    EXPECT_EQ(rowCentreInViewport(30), before);
}
}  // namespace
}  // namespace mirovan::testing_model
