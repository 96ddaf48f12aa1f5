/*
 * Runs the export sheet as a user would and checks its controls, its texts and the options it
 * stores. add feeds prepared conversion results through the model, and open starts an export of
 * one or all statements and shows the dialog. The file panels and the revealer are fakes that
 * record their calls, while the writer is the real one, so successful exports land in the test's
 * folder. A test that opens the sheet twice destroys the dialog and clears the model's show flag
 * in between.
 */
#include "app/ui/ExportSheetDialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/model/ExportPrefs.h"
#include "app/ui/Labels.h"
#include "tests/app/model/ModelHarness.h"
#include "tests/app/ui/TextDirection.h"

namespace mirovan::testing_model {
namespace {
// Answers at once in place of the system's file and folder panels, so a test never waits for a
// person.
class FakePanels final : public ExportPanels {
public:
    // Serves both requests, so a test sets what fits its run: a folder for Export All, a file path
    // for one statement. Left empty, both answer with nullopt.
    std::optional<fs::path> choice;
    // Counts file and folder requests together; zero proves that the run stopped before any panel.
    int asked = 0;
    [[nodiscard]] std::optional<fs::path> chooseFile(std::string_view, std::string_view,
                                                     const fs::path&) override {
        ++asked;
        return choice;
    }
    [[nodiscard]] std::optional<fs::path> chooseFolder(std::string_view, std::string_view,
                                                       const fs::path&) override {
        ++asked;
        return choice;
    }
};

class FakeRevealer final : public FileRevealer {
public:
    std::vector<fs::path> shown;
    // Replaces the earlier list, so shown holds the files of the latest call and not a running
    // total.
    void reveal(const std::vector<fs::path>& files) override { shown = files; }
};

// Builds the smallest statement the sheet will export. The one transaction matters, because Export
// All leaves out statements without any.
ConversionResult statement(std::optional<std::string> currency, ReconciliationStatus status,
                           bool card = false) {
    ConversionResult result;
    result.info.currency = std::move(currency);
    result.reconciliation.status = status;
    // The inverted sign is what marks a card statement for the sheet; no other field set here says
    // so.
    result.mapping.invertSign = card;
    result.transactions.push_back(
        Transaction{.id = 0, .date = LocalDate{2024, 3, 1}, .amount = dec("-1.00")});
    return result;
}

class ExportSheetDialogTest : public ModelTest {
protected:
    void TearDown() override {
        // The dialog works on a reference to the model, so it has to go before the base class
        // takes the fixture down.
        dialog.reset();
        ModelTest::TearDown();
    }

    // Takes the statements by value because each result is moved into the engine's answers.
    void add(std::vector<std::pair<std::string, ConversionResult>> statements) {
        std::vector<fs::path> paths;
        for (auto& [name, result] : statements) {
            engine->answers[name] = std::move(result);
            // The sources go into a subfolder, apart from exports that a test saves under the
            // root. The engine's key is the bare file name, without "in/".
            paths.push_back(write("in/" + name));
        }
        addAndCollect(paths);
        runAll();
    }

