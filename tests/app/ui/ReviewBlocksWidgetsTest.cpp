/*
 * Checks the widgets of the review pane one by one, without the application around them. Input is
 * a hand-built result, or CSV text run through the converter where the wording depends on what it
 * derives. The outcome is read back from label texts, accessible names, object names and
 * callbacks. The widgets report user actions to their caller, so the issues list has to be rebuilt
 * with the new state before its change is checked. The palette test alters the whole application's
 * palette and puts it back when it ends.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/model/TxListModel.h"
#include "app/ui/EditingRow.h"
#include "app/ui/HeaderInfo.h"
#include "app/ui/IssuesList.h"
#include "app/ui/Labels.h"
#include "app/ui/Symbol.h"
#include "app/ui/TotalsCard.h"
#include "app/ui/TxRowDelegate.h"
#include "engine/conversion/Converter.h"
#include "platform/Decimal.h"

namespace mirovan {
namespace {
// The parsed value is dereferenced unchecked, so the text must be a valid number.
platform::Decimal amount(const char* text) { return *platform::Decimal::parse(text); }

// Order matters to the callers: the running balance test finds a figure as the text right after
// its caption.
QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    for (const auto* label : widget.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

// Empty texts are kept, so an empty list means there is no button at all, not just none with a
// caption.
QStringList buttonTexts(const QWidget& widget) {
    QStringList texts;
    for (const auto* button : widget.findChildren<QAbstractButton*>()) texts << button->text();
    return texts;
}

// Issue 81: in a dark scheme whose placeholder colour stays the light scheme's, every secondary text
// was drawn at 1.3 : 1.
TEST(ReviewBlocksWidgetsTest, SecondaryTextReadsInALightAndADarkScheme) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(49, 54, 59));
    dark.setColor(QPalette::Base, QColor(35, 38, 41));
    dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
    dark.setColor(QPalette::Text, QColor(239, 240, 241));
    // Half-transparent black over a nearly black base, the combination that has to be corrected.
    dark.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    // Remembers the palette when created and restores it on the way out, also when a fatal
    // assertion leaves the test early.
    struct AppPalette {
        QPalette usual = QApplication::palette();
        ~AppPalette() { QApplication::setPalette(usual); }
    } restore;
    for (const QPalette& palette : {restore.usual, dark}) {
        // The window colour in the trace tells which of the two palettes failed.
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        QApplication::setPalette(palette);  // as a theme sets it before any window is made
        const QColor placeholder = palette.color(QPalette::PlaceholderText);
        // This works on the application's palette, so the result is read back from there, while
        // the theme's own colour was saved a line earlier for comparison.
        Labels::makePlaceholdersReadable();
        const QColor readable = QApplication::palette().color(QPalette::PlaceholderText);
        EXPECT_GE(Labels::contrastRatio(readable, palette.color(QPalette::Base)), 3);
        if (Labels::contrastRatio(placeholder, palette.color(QPalette::Base)) >= 3) {
            EXPECT_EQ(readable, placeholder);  // a readable one is the theme's to choose
        }
        const QColor secondary = Labels::secondaryColor(palette);
        // Tried against both backgrounds, so that the one colour can be used on the window and on
        // the base alike.
        EXPECT_GE(Labels::contrastRatio(secondary, palette.color(QPalette::Window)), 4.5);
        EXPECT_GE(Labels::contrastRatio(secondary, palette.color(QPalette::Base)), 4.5);
        EXPECT_NE(secondary, palette.color(QPalette::WindowText));  // still set apart from the text

        ConversionResult result;
        result.reconciliation.status = ReconciliationStatus::balanced();
        // Made after the palette is set, so the labels take their colours from it. The two edits
        // bring up the note that is the third caption below.
        const TotalsCard card(result, 2);
        for (const QString caption : {"Opening", "Money in", "Totals include your 2 edits."}) {
            SCOPED_TRACE(caption.toStdString());
            const QLabel* label = nullptr;
            for (const auto* each : card.findChildren<QLabel*>())
                if (each->text() == caption) label = each;
            ASSERT_NE(label, nullptr);
            // The label's own palette is measured, since the card could have given it a colour
            // other than the one checked above.
            EXPECT_GE(Labels::contrastRatio(label->palette().color(QPalette::WindowText),
                                            palette.color(QPalette::Window)),
                      4.5);
        }
    }
}

TEST(ReviewBlocksWidgetsTest, TotalsCardShowsFiguresStatusAndNote) {
    ConversionResult result;
    result.info.currency = "EUR";
    // Amounts are padded to two decimals and the statement's currency follows, so -12.5 reads "Off
    // by -12.50 EUR".
    result.reconciliation.status = ReconciliationStatus::unbalanced(amount("-12.5"));
    result.reconciliation.openingBalance = amount("100");
    result.reconciliation.totalIn = amount("1234.5");
    const TotalsCard card(result, 4);
    EXPECT_EQ(card.objectName(), "detail.totals");
    EXPECT_EQ(card.accessibleName(), "Totals check");
    const auto* status = card.findChild<QLabel*>("detail.difference");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "Off by -12.50 EUR");
    const QStringList texts = labelTexts(card);
    EXPECT_TRUE(texts.contains("1,234.50"));
    EXPECT_TRUE(texts.contains("100.00"));
    EXPECT_EQ(texts.count(QStringLiteral("\u2014")), 2);  // closing and computed closing
    EXPECT_TRUE(texts.contains("Totals include your 4 edits."));
    // Caption and figure are joined in one accessible name, so a screen reader gets them together.
    // The list must hold exactly one entry, so no second widget may repeat the name.
    QStringList figures;
    for (const auto* child : card.findChildren<QWidget*>()) {
        if (child->accessibleName().startsWith("Money in")) figures << child->accessibleName();
    }
    EXPECT_EQ(figures, QStringList{"Money in 1,234.50"});

    result.reconciliation.status = ReconciliationStatus::notCheckable();
    // Without edits the card leaves the note out instead of speaking of 0 edits.
    const TotalsCard cant(result, 0);
    ASSERT_NE(cant.findChild<QLabel*>("detail.cantCheckBadge"), nullptr);
    EXPECT_FALSE(labelTexts(cant).join("|").contains("Totals include"));
}

// Issue 47: a bank file with only a running balance showed "—" for both balances and a sentence
// about balances it never printed.
TEST(ReviewBlocksWidgetsTest, TotalsCardShowsBalancesReadFromTheRunningBalance) {
    // The lines run from newest to oldest. The opening balance comes from the last one, 1000.00 -
    // 250.00 = 750.00, and the closing balance is the first one's 985.50. Two balances can be
    // checked against the line dated before them: 1000.00 - 4.50 = 995.50 and 995.50 - 10.00 =
    // 985.50.
    const std::string_view csv =
        "Date,Description,Amount,Balance\n"
        "2024-03-03,GROCER,-10.00,985.50\n"
        "2024-03-02,CARD PAYMENT CORNER SHOP 3217,-4.50,995.50\n"
        "2024-03-01,Transfer in,250.00,1000.00\n";
    const ConversionResult result =
        Converter().convert(std::vector<std::uint8_t>(csv.begin(), csv.end()), "m.csv");
    const TotalsCard card(result, 0);
    const QStringList texts = labelTexts(card);
    const int opening = static_cast<int>(texts.indexOf("Opening (running balance)"));
    const int closing = static_cast<int>(texts.indexOf("Closing (running balance)"));
    // A missing caption gives -1, and -1 + 1 would read the first text on the card, so the test
    // stops here instead.
    ASSERT_GE(opening, 0) << texts.join("|").toStdString();
    ASSERT_GE(closing, 0);
    EXPECT_EQ(texts.value(opening + 1), "750.00");
    EXPECT_EQ(texts.value(closing + 1), "985.50");
    ASSERT_NE(card.findChild<QLabel*>("detail.balancedBadge"), nullptr);
    EXPECT_TRUE(
        texts.contains("There is no printed closing balance to compare against, but 2 running balances "
                       "follow from the lines "
                       "before them."))
        << texts.join("|").toStdString();
}

// Issue 58: a one-line file showed its balances as read from the running balance, and right below
// them the issue that it shows no running balance.
TEST(ReviewBlocksWidgetsTest, TotalsCardAndIssuesDescribeTheSameStatement) {
    // The first case gives an opening of 995.50 + 4.50 = 1,000.00, but has no second line to
    // confirm it, so the totals stay uncheckable. In the second, 1,000.00 - 4.50 - 10.00 = 985.50
    // matches the last running balance, so the card is balanced and no issue is expected. The
    // third has no balances to work from and shows dashes.
    const struct {
        const char* name;
        std::string_view csv;
        QStringList figures;  // each figure's label and value, as the card shows them
        const char* status;
        QString explanation;
        QStringList issues;
    } cases[] = {
        {"one line with a running balance",
         "Date,Description,Amount,Balance\n2024-03-02,Coffee,-4.50,995.50\n",
         {"Opening (running balance) 1,000.00",
          "Closing (running balance) 995.50",
          "Computed closing \u2014"},
         "detail.cantCheckBadge",
         // Issue 69: and both say where those balances come from.
         "The opening and closing balances come from the running balance of the lines themselves, so the "
         "totals can't be verified.",
         {"The opening and closing balances come from the running balance of the lines themselves, so the "
          "totals can't be verified."}},
        {"two lines with running balances",
         "Date,Description,Amount,Balance\n2024-03-02,Coffee,-4.50,995.50\n2024-03-03,Lunch,-10.00,985.50\n",
         {"Opening (running balance) 1,000.00",
          "Closing (running balance) 985.50",
          "Computed closing 985.50"},
         "detail.balancedBadge",
         "There is no printed closing balance to compare against, but 1 running balance follows from the "
         "line "
         "before it.",
         {}},
        {"no balance of any kind",
         "Date,Description,Amount\n2024-03-02,Coffee,-4.50\n2024-03-03,Lunch,-10.00\n",
         {"Opening \u2014", "Closing \u2014", "Computed closing \u2014"},
         "detail.cantCheckBadge",
         "This statement shows no opening or closing balance to compare against, so the totals can't be "
         "verified.",
         {"This statement shows no opening or closing balance and no running balance, so the totals can't be "
          "checked. Look over the transactions yourself before relying on them."}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ConversionResult result =
            Converter().convert(std::vector<std::uint8_t>(testCase.csv.begin(), testCase.csv.end()), "m.csv");
        const TotalsCard card(result, 0);
        QStringList figures;
        // The accessible names hold label and value together. Matching the prefixes leaves the
        // money in and out figures aside.
        for (const auto* child : card.findChildren<QWidget*>()) {
            const QString name = child->accessibleName();
            if (name.startsWith("Opening") || name.startsWith("Closing") || name.startsWith("Computed"))
                figures << name;
        }
        EXPECT_EQ(figures, testCase.figures);
        EXPECT_NE(card.findChild<QLabel*>(testCase.status), nullptr);
        EXPECT_TRUE(labelTexts(card).contains(testCase.explanation))
            << labelTexts(card).join("|").toStdString();

        // The list is expanded, so no message can be folded away. The callbacks do nothing,
        // because only the texts are read.
        const IssuesList list(
            result.issues, true, [](bool) {}, [](const Issue&) {}, [](const Issue&) { return false; });
        QStringList messages;
        for (const QString& text : labelTexts(list)) {
            // Only messages with these openings are compared, so the converter may raise other
            // issues without failing the test.
            if (text.startsWith("This statement") || text.startsWith("The opening")) messages << text;
        }
        EXPECT_EQ(messages, testCase.issues);
    }
}

// The messages count from 0, and no issue points at a row or a transaction.
std::vector<Issue> issues(int count) {
    std::vector<Issue> list;
    for (int index = 0; index < count; ++index) {
        list.push_back(
            Issue{.severity = IssueSeverity::warning, .message = "Issue " + std::to_string(index)});
    }
    return list;
}

TEST(ReviewBlocksWidgetsTest, IssuesListTogglesThroughItsCaller) {
    bool expanded = false;
    std::vector<Issue> shown;
    // Seven is one more than the six that a collapsed list shows, so the button for the rest has
    // to appear.
    auto list = issues(7);
    // Only this issue gets a row. The last callback says yes to every issue, so the missing row is
    // what keeps the show button from the others.
    list[0].rowIndex = 3;
    IssuesList widget(
        list,
        expanded,
        [&](bool value) { expanded = value; },
        [&](const Issue& issue) { shown.push_back(issue); },
        [](const Issue&) { return true; });
    const auto messages = [&] {
        int count = 0;
        // The space after the word matters: the heading "Issues (7)" must not be counted as a
        // message.
        for (const auto& text : labelTexts(widget)) count += text.startsWith("Issue ") ? 1 : 0;
        return count;
    };
    EXPECT_TRUE(labelTexts(widget).contains("Issues (7)"));
    EXPECT_EQ(messages(), 6);
    EXPECT_TRUE(buttonTexts(widget).contains("Show all 7 issues"));

    auto* show = widget.findChild<QPushButton*>("detail.issue.show");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->accessibleName(), "Show the line for: Issue 0");
    EXPECT_EQ(widget.findChildren<QPushButton*>("detail.issue.show").size(), 1);  // only the one with a row
    show->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], list[0]);

    for (auto* button : widget.findChildren<QPushButton*>()) {
        // The click only has to report the wish to expand. The caller keeps the state and passes
        // it back through the rebuild.
        if (button->text() == "Show all 7 issues") button->click();
    }
    ASSERT_TRUE(expanded);
    widget.rebuild(list, expanded);
    // Widgets released with deleteLater can still be found until their deferred deletion runs. No
    // event loop runs here, so it is forced before the labels are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(messages(), 7);
    EXPECT_TRUE(buttonTexts(widget).contains("Show fewer"));

    // Three issues fit without folding and none has a row, so no button remains. The caller's
    // state stays expanded all the same, ready for a longer list.
    widget.rebuild(issues(3), expanded);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(messages(), 3);
    EXPECT_TRUE(buttonTexts(widget).isEmpty());
    EXPECT_TRUE(expanded);

    QStringList symbols;
    for (const auto* label : widget.findChildren<QLabel*>()) {
        if (label->property("symbol").isValid()) symbols << label->property("symbol").toString();
    }
    // One warning sign for each of the three issues; the name is kept as a property on the label
    // that draws it.
    EXPECT_EQ(symbols.count("exclamationmark.triangle.fill"), 3);
    for (auto* label : widget.findChildren<QLabel*>()) {
        if (label->text() != "Issues (3)") continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(accessible, nullptr);
        // A plain QLabel would report static text. The heading role lets a screen reader jump to
        // this section.
        EXPECT_EQ(accessible->role(), QAccessible::Heading);
        EXPECT_EQ(accessible->text(QAccessible::Name), "Issues (3)");
    }

    // An empty list keeps its heading with a zero and says so in words, instead of leaving a blank
    // space.
    widget.rebuild({}, expanded);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(labelTexts(widget).contains("Issues (0)"));
    EXPECT_TRUE(labelTexts(widget).contains("Nothing to flag."));
}

TEST(ReviewBlocksWidgetsTest, HeaderExportsAndBannerDismisses) {
    int exports = 0;
    // Too long for the 420 pixels set below, so the title has to be cut.
    const std::string name = "a-very-long-statement-name-for-march-of-the-current-year-account.pdf";
    HeaderInfo header(name, StatementInfo{.accountNumber = "****1234"}, [&] { ++exports; });
    header.resize(420, 120);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    ASSERT_NE(header.findChild<QWidget*>("detail.header"), nullptr);
    EXPECT_TRUE(labelTexts(header).contains(QString::fromStdString(name)));  // the title
    // The leading stars of the masked number are shown as a single ellipsis before the last four
    // digits.
    EXPECT_TRUE(labelTexts(header).contains(QStringLiteral("\u20261234")));
    bool cutInTheMiddle = false;
    // The label's text stays the full name, and only what it draws is shortened. The cut must
    // leave the end alone, so that the file type can still be read.
    for (const auto* label : header.findChildren<ElidedLabel*>()) {
        if (label->text() == QString::fromStdString(name)) {
            cutInTheMiddle =
                label->shownText().contains(QStringLiteral("\u2026")) && label->shownText().endsWith(".pdf");
        }
    }
    EXPECT_TRUE(cutInTheMiddle);
    auto* exportButton = header.findChild<QPushButton*>("toolbar.export.header");
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export\u2026"));
    exportButton->click();
    EXPECT_EQ(exports, 1);

    int dismissed = 0;
    const Banner banner("Your edits were cleared.", [&] { ++dismissed; });
    for (auto* button : banner.findChildren<QPushButton*>()) {
        if (button->text() == "Dismiss") button->click();
    }
    EXPECT_EQ(dismissed, 1);
}

TEST(ReviewBlocksWidgetsTest, EditingRowShowsTheErrorAndKeepsTheTexts) {
    // The date also supplies the year for an entry typed without one further down.
    const Transaction tx{
        .id = 7, .date = LocalDate{2026, 3, 1}, .description = "Coffee", .amount = amount("-4.5")};
    std::vector<TxEdit> commits;
    int cancels = 0;
    EditingRow row(
        tx, DateOrder::dmy, [&](const TxEdit& edit) { commits.push_back(edit); }, [&] { ++cancels; });
    row.resize(640, 80);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    auto* date = row.findChild<QLineEdit*>("edit.date");
    auto* amountField = row.findChild<QLineEdit*>("edit.amount");
    ASSERT_NE(date, nullptr);
    ASSERT_NE(amountField, nullptr);
    // The date field takes the focus by itself, so typing can start without a click.
    EXPECT_TRUE(date->hasFocus());
    EXPECT_EQ(amountField->text(), "-4.50");
    EXPECT_TRUE(amountField->alignment() & Qt::AlignRight);

    // February has no 30th and "lots" is no number, so Return must not commit. What was typed
    // stays in place to be corrected.
    date->setText("2026-02-30");
    amountField->setText("lots");
    QTest::keyClick(amountField, Qt::Key_Return);
    EXPECT_TRUE(commits.empty());
    EXPECT_TRUE(labelTexts(row).contains("That date isn't valid. Use YYYY-MM-DD, for example 2026-03-14."));
    EXPECT_EQ(date->text(), "2026-02-30");

    // Saves a picture of the error state only when the variable names a folder; an ordinary run
    // skips this.
    if (const QByteArray folder = qgetenv("MIROVAN_GRAB_DIR"); !folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        row.grab().save(QString::fromLocal8Bit(folder) + "/grab-editing-row-error.png");
    }

    date->setText("12 Mar");  // no year: the line's year
    // The comma is read as a decimal separator, and all three decimals are kept: -0,125 becomes
    // -0.125, not a rounded -0.13.
    amountField->setText("-0,125");
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].date, (LocalDate{2026, 3, 12}));
    EXPECT_EQ(commits[0].amount, amount("-0.125"));
    // A field that was not touched goes into the edit with its old value.
    EXPECT_EQ(commits[0].description, "Coffee");

    // The row does not close itself after a commit. That is left to the caller, so Escape still
    // reaches it here.
    QTest::keyClick(date, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

TEST(ReviewBlocksWidgetsTest, TransactionRowsAreItemsWithLabelHintAndIdentifier) {
    TxListModel model;
    TxRowDelegate delegate;
    const Transaction coffee{.id = 12,
                             .date = LocalDate{2024, 1, 13},
                             .description = "Coffee Shop",
                             .amount = amount("-4.5"),
                             .balance = amount("995.5"),
                             .page = 1};
    Transaction tea = coffee;
    // The two lines differ only in their id, so any difference between their rows comes from the
    // marks and the issue.
    tea.id = 13;
    auto result = std::make_shared<ConversionResult>();
    result->transactions = {coffee, tea};
    // The issue is tied to the line by its id, which is what adds "needs a look" to the row's
    // accessible text.
    result->issues = {Issue{.kind = IssueKind::unreadableAmount, .transactionID = 12}};
    const auto lines = std::make_shared<const TxRowsIndex>(result);
    // The rows are given as positions in the transaction list, but the marks use ids, so the
    // edited set holds 12 and not 0.
    EXPECT_EQ(model.setRows(lines, {0, 1}, {.edited = {12}, .showPage = true}), TxListModel::Change::reset);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex first = model.index(0, 0);
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(),
              "2024-01-13, Coffee Shop, amount -4.50, balance 995.50, page 2, edited, needs a look");
    EXPECT_EQ(first.data(Qt::AccessibleDescriptionRole).toString(), "Double-click to edit");
    EXPECT_EQ(first.data(TxListModel::txRowIdentifierRole).toString(), "detail.txRow");
    EXPECT_EQ(first.data(TxListModel::rowIdentifierRole).toString(), "tx-12");
    EXPECT_EQ(first.data(TxListModel::transactionIDRole).toLongLong(), 12);
    EXPECT_TRUE(first.data(TxListModel::editedRole).toBool());
    EXPECT_EQ(first.data(TxListModel::pageRole).toLongLong(), 2);
    EXPECT_EQ(first.data(Qt::ToolTipRole).toString(), "You edited this line");
    // The second line has no edit, so it offers no tooltip at all, not an empty one.
    EXPECT_FALSE(model.index(1, 0).data(Qt::ToolTipRole).isValid());
    // The same lines with other marks are no reset, so an open editor stays.
    EXPECT_EQ(model.setRows(lines, {0, 1}, {.selected = 12}), TxListModel::Change::marks);
    EXPECT_TRUE(model.index(0, 0).data(TxListModel::selectedRole).toBool());
    // New marks replace the old ones as a whole. This set does not ask for pages, so the page role
    // goes back to having no value.
    EXPECT_FALSE(model.index(1, 0).data(TxListModel::pageRole).isValid());
    // The same lines with a different selection of rows are reported as a change of rows, a third
    // outcome beside a reset and a change of marks.
    EXPECT_EQ(model.setRows(lines, {1}, {}), TxListModel::Change::rows);

    // The view takes ownership of neither the model nor the delegate. Declared after both, it is
    // destroyed before them.
    QListView view;
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(700, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_FALSE(view.grab().isNull());  // paints without a fault
}

TEST(ReviewBlocksWidgetsTest, TheReviewPanesNewSymbolsDrawSomething) {
    for (const char* name : {"exclamationmark.triangle", "magnifyingglass", "chevron.up", "chevron.down"}) {
        SCOPED_TRACE(name);
        QImage image(32, 32, QImage::Format_ARGB32);
        // Starting from full transparency, any pixel with some alpha must have come from the
        // symbol.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintSymbol(painter, QRectF(0, 0, 32, 32), name, Qt::black);
        // Painting has to end before the pixels are read back.
        painter.end();
        int inked = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
        // More than 20 of the 1,024 pixels must be touched, enough to rule out a blank image or a
        // few stray dots without fixing the shape.
        EXPECT_GT(inked, 20);
    }
}
}  // namespace
}  // namespace mirovan
