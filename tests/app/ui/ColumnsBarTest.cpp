/*
 * Checks the bar where the user corrects what each column of a statement means. A bar is built
 * from a result and shows its columns as cards with role menus, beside controls for dates,
 * decimals and signs; a choice goes to the model under the file's id, and the model has the engine
 * parse again. The tests look widgets up by object name and read the engine's record of applied
 * mappings. Others cover layout: sideways scrolling, fades, wheel handling and button widths.
 */
#include "app/ui/ColumnsBar.h"

#include <string>
#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "app/model/StepScheduler.h"
#include "app/ui/ResultsView.h"
#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
// Starts each test with one converted file in the model and a copy of its result whose table is
// small and known.
class ColumnsBarTest : public ModelTest {
protected:
    // The base SetUp must come first, since the model and engine used here come from it. The
    // ASSERT checks guard the accesses below: a fatal failure in SetUp keeps the test body from
    // running.
    void SetUp() override {
        ModelTest::SetUp();
        addAndCollect({write("march.csv")});
        runAll();
        ASSERT_EQ(model->files().size(), 1u);
        ASSERT_TRUE(model->files()[0].result);
        id = model->files()[0].id;
        // A copy, so tests can change it freely while the model's own result stays as it was.
        result = *model->files()[0].result;
        // The first and third headers are empty, which makes their cards fall back to "Column 1"
        // and "Column 3".
        result.table.columns = {
            ColumnSpan{.header = ""}, ColumnSpan{.header = "Text"}, ColumnSpan{.header = ""}};
        // Two cells for three columns: the second is blank and the third is absent, so only the
        // first card has a sample to show.
        result.table.rows = {TableRow{.cells = {"2024-01-01", "   "}}};
        // Row 0 is the only row left in the table.
        result.transactions[0].rowIndices = {0};
    }

    /// Runs the re-parse jobs and says how many mappings the engine was asked to apply.
    std::size_t reparses() {
        // The engine's list grows through the whole test, so callers compare against running
        // totals: 1, 2, then 3.
        runAll();
        return engine->applied.size();
    }

    QUuid id;
    ConversionResult result;
};

TEST_F(ColumnsBarTest, CardsShowTitlesLabelsAndSamples) {
    const ColumnsBar bar(*model, id, result);
    EXPECT_EQ(bar.objectName(), "detail.columns");
    QStringList titles;
    for (const auto* label : bar.findChildren<QLabel*>()) titles << label->text();
    EXPECT_TRUE(titles.contains("Column 1"));
    EXPECT_TRUE(titles.contains("Text"));
    EXPECT_TRUE(titles.contains("Column 3"));
    EXPECT_TRUE(titles.contains("2024-01-01"));
    EXPECT_EQ(titles.count("   "), 0);  // a blank cell shows no sample

    // Object names count from zero but the spoken name counts from one, so detail.column.1 is read
    // out as "Column 2".
    auto* second = bar.findChild<QToolButton*>("detail.column.1");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "Description");
    EXPECT_EQ(second->accessibleName(), "Column 2, Text: Description");
    EXPECT_EQ(second->accessibleDescription(), "Choose what this column contains");
    QStringList items;
    for (const auto* action : second->menu()->actions()) items << action->text();
    // The order matters as well as the wording, because another test here picks entries by index.
    EXPECT_EQ(items,
              (QStringList{"Date",
                           "Value date",
                           "Description",
                           "Amount",
                           "Money out (debit)",
                           "Money in (credit)",
                           "Balance",
                           "Reference",
                           "Ignore"}));
    ASSERT_NE(bar.findChild<QToolButton*>("detail.column.0"), nullptr);
    ASSERT_NE(bar.findChild<QToolButton*>("detail.column.2"), nullptr);
    EXPECT_EQ(bar.findChild<QWidget*>("detail.savedLayout"), nullptr);

    auto mismatched = result;
    // With one role too few, roles and columns no longer pair up, so no cards are shown at all.
    // The date order and the saved layout note do not depend on that pairing and stay.
    mismatched.mapping.roles.pop_back();
    mismatched.usedSavedLayout = true;
    const ColumnsBar noCards(*model, id, mismatched);
    EXPECT_EQ(noCards.findChild<QToolButton*>("detail.column.0"), nullptr);
    EXPECT_NE(noCards.findChild<QComboBox*>("detail.dateOrder"), nullptr);
    EXPECT_NE(noCards.findChild<QWidget*>("detail.savedLayout"), nullptr);
}