    void open(bool all) {
        if (all) {
            model->exportAllFiles();
        } else {
            // exportSelected works on the selection, so the first file is selected when there is
            // one.
            if (!model->files().empty()) model->setSelection(at(0).id);
            model->exportSelected();
        }
        dialog = std::make_unique<ExportSheetDialog>(
            *model,
            ExportServices{
                .panels = panels, .writer = std::make_shared<AtomicExportWriter>(), .revealer = revealer});
        dialog->show();
        // The dialog must really be on screen before tests send it keys and measure its layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    template <typename Widget = QWidget>
    Widget* child(const char* name) const {
        // The lookup fails when either the name or the widget type doesn't fit. The failure names
        // the control, and the caller still gets the nullptr.
        auto* found = dialog->findChild<Widget*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QWidget* counterAccount() const {
        // Searches by the accessible name and returns nullptr when no field has it, without
        // failing the test itself.
        for (auto* edit : dialog->findChildren<QLineEdit*>()) {
            if (edit->accessibleName() == "Counter account") return edit;
        }
        return nullptr;
    }
    // Takes hidden parents into account: a control inside a hidden part counts as not shown. It
    // also works before the dialog itself is shown.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(dialog.get()); }

    void pick(ExportFormat format) {
        // Choosing by text sends the combo box's change signals, so the sheet reacts as it does to
        // a user's choice. fromUtf8 reads to the terminating null, so displayName has to return
        // null-terminated text.
        child<QComboBox>("export.format")->setCurrentText(QString::fromUtf8(displayName(format).data()));
    }

    // Gives the raw JSON text kept for a format, or an empty string when nothing is stored.
    QString stored(ExportFormat format) const {
        return model->prefs()
            .defaults()
            .value(QString::fromStdString(ExportPrefs::optionsKey(format)))
            .toString();
    }

    // Shared with the dialog, so a test can set the answer and read the records while the sheet
    // uses the same object.
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeRevealer> revealer = std::make_shared<FakeRevealer>();
    std::unique_ptr<ExportSheetDialog> dialog;
};

TEST_F(ExportSheetDialogTest, ShowsTheRowsOfEachFormatAndMode) {
    add({{"March.csv", statement("EUR", ReconciliationStatus::balanced())}});
    open(false);
    EXPECT_EQ(dialog->width(), 540);
    EXPECT_EQ(child<QLabel>("export.title")->text(), "Export");
    EXPECT_EQ(child<QLineEdit>("export.currency")->placeholderText(), "EUR (from the statement)");
    EXPECT_EQ(child<QLineEdit>("export.accountID")->placeholderText(), "Last 4 of the account number");
    // The order here is the order of the columns in the cases below: for qif, {true, false, ...}
    // means the account ID shows and the bank ID does not.
    const std::vector<QWidget*> optional{child("export.accountID"),
                                         child("export.bankID"),
                                         counterAccount(),
                                         child("export.datePattern"),
                                         child("export.delimiter"),
                                         child("export.decimal"),
                                         dialog->findChild<QCheckBox*>()};
    // All cases run in one dialog, so rows must hide and come back as the format changes. Keep csv
    // last, because the help text checked after the loop is the one for csv.
    const std::pair<ExportFormat, std::vector<bool>> cases[] = {
        {ExportFormat::qbo, {true, true, false, false, false, false, false}},
        {ExportFormat::xlsx, {false, false, false, false, false, false, false}},
        {ExportFormat::qif, {true, false, false, false, false, false, false}},
        {ExportFormat::beancount, {false, false, true, false, false, false, false}},
        {ExportFormat::csv, {false, false, false, true, true, true, true}},
    };
    for (const auto& [format, expected] : cases) {
        SCOPED_TRACE(rawValue(format));
        pick(format);
        EXPECT_EQ(dialog->sheet().format(), format);
        for (const char* always : {"export.format",
                                   "export.help",
                                   "export.accountName",
                                   "export.accountType",
                                   "export.currency"}) {
            EXPECT_TRUE(shown(child(always))) << always;
        }
        std::vector<bool> visible;
        for (QWidget* widget : optional) visible.push_back(shown(widget));
        EXPECT_EQ(visible, expected);
    }
    EXPECT_EQ(
        child<QLabel>("export.help")->text(),
        "A plain spreadsheet file. Works almost everywhere. Date and number formats are adjustable below.");

    dialog.reset();
    // The export has to be closed in the model too before open asks for another one.
    model->setShowExport(false);
    open(true);
    pick(ExportFormat::qif);
    // Exporting one statement as qif shows this row, as the cases above check. An Export All hides
    // it.
    EXPECT_FALSE(shown(child("export.accountID")));
    EXPECT_EQ(child<QLabel>("export.title")->text(), "Export All (1 files)");
    EXPECT_EQ(child<QPushButton>("export.confirm")->text(), "Choose Folder\u2026");
}

TEST_F(ExportSheetDialogTest, LoadingSetsTheControlsWithoutRunningTheirHandlers) {
    add({{"card.csv", statement(std::nullopt, ReconciliationStatus::balanced(), /*card=*/true)}});
    // Written before the dialog exists, because the sheet loads its options when it is built. The
    // checking account contradicts the card statement on purpose, and the date pattern and "|" are
    // not among the sheet's choices.
    model->prefs().defaults().setValue(
        "export.options.csv",
        R"({"accountName":"Assets:Bank:Checking","accountKind":"checking",)"
        R"("intuitBankID":"3000","counterAccount":"E","csvDatePattern":"yyyy.MM.dd",)"
        R"("csvDelimiter":"|","csvDecimalSeparator":",","includeBalance":false})");
    // Kept for an exact comparison: if loading ran a control's handler, the adjusted or emptied
    // values could be saved over this text.
    const QString before = stored(ExportFormat::csv);
    open(false);
    // The card adjustment shows and nothing was saved over the remembered options.
    EXPECT_EQ(child<QComboBox>("export.accountType")->currentText(), "Credit card");
    // The account name follows the adjusted type, although the stored one is
    // "Assets:Bank:Checking".
    EXPECT_EQ(child<QLineEdit>("export.accountName")->text(), "Liabilities:CreditCard");
    EXPECT_EQ(stored(ExportFormat::csv), before);
    // Entries that match nothing stay empty and leave the options alone.
    EXPECT_EQ(child<QComboBox>("export.datePattern")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>("export.delimiter")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>("export.decimal")->currentText(), "Comma 1234,56");
    EXPECT_EQ(dialog->sheet().options().csvDatePattern, "yyyy.MM.dd");
    EXPECT_EQ(dialog->sheet().options().csvDelimiter, "|");
    EXPECT_EQ(child<QLineEdit>("export.currency")->placeholderText(), "USD (no currency on the statement)");

    // Issue 47: every format shows the card statement's adjustment, and none stores it.
    pick(ExportFormat::ofx);
    EXPECT_EQ(child<QComboBox>("export.accountType")->currentText(), "Credit card");
    EXPECT_EQ(child<QLineEdit>("export.accountName")->text(), "Liabilities:CreditCard");
    pick(ExportFormat::csv);
    EXPECT_EQ(child<QComboBox>("export.accountType")->currentText(), "Credit card");
    // The test itself stored options for csv alone. Finding "checking" under ofx as well shows
    // that changing formats kept the card's type out of both entries.
    for (const ExportFormat format : {ExportFormat::csv, ExportFormat::ofx}) {
        EXPECT_TRUE(stored(format).contains(R"("accountKind":"checking")")) << stored(format).toStdString();
    }

    // The user's edits go through the handlers.
    auto* currency = child<QLineEdit>("export.currency");
    currency->setFocus();
    QTest::keyClicks(currency, " eur");
    // Typed letters become capitals, but the leading space stays, both in the field and in the
    // options.
    EXPECT_EQ(currency->text(), " EUR");
    EXPECT_EQ(dialog->sheet().options().currency, " EUR");
    // Index 1 is Savings. Choosing a type also replaces the account name with the one that belongs
    // to it.
    child<QComboBox>("export.accountType")->setCurrentIndex(1);
    EXPECT_EQ(child<QLineEdit>("export.accountName")->text(), "Assets:Bank:Savings");
}

TEST_F(ExportSheetDialogTest, EscapeSavesTheOptionsAndCloses) {
    add({{"March.csv", statement(std::nullopt, ReconciliationStatus::balanced())}});
    open(false);
    child<QComboBox>("export.delimiter")->setCurrentIndex(1);
    // The spy must exist before the key is pressed, or it would miss the signal.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    // Index 1 of the delimiters is the semicolon. Leaving with Escape keeps the choice, just as it
    // would be needed for the next export.
    EXPECT_TRUE(stored(ExportFormat::csv).contains(R"("csvDelimiter":";")"));
}

TEST_F(ExportSheetDialogTest, WithNothingSelectedTheConfirmButtonIsOff) {
    add({{"March.csv", statement(std::nullopt, ReconciliationStatus::balanced())}});
    // The export starts with a selection, which is then taken away. The dialog is built by hand
    // because open would select the first file again.
    model->setSelection(at(0).id);
    model->exportSelected();
    model->setSelection(std::nullopt);
    dialog = std::make_unique<ExportSheetDialog>(
        *model,
        ExportServices{
            .panels = panels, .writer = std::make_shared<AtomicExportWriter>(), .revealer = revealer});
    EXPECT_EQ(child<QPushButton>("export.confirm")->text(), "Export\u2026");
    EXPECT_FALSE(child<QPushButton>("export.confirm")->isEnabled());
    EXPECT_EQ(child<QLabel>("export.hint")->text(), "");
    model->setSelection(at(0).id);  // the sheet reads the model afresh
    EXPECT_TRUE(child<QPushButton>("export.confirm")->isEnabled());
    EXPECT_EQ(child<QLabel>("export.hint")->text(), "Saves as \u2068March.csv\u2069");
}

TEST_F(ExportSheetDialogTest, ConfirmsUnbalancedStatementsBeforeExporting) {
    // The three statements cover both wordings and the count: a difference of 0 reads as a running
    // balance that doesn't follow, 2.5 as "off by 2.50 EUR", and the balanced one is left out of
    // the "2 of these".
    add({{"A.csv", statement(std::nullopt, ReconciliationStatus::unbalanced(dec("0")))},
         {"B.csv", statement("EUR", ReconciliationStatus::unbalanced(dec("2.5")))},
         {"C.csv", statement(std::nullopt, ReconciliationStatus::balanced())}});
    const fs::path folder = root() / "out";
    fs::create_directories(folder);
    panels->choice = folder;
    open(true);
    EXPECT_TRUE(shown(child("export.banner")));
    EXPECT_EQ(child<QLabel>("export.bannerText")->text(),
              "2 of these statements don't add up. You can still export them after a confirmation.");
    EXPECT_EQ(child<QPushButton>("export.confirm")->text(), "Export Anyway\u2026");

    // The key goes to the dialog, which passes Return to its default button.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    // The key press returns while the alert is still open, so the sheet must not block on it. That
    // is what lets the test read the alert and press its buttons.
    QMessageBox* alert = dialog->confirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "These numbers don't add up");
    EXPECT_EQ(alert->informativeText(),
              "\u2068A.csv\u2069: a running balance doesn't follow\n\u2068B.csv\u2069: off by 2.50 EUR\n\n"
              "The exported file will contain the same difference. Export it only if you know why.");
    EXPECT_EQ(alert->defaultButton()->text(), "Export Anyway");
    alert->escapeButton()->click();
    // The alert may go away only once the event loop runs, so this waits for it. Declining must
    // leave the sheet open, with no panel asked for.
    QTRY_VERIFY(dialog->confirmation() == nullptr);
    EXPECT_EQ(panels->asked, 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(shown(child("export.banner")));

    QTest::keyClick(dialog.get(), Qt::Key_Return);
    ASSERT_NE(dialog->confirmation(), nullptr);
    // The whole run happens inside this click, from the folder panel to the finished page, so the
    // results can be checked right after it.
    dialog->confirmation()->defaultButton()->click();
    EXPECT_EQ(panels->asked, 1);
    EXPECT_TRUE(shown(child("export.doneTitle")));
    EXPECT_FALSE(shown(child("export.confirm")));
    EXPECT_EQ(child<QLabel>("export.doneMessage")->text(),
              "Saved 3 files to the folder \u201c\u2068out\u2069\u201d.");
    child<QPushButton>("export.showInFinder")->click();
    // Three files: the unbalanced statements were exported along with the balanced one.
    EXPECT_EQ(revealer->shown.size(), 3U);
    EXPECT_TRUE(dialog->isVisible());
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::keyClick(dialog.get(), Qt::Key_Return);  // "Done" is the default button
    EXPECT_EQ(finished.count(), 1);
}

// Issue 58: a statement without transactions is left out of Export All, and the sheet says so.
TEST_F(ExportSheetDialogTest, NamesTheStatementsExportAllLeavesOut) {
    ConversionResult blank = statement(std::nullopt, ReconciliationStatus::balanced());
    // Without transactions the statement drops out of the count, so two files give "(1 files)".
    blank.transactions.clear();
    add({{"A.csv", statement(std::nullopt, ReconciliationStatus::balanced())}, {"Blank.csv", blank}});
    open(true);
    EXPECT_EQ(child<QLabel>("export.title")->text(), "Export All (1 files)");
    EXPECT_FALSE(shown(child("export.banner")));
    ASSERT_TRUE(shown(child("export.leftOut")));
    EXPECT_EQ(child<QLabel>("export.leftOut")->text(),
              "\u2068Blank.csv\u2069 has no transactions, so it won't be exported.");
    EXPECT_EQ(child<QPushButton>("export.confirm")->text(), "Choose Folder\u2026");
    dialog.reset();
    model->setShowExport(false);
    // Opens the sheet for A.csv alone. The note is about Export All and must not appear here.
    open(false);
    EXPECT_FALSE(shown(child("export.leftOut")));
}

// Issue 78: an Export All exports a card statement among others as a credit card; the sheet says so
// until the user picks one type for all.
TEST_F(ExportSheetDialogTest, NamesTheCardStatementsExportAllExportsAsCards) {
    add({{"A.csv", statement(std::nullopt, ReconciliationStatus::balanced())},
         {"card.csv", statement(std::nullopt, ReconciliationStatus::balanced(), /*card=*/true)}});
    open(true);
    // The type offered for the run stays Checking; the card statement is an exception that the
    // note explains.
    EXPECT_EQ(child<QComboBox>("export.accountType")->currentText(), "Checking");
    ASSERT_TRUE(shown(child("export.cardNote")));
    EXPECT_EQ(child<QLabel>("export.cardNote")->text(),
              "\u2068card.csv\u2069 is a card statement, so it will be exported as the credit card account "
              "\u201c\u2068Liabilities:CreditCard\u2069\u201d.");
    // A type picked by hand holds for the card statement too, so the note would no longer be true.
    child<QComboBox>("export.accountType")->setCurrentText("Savings");
    EXPECT_FALSE(shown(child("export.cardNote")));
}

// Issue 47: the alert drew the statement's file name as markup.
TEST_F(ExportSheetDialogTest, TheSheetAndItsAlertShowMarkupAsWritten) {
    add({{"<i>A.csv", statement(std::nullopt, ReconciliationStatus::unbalanced(dec("0")))}});
    open(false);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QMessageBox* alert = dialog->confirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->informativeText().startsWith("\u2068<i>A.csv\u2069: "));
    // Being a child of the dialog puts the alert's own labels into the search below, so one loop
    // covers both.
    ASSERT_EQ(alert->parent(), dialog.get());
    for (const auto* label : dialog->findChildren<QLabel*>()) {
        EXPECT_FALSE(Labels::drawsRichText(*label)) << label->text().toStdString();
    }
    alert->escapeButton()->click();
}

// Issue 58: a line that starts with a Hebrew or Arabic file name reads left to right like the others.
TEST_F(ExportSheetDialogTest, TheAlertsLinesReadLeftToRightWhateverTheFileNames) {
    // One name starts with Hebrew letters and the other with Arabic ones, and the two differences
    // produce both wordings of the alert's lines.
    add({{"\u05d3\u05d5\u05d7 2024.csv", statement("ILS", ReconciliationStatus::unbalanced(dec("12")))},
         {"\u0643\u0634\u0641.csv", statement(std::nullopt, ReconciliationStatus::unbalanced(dec("0")))}});
    open(true);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QMessageBox* alert = dialog->confirmation();
    ASSERT_NE(alert, nullptr);
    // This is the name Qt gives the label inside QMessageBox. The public interface returns only
    // the text, but the check needs the widget that draws it.
    auto* lines = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(lines, nullptr);
    // Each line must open with the isolate. The bidirectional algorithm skips isolated text when
    // it picks a line's direction, so the English words after the name decide it.
    ASSERT_TRUE(lines->text().startsWith(u'\u2068'));
    EXPECT_TRUE(drawsLeftToRight(*lines));
    alert->escapeButton()->click();
}

TEST_F(ExportSheetDialogTest, ShowsAFailedRunInRedUnderTheForm) {
    add({{"March.csv", statement(std::nullopt, ReconciliationStatus::balanced())}});
    // Takes any arguments and throws, so the run fails before there is any content to write. The
    // text is long enough to need a second line, which the height checks below rely on.
    engine->exporter = [](auto&&...) -> std::vector<std::uint8_t> {
        throw MirovanError::exportFailed(
            "boom, and a long explanation that takes the message over a second line");
    };
    panels->choice = root() / "March.csv";
    open(false);
    EXPECT_FALSE(shown(child("export.message")));
    // The statement balances, so the export starts without a confirmation and has failed by the
    // time the click returns.
    child<QPushButton>("export.confirm")->click();
    EXPECT_TRUE(shown(child("export.message")));
    EXPECT_EQ(
        child<QLabel>("export.message")->text(),
        "Mirovan couldn't save the file: boom, and a long explanation that takes the message over a second "
        "line. Check that the folder can be written to and try again.");
    EXPECT_FALSE(shown(child("export.doneTitle")));
    // The sheet grew with the message instead of squeezing the form.
    QWidget* form = child("export.options");
    // heightForWidth gives the height that wrapped text needs at the current width. Less than that
    // would mean clipped or squeezed rows.
    EXPECT_GE(form->height(), form->heightForWidth(form->width()));
    EXPECT_GE(child("export.message")->height(),
              child("export.message")->heightForWidth(child("export.message")->width()));
    // Saves a picture of the sheet for a person to look at when the variable names a folder. No
    // check depends on it.
    if (const QByteArray grabs = qgetenv("MIROVAN_GRAB_DIR"); !grabs.isEmpty()) {
        dialog->grab().save(QString::fromLocal8Bit(grabs) + "/grab-export-error.png");
    }
}
TEST_F(ExportSheetDialogTest, ALongListOfFailuresScrollsInsteadOfGrowingTheSheet) {
    std::vector<std::pair<std::string, ConversionResult>> statements;
    for (int i = 0; i < 40; ++i) {
        statements.emplace_back("Statement " + std::to_string(i) + ".csv",
                                statement(std::nullopt, ReconciliationStatus::balanced()));
    }
    add(std::move(statements));
    engine->exporter = [](auto&&...) -> std::vector<std::uint8_t> {
        throw MirovanError::exportFailed("boom");
    };
    panels->choice = root();
    open(true);
    // Measured before the failure, so the limit below applies to the growth caused by the message
    // alone.
    const int before = dialog->height();
    child<QPushButton>("export.confirm")->click();
    // 39 line breaks make 40 lines, one for each failed statement, so the list is complete and not
    // cut short.
    EXPECT_EQ(child<QLabel>("export.message")->text().count('\n'), 39);
    EXPECT_TRUE(shown(child("export.message")));
    // However many failures there are, the message may add at most 240 pixels; the rest of the
    // list has to scroll.
    EXPECT_LE(dialog->height(), before + 240);
    EXPECT_TRUE(shown(child("export.cancel")));
}
// Issue 81: with a 15-point font on a 600-pixel screen the sheet was 726 pixels tall, its banner and
// buttons below the screen's edge. Here the font is large enough to outgrow this screen.
TEST_F(ExportSheetDialogTest, ALargeFontScrollsTheOptionsAndKeepsTheButtonsOnScreen) {
    // Unbalanced so that the banner shows too and takes its share of the height.
    add({{"March.csv", statement(std::nullopt, ReconciliationStatus::unbalanced(dec("5")))}});
    open(false);
    QFont large = dialog->font();
    large.setPointSizeF(36);
    dialog->setFont(large);
    // Picking the format that is already chosen would change nothing, so ofx comes first to make
    // the next choice a real one and lay the form out again in the large font.
    pick(ExportFormat::ofx);
    pick(ExportFormat::csv);  // every row of the form
    const QRect screen = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->height(), screen.height());
    auto* options = child<QScrollArea>("export.optionsArea");
    // A maximum above 0 means the options are taller than their area, so the limit on the height
    // was really put to use.
    EXPECT_GT(options->verticalScrollBar()->maximum(), 0);
    for (const char* name : {"export.confirm", "export.cancel", "export.hint", "export.banner"}) {
        SCOPED_TRACE(name);
        QWidget* shownWidget = child(name);
        EXPECT_TRUE(shown(shownWidget));
        // The controls sit in different parents, so each place is converted to the dialog's
        // coordinates. The whole rectangle must fit, since a button cut off at the edge would
        // still count as visible.
        const QRect place(shownWidget->mapTo(dialog.get(), QPoint(0, 0)), shownWidget->size());
        EXPECT_TRUE(dialog->rect().contains(place));
    }
}
}  // namespace
}  // namespace mirovan::testing_model
