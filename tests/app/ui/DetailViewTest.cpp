/*
 * Drives a DetailView through the phases of a statement file and checks the page, labels and
 * buttons it shows. A test adds files through the harness, brings the model to the wanted phase
 * and gives the view a StatementFile snapshot. When the model changes later, the test passes a new
 * snapshot through setFile before it reads the view again. Clicks go the other way: the view's
 * buttons act on the model, and phaseOf reads the outcome there.
 */
#include "app/ui/DetailView.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include "app/model/StepScheduler.h"
#include "app/ui/Labels.h"
#include "app/ui/ResultsView.h"
#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
class DetailViewTest : public ModelTest {
protected:
    // Finds a button by its exact text and skips hidden ones. isVisibleTo asks whether the button
    // would show if its window did, so this works on views that were never shown. The result is
    // nullptr when nothing matches.
    [[nodiscard]] static QPushButton* button(const QWidget& page, const QString& text) {
        for (auto* found : page.findChildren<QPushButton*>()) {
            if (found->text() == text && found->isVisibleTo(found->window())) return found;
        }
        return nullptr;
    }
    // Collects the non-empty label texts of the current page in the order findChildren returns
    // them. Tests that compare the whole list therefore check the order too, and that no further
    // label is showing.
    [[nodiscard]] static QStringList shownTexts(const DetailView& view) {
        QStringList texts;
        for (const auto* label : view.currentWidget()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(view.currentWidget()) && !label->text().isEmpty()) texts << label->text();
        }
        return texts;
    }
    // Reads the phase from the model, not from the view's snapshot. An empty result means the
    // model no longer has the file, which tells a removed file from a cancelled one.
    [[nodiscard]] std::optional<FilePhase> phaseOf(const QUuid& id) const {
        const auto found = model->file(id);
        return found ? std::optional(found->phase) : std::nullopt;
    }
    // Each view gets this by address. The views are locals of the test bodies, so they are gone
    // before the fixture and its scheduler.
    ManualScheduler scheduler;
};

TEST_F(DetailViewTest, AQueuedFileWaitsWithAnIndeterminateIndicatorAndCancels) {
    addAndCollect({write("a.csv"), write("b.csv"), write("March.pdf")});
    // With two files ahead of it the third has not started. The assertion below guards that
    // premise, since a running file would show other texts.
    const StatementFile file = at(2);
    ASSERT_EQ(file.phase, FilePhase::queued);
    DetailView view(*model, file, nullptr, &scheduler);
    EXPECT_EQ(view.state(), DetailState::reading);
    EXPECT_NE(view.currentWidget()->findChild<QWidget*>("detail.loading"), nullptr);
    EXPECT_EQ(view.progressBar()->maximum(), 0);  // indeterminate
    // Comparing the whole list also shows that a queued file has no page counter. U+2068 and
    // U+2069 isolate the file name, so its writing direction can't reorder the sentence around it.
    EXPECT_EQ(shownTexts(view), QStringList{QStringLiteral("Reading \u2068March.pdf\u2069\u2026")});
    auto* cancel = view.findChild<QPushButton*>("sidebar.cancelFile.detail");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    // A queued file is cancelled within the click, with no runAll needed. The test of the
    // cancelled page starts from a running file and lets the work finish first.
    EXPECT_EQ(phaseOf(file.id), FilePhase::cancelled);
}

TEST_F(DetailViewTest, ARunningFileShowsItsReportAndPageCounter) {
    addAndCollect({write("March.pdf")});
    const QUuid id = at(0).id;
    ASSERT_EQ(at(0).phase, FilePhase::running);
    // The fraction 1.5 is past the end on purpose. QProgressBar ignores a value outside its range,
    // so a full bar here means the view limited the fraction before setting it.
    model->updateProgress(
        {.phase = ConversionProgress::Phase::recognizing, .page = 3, .pageCount = 12, .fraction = 1.5}, id);
    DetailView view(*model, at(0), nullptr, &scheduler);
    EXPECT_EQ(view.progressBar()->value(), view.progressBar()->maximum());
    // Rules out an indeterminate bar, whose maximum is 0 and for which the comparison above would
    // say little.
    EXPECT_GT(view.progressBar()->maximum(), 0);
    EXPECT_EQ(view.progressBar()->width(), 260);
    EXPECT_TRUE(shownTexts(view).contains("Scanned page 3 of 12. Scans take a few seconds per page."));
    // The same page numbers in another phase give the plain counter, because the sentence about
    // scans belongs to recognizing.
    model->updateProgress({.phase = ConversionProgress::Phase::analyzing, .page = 3, .pageCount = 12}, id);
    view.setFile(at(0));
    EXPECT_TRUE(shownTexts(view).contains("Page 3 of 12"));
    // A document of one page gets no counter: the list holds the reading line alone.
    model->updateProgress({.phase = ConversionProgress::Phase::reading, .page = 1, .pageCount = 1}, id);
    view.setFile(at(0));
    EXPECT_EQ(shownTexts(view), QStringList{QStringLiteral("Reading \u2068March.pdf\u2069\u2026")});
}