// Issue 81: a layout saved under headers alone was announced as this bank's, and another bank's
// file with the same headers took it.
TEST_F(ColumnsBarTest, SaysWhetherTheSavedLayoutIsTheBanksOrTheColumns) {
    const auto shown = [&](const std::string& key) {
        auto saved = result;
        saved.usedSavedLayout = true;
        // The fingerprint decides the wording: with a bank name before the @ the layout is called
        // the bank's, and without one it is described by its columns.
        saved.mapping.fingerprint = key;
        const ColumnsBar bar(*model, id, saved);
        QStringList texts;
        for (const auto* label : bar.findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    const QStringList bank = shown("acme_bank@date|description|amount#3");
    EXPECT_TRUE(bank.contains("Using your saved layout for this bank"));
    EXPECT_TRUE(
        bank.contains("Check what Mirovan found in each column. Changes apply right away and are "
                      "remembered for this bank's layout."));
    const QStringList columns = shown("date|description|amount#3");
    EXPECT_TRUE(columns.contains("Using your saved layout for files with these columns"));
    EXPECT_TRUE(
        columns.contains("Check what Mirovan found in each column. Changes apply right away and are "
                         "remembered for files with these columns."));
    // The two wordings must exclude each other, so the bank sentence may not appear as well.
    EXPECT_FALSE(columns.contains("Using your saved layout for this bank"));
}

// Eight columns in a narrow pane: the row stays one row, fades the end that hides cards and
// scrolls sideways; when every card fits, the wheel is left to the page.
TEST_F(ColumnsBarTest, CardsThatDoNotFitScrollSidewaysOnly) {
    result.table.columns.clear();
    // Roles and columns have to be resized together, since cards appear only when their numbers
    // match.
    result.mapping.roles.assign(8, ColumnRole::ignore);
    TableRow row;
    for (int column = 0; column < 8; ++column) {
        result.table.columns.push_back(ColumnSpan{.header = "Column " + std::to_string(column)});
        row.cells.push_back("2024-01-0" + std::to_string(column + 1));
    }
    result.table.rows = {row};
    QWidget page;
    // The page is the bar's parent and deletes it, so there is no delete here.
    auto* bar = new ColumnsBar(*model, id, result, &page);
    page.resize(300, 400);
    bar->setGeometry(0, 0, 300, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    auto* cards = bar->findChild<QScrollArea*>("detail.columns.cards");
    ASSERT_NE(cards, nullptr);
    QScrollBar* sideways = cards->horizontalScrollBar();
    // Stops the test if all cards fit, as the scrolling checks below would then prove nothing.
    ASSERT_GT(sideways->maximum(), 0);
    const auto fade = [&](const char* name) { return bar->findChild<QWidget*>(name); };
    // At the left end nothing is hidden on the left, so only the right fade shows.
    EXPECT_FALSE(fade("detail.columns.moreLeft")->isVisible());
    EXPECT_TRUE(fade("detail.columns.moreRight")->isVisible());
    const auto* first = bar->findChild<QWidget*>("detail.column.0");
    // Equal heights for the first and last card, measured in the same scroll area, prove that the
    // row did not wrap.
    EXPECT_EQ(first->mapTo(cards, QPoint(0, 0)).y(),
              bar->findChild<QWidget*>("detail.column.7")->mapTo(cards, QPoint(0, 0)).y());

    const QPoint over = cards->viewport()->rect().center();
    // Sends one wheel event straight to the cards' viewport and returns whether it was accepted.
    // An event left unaccepted is one the surrounding pane may still use for its own scrolling.
    const auto turn = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(over,
                          cards->viewport()->mapToGlobal(over),
                          pixels,
                          angle,
                          Qt::NoButton,
                          modifiers,
                          Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(cards->viewport(), &wheel);
        return wheel.isAccepted();
    };
    // Issue 58: an upright wheel moved the cards and then swallowed every further turn, so the pane
    // stopped scrolling under the pointer. It is the pane's now, also when the cards could move.
    for (const QPoint upright : {QPoint(0, -120), QPoint(0, 120)}) {
        SCOPED_TRACE(upright.y());
        EXPECT_FALSE(turn({}, upright, Qt::NoModifier));
        // The same turn with a pixel distance, as touchpads report it: -120 / 4 gives -30 pixels.
        EXPECT_FALSE(turn(QPoint(0, upright.y() / 4), upright, Qt::NoModifier));
        EXPECT_EQ(sideways->value(), 0);
    }
    // The touchpad case moves 40 pixels sideways and 3 upright, so a slightly slanted swipe still
    // counts as sideways. Shift turns an upright wheel into a sideways one.
    const std::tuple<const char*, QPoint, QPoint, Qt::KeyboardModifiers> turns[] = {
        {"tilted wheel", {}, QPoint(-120, 0), Qt::NoModifier},
        {"touchpad", QPoint(-40, 3), QPoint(-120, 9), Qt::NoModifier},
        {"Shift and wheel", {}, QPoint(0, -120), Qt::ShiftModifier},
    };
    for (const auto& [name, pixels, angle, modifiers] : turns) {
        SCOPED_TRACE(name);
        // Back to the left end, so a value above zero can only come from this turn.
        sideways->setValue(0);
        EXPECT_TRUE(turn(pixels, angle, modifiers));
        EXPECT_GT(sideways->value(), 0);
        EXPECT_TRUE(fade("detail.columns.moreLeft")->isVisible());
    }

    // The arrows on the fades move the cards by most of a width, so no card is jumped over.
    sideways->setValue(0);
    // Needs more than one width of hidden cards; otherwise the first click could stop at the end
    // and its distance would say nothing about the step.
    ASSERT_GT(sideways->maximum(), cards->viewport()->width());
    QWidget* right = fade("detail.columns.moreRight");
    QTest::mouseClick(right, Qt::LeftButton, {}, right->rect().center());
    // One click moves more than half the visible width but less than all of it, so some of what
    // was visible stays in view.
    EXPECT_GT(sideways->value(), cards->viewport()->width() / 2);
    EXPECT_LT(sideways->value(), cards->viewport()->width());
    // The arrow hides once the end is reached, which ends the loop. The limit of ten keeps a
    // failing test from looping forever.
    for (int click = 0; click < 10 && right->isVisible(); ++click)
        QTest::mouseClick(right, Qt::LeftButton, {}, right->rect().center());
    EXPECT_EQ(sideways->value(), sideways->maximum());
    QWidget* left = fade("detail.columns.moreLeft");
    for (int click = 0; click < 10 && left->isVisible(); ++click)
        QTest::mouseClick(left, Qt::LeftButton, {}, left->rect().center());
    EXPECT_EQ(sideways->value(), 0);

    // Now wide enough for all eight cards.
    bar->setGeometry(0, 0, 4000, 300);
    page.resize(4000, 400);
    // Lets the pending resize and layout work run before the scroll range is read.
    QApplication::processEvents();
    ASSERT_EQ(sideways->maximum(), 0);
    // With no range left, even a sideways turn is not accepted and stays available to the page.
    EXPECT_FALSE(turn({}, QPoint(-120, 0), Qt::NoModifier));
    EXPECT_FALSE(turn({}, QPoint(0, -120), Qt::ShiftModifier));
    EXPECT_FALSE(fade("detail.columns.moreLeft")->isVisible());
    EXPECT_FALSE(fade("detail.columns.moreRight")->isVisible());
}

TEST_F(ColumnsBarTest, RolePickersFitTheirTextBesideTheMenuArrow) {
    // Three roles whose menu texts differ in length, so a width that suits just one of them is not
    // enough.
    result.mapping.roles = {ColumnRole::date, ColumnRole::description, ColumnRole::balance};
    ColumnsBar bar(*model, id, result);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    for (const char* name : {"detail.column.0", "detail.column.1", "detail.column.2"}) {
        SCOPED_TRACE(name);
        auto* button = bar.findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr);
        // The arrow's width is asked of the button's own style, so the check does not depend on
        // one platform's look.
        const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + arrow);
    }
}

TEST_F(ColumnsBarTest, ControlsCallTheModelOnlyWhenTheUserChooses) {
    const ColumnsBar bar(*model, id, result);
    EXPECT_EQ(reparses(), 0u);  // filling the pickers reached nothing

    auto* second = bar.findChild<QToolButton*>("detail.column.1");
    second->menu()->actions()[2]->trigger();  // the current role: the model sees the call, nothing changes
    EXPECT_EQ(reparses(), 0u);
    // Entry 8 is "Ignore", a real change from "Description", so one mapping is applied.
    second->menu()->actions()[8]->trigger();
    ASSERT_EQ(reparses(), 1u);
    EXPECT_EQ(engine->applied.back().roles[1], ColumnRole::ignore);

    auto* decimal = bar.findChild<QComboBox*>("detail.decimal");
    ASSERT_NE(decimal, nullptr);
    EXPECT_EQ(decimal->currentText(), "1,234.56 (point)");
    // Qt emits activated when the user picks an entry, not when code sets the index. Emitting it
    // by hand stands in for that pick; index 1 is the comma style.
    decimal->activated(1);
    ASSERT_EQ(reparses(), 2u);
    EXPECT_EQ(engine->applied.back().numberStyle, NumberStyle::comma);

    auto* flip = bar.findChild<QCheckBox*>("detail.cardStatement");
    ASSERT_NE(flip, nullptr);
    EXPECT_EQ(flip->toolTip(),
              "Card statements show purchases as positive numbers. Turn this on so money spent is negative.");
    // Unlike setChecked, click acts as the user would: it toggles the box and emits clicked.
    flip->click();
    ASSERT_EQ(reparses(), 3u);
    EXPECT_TRUE(engine->applied.back().invertSign);

    auto comma = result;
    // Only the copy is changed. The bar shows the result it is given, so the picker reads comma
    // whatever the model holds.
    comma.mapping.numberStyle = NumberStyle::comma;
    comma.usedSavedLayout = true;
    const ColumnsBar saved(*model, id, comma);
    EXPECT_EQ(saved.findChild<QComboBox*>("detail.decimal")->currentText(), "1.234,56 (comma)");
    auto* forget = saved.findChild<QPushButton*>("detail.forgetLayout");
    ASSERT_NE(forget, nullptr);
    // Compared as a difference, so earlier detections in this test do not matter.
    const int before = engine->redetected;
    forget->click();
    runAll();
    EXPECT_EQ(engine->redetected, before + 1);
}

TEST_F(ColumnsBarTest, ResultsViewShowsTheBlocksOfTheFile) {
    ManualScheduler scheduler;
    ResultsView stack(*model, id, scheduler);
    ASSERT_NE(stack.widget(), nullptr);
    EXPECT_NE(stack.widget()->findChild<QWidget*>("detail.header"), nullptr);
    EXPECT_NE(stack.widget()->findChild<QLabel*>("detail.balancedBadge"), nullptr);
    EXPECT_NE(stack.widget()->findChild<QWidget*>("detail.issues"), nullptr);

    // While the re-parse waits, the controls keep showing the result's values.
    model->setFlipSigns(id, true);
    // Settling is not enough to apply the new mapping: the file's result still has the old sign
    // setting, and the box stays clear until runAll has finished the re-parse.
    settle();
    const ColumnsBar waiting(*model, id, *model->file(id)->result);
    EXPECT_FALSE(waiting.findChild<QCheckBox*>("detail.cardStatement")->isChecked());
    runAll();
    // The result is fetched from the model again and a new bar is built from it, because the
    // earlier bar was made from the result before the re-parse.
    const ColumnsBar applied(*model, id, *model->file(id)->result);
    EXPECT_TRUE(applied.findChild<QCheckBox*>("detail.cardStatement")->isChecked());
}
}  // namespace
}  // namespace mirovan::testing_model