TEST_F(DetailViewTest, ARunningFileCountsThePagesDoneWhileSeveralAreRead) {
    addAndCollect({write("March.pdf")});
    const QUuid id = at(0).id;
    // Five pages are done while the report names page 3, so the two numbers are independent and
    // each has its own line.
    model->updateProgress({.phase = ConversionProgress::Phase::recognizing,
                           .page = 3,
                           .pageCount = 12,
                           .fraction = 0.4,
                           .pagesDone = 5},
                          id);
    DetailView view(*model, at(0), nullptr, &scheduler);
    EXPECT_EQ(shownTexts(view),
              (QStringList{"Reading \u2068March.pdf\u2069…",
                           "Scanned page 3 of 12. Scans take a few seconds per page.",
                           "5 of 12 pages done"}));
    // This report leaves pagesDone at its default. The line from the earlier report must go, or
    // the view would keep showing an outdated count.
    model->updateProgress(
        {.phase = ConversionProgress::Phase::recognizing, .page = 4, .pageCount = 12, .fraction = 0.45}, id);
    view.setFile(at(0));
    EXPECT_FALSE(shownTexts(view).contains("5 of 12 pages done"));
}

TEST_F(DetailViewTest, ACancelledFileOffersTryAgainAndRemove) {
    addAndCollect({write("March.pdf")});
    const QUuid id = at(0).id;
    model->cancel(id);
    // The file was running, so its work has to wind down before the phase is checked and the
    // snapshot taken.
    runAll();
    ASSERT_EQ(at(0).phase, FilePhase::cancelled);
    DetailView view(*model, at(0), nullptr, &scheduler);
    EXPECT_EQ(view.state(), DetailState::cancelled);
    EXPECT_TRUE(shownTexts(view).contains("Reading \u2068March.pdf\u2069 was cancelled."));
    auto* retry = button(*view.currentWidget(), "Try Again");
    ASSERT_NE(retry, nullptr);
    retry->click();
    // Whether the file is queued or already running again doesn't matter here, since the view
    // shows both as reading.
    EXPECT_NE(phaseOf(id), FilePhase::cancelled);
    view.setFile(*model->file(id));
    EXPECT_EQ(view.state(), DetailState::reading);

    // Cancels a second time to get back to the page with Remove. The button is then looked up
    // afresh, because the view has changed pages since the first lookup.
    model->cancel(id);
    runAll();
    view.setFile(*model->file(id));
    button(*view.currentWidget(), "Remove")->click();
    EXPECT_EQ(phaseOf(id), std::nullopt);
}

TEST_F(DetailViewTest, AFileDoneWithoutAResultShowsTheErrorState) {
    addAndCollect({write("March.pdf")});
    // Alters a copy only. The model still holds the file in its own phase, so the view must judge
    // by the snapshot it is given.
    StatementFile file = at(0);
    file.phase = FilePhase::done;
    DetailView view(*model, file, nullptr, &scheduler);
    EXPECT_EQ(view.state(), DetailState::error);
    auto* error = view.currentWidget()->findChild<QWidget*>("detail.error");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(shownTexts(view).contains("This file could not be read."));
    for (const auto* label : error->findChildren<QLabel*>()) {
        if (label->text() == "This file could not be read.") {
            EXPECT_LE(label->width(), 440);
        }
    }
    // A stored error takes the place of the general sentence.
    file.error = "March.pdf is <b>locked</b>.";
    view.setFile(file);
    EXPECT_TRUE(shownTexts(view).contains("March.pdf is <b>locked</b>."));  // shown as stored, not as markup
}

/// A statement whose every text looks like markup.
ConversionResult markupStatement() {
    ConversionResult result;
    // The amounts agree, 10.00 - 4.50 = 5.50, so they fit the balanced status set below.
    result.info = StatementInfo{.bankName = "<b>Bank</b>",
                                .accountNumber = "<i>1234</i>",
                                .currency = "<u>EUR</u>",
                                .openingBalance = dec("10.00"),
                                .closingBalance = dec("5.50")};
    result.table.columns = {
        {.header = "<b>Date</b>"}, {.header = "<i>Text</i>"}, {.header = "<u>Amount</u>"}};
    result.table.rows = {TableRow{.cells = {"<b>2024-03-01</b>", "<i>Coffee</i>", "<b>4.50</b>"}}};
    result.mapping.roles = {ColumnRole::date, ColumnRole::description, ColumnRole::amount};
    result.transactions = {Transaction{.id = 0,
                                       .date = LocalDate{2024, 3, 1},
                                       .description = "<i>Coffee</i>",
                                       .amount = dec("-4.50"),
                                       .rowIndices = {0}}};
    result.reconciliation = Reconciliation{.status = ReconciliationStatus::balanced(),
                                           .openingBalance = dec("10.00"),
                                           .closingBalance = dec("5.50"),
                                           .computedClosing = dec("5.50"),
                                           .totalOut = dec("4.50")};
    // Row 0 is also in the transaction's rowIndices, which lets the view lead from this issue to a
    // transaction.
    result.issues = {Issue{.kind = IssueKind::unreadableAmount,
                           .severity = IssueSeverity::error,
                           .message = "The amount on this line couldn't be read: <b>4.50</b>",
                           .rowIndex = 0}};
    return result;
}

// Issue 47: a label took statement text that looks like markup as markup and drew "<b>4.50</b>" bold.
TEST_F(DetailViewTest, EveryLabelOfTheReviewDrawsTheStatementsMarkupAsText) {
    // Answers are keyed by file name and must be in place before the file is added and converted.
    // The name carries a tag as well, to cover labels that show it.
    engine->answers["<i>March.csv"] = markupStatement();
    addAndCollect({write("<i>March.csv")});
    runAll();
    DetailView view(*model, at(0), nullptr, &scheduler);
    view.resize(1000, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(view.results(), nullptr);

    // Gathers what a reader would see. Checking the label format alone would also pass if the view
    // dropped or stripped the texts, so the literals are searched for afterwards.
    QStringList drawn;
    for (const auto* label : view.findChildren<QLabel*>()) {
        EXPECT_FALSE(Labels::drawsRichText(*label)) << label->text().toStdString();
        drawn << label->text();
    }
    // What a tooltip shows, where it is drawn as markup.
    for (const auto* widget : view.findChildren<QWidget*>()) {
        const QString tip = widget->toolTip();
        // Qt draws a tooltip as rich text when mightBeRichText says so. Such a tip is turned back
        // into plain text, so an escaped "&lt;b&gt;" counts as the "<b>" it displays; other tips
        // are taken as they are.
        drawn << (Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip);
    }
    for (const char* literal : {"<b>Bank</b>",
                                "<i>March.csv",
                                "<u>EUR</u>",
                                "<b>Date</b>",
                                "<b>4.50</b>",
                                "The amount on this line couldn't be read: <b>4.50</b>"}) {
        SCOPED_TRACE(literal);
        EXPECT_TRUE(std::ranges::any_of(drawn, [&](const QString& text) { return text.contains(literal); }));
    }
}

// Issue 47: "Show" on an issue whose line cannot be found did nothing when pressed.
TEST_F(DetailViewTest, ShowIsOffForAnIssueWithoutALine) {
    ConversionResult result = markupStatement();
    // The statement's one transaction has id 0, so id 7 matches nothing, and there is no row index
    // to fall back on.
    result.issues.push_back(Issue{.kind = IssueKind::unreadableDate,
                                  .severity = IssueSeverity::warning,
                                  .message = "A line that is gone",
                                  .transactionID = 7});
    engine->answers["March.csv"] = result;
    addAndCollect({write("March.csv")});
    runAll();
    DetailView view(*model, at(0), nullptr, &scheduler);
    const auto buttons = view.findChildren<QPushButton*>("detail.issue.show");
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0]->isEnabled());  // its row made the one transaction
    EXPECT_FALSE(buttons[1]->isEnabled());
}

TEST_F(DetailViewTest, OneResultsViewIsKeptWhileTheStateStaysResults) {
    addAndCollect({write("march.csv")});
    runAll();
    DetailView view(*model, at(0), nullptr, &scheduler);
    // The address is kept to show that an edit updates the same ResultsView instead of building
    // another.
    ResultsView* results = view.results();
    ASSERT_NE(results, nullptr);
    model->setEdit(at(0).id, 0, TxEdit{.description = "Edited"});
    view.setFile(at(0));
    EXPECT_EQ(view.results(), results);
    // A queued snapshot takes the view out of the results state, which drops the ResultsView.
    StatementFile again = at(0);
    again.phase = FilePhase::queued;
    view.setFile(again);
    EXPECT_EQ(view.results(), nullptr);
    view.setFile(at(0));
    // Checks only that there is a view again. Comparing with the old address would prove nothing,
    // because the allocator may hand it out a second time.
    EXPECT_NE(view.results(), nullptr);
}
}  // namespace
}  // namespace mirovan::testing_model
