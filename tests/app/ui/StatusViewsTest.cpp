/*
 * Checks the small status widgets by building them directly, without a model behind them, and
 * reading back their labels, symbols, bars and palettes. The progress cases keep one widget and
 * feed it a new phase, report or width at each step, so every check depends on the calls before
 * it. The row case goes through selection and phase changes in the same way. The last case paints
 * onto an image and compares pixels, because a symbol leaves nothing else behind to read.
 */
#include "app/ui/StatusViews.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <gtest/gtest.h>

#include "app/model/StatementFile.h"
#include "app/ui/FileRow.h"
#include "app/ui/Labels.h"
#include "app/ui/Symbol.h"

namespace mirovan {
namespace {
TEST(StatusViewsTest, BadgesShowTheirSymbolTitleAndColour) {
    const QPalette palette;
    const QColor secondary = Labels::secondaryColor(palette);
    // The loading status is not in this table: it has a spinner in place of a symbol, so it would
    // fail both pointer checks in the loop.
    const std::tuple<FileStatus, std::string, QString, QColor> cases[] = {
        {FileStatus::balanced, "checkmark.circle.fill", "Balanced", QColor(0x1e, 0x8e, 0x3e)},
        {FileStatus::doesntAdd, "exclamationmark.triangle.fill", "Doesn't add up", QColor(0xd9, 0x30, 0x25)},
        {FileStatus::cantCheck, "questionmark.circle", "Can't check", QColor(0xe3, 0x74, 0x00)},
        {FileStatus::failed, "xmark.octagon", "Couldn't read", QColor(0xd9, 0x30, 0x25)},
        {FileStatus::cancelled, "slash.circle", "Cancelled", secondary},
    };
    for (const auto& [status, symbol, title, color] : cases) {
        SCOPED_TRACE(title.toStdString());
        StatusBadge badge(status);
        // Stops here on null because the next lines dereference the symbol. A failure ends the
        // whole test, so later cases do not run.
        ASSERT_NE(badge.symbol(), nullptr);
        EXPECT_EQ(badge.symbol()->name(), symbol);
        EXPECT_EQ(badge.symbol()->color(), color);
        EXPECT_EQ(badge.label()->text(), title);
        EXPECT_EQ(badge.label()->palette().color(QPalette::WindowText), color);
        EXPECT_EQ(badge.spinner(), nullptr);
    }
}

TEST(StatusViewsTest, LoadingBadgeSpinsBesideReadingInTheSecondaryColour) {
    StatusBadge badge(FileStatus::loading);
    EXPECT_EQ(badge.symbol(), nullptr);
    ASSERT_NE(badge.spinner(), nullptr);
    EXPECT_EQ(badge.spinner()->maximum(), 0);  // indeterminate
    EXPECT_EQ(badge.label()->text(), "Reading\u2026");
    EXPECT_EQ(badge.label()->palette().color(QPalette::WindowText), Labels::secondaryColor(QPalette()));
}

TEST(StatusViewsTest, ProgressShowsWaitingSpinnerOrBar) {
    // The fraction lies past 1, which the running step below uses to check the upper clamp. While
    // the file is queued the report has no effect on the text.
    const ConversionProgress report{
        .phase = ConversionProgress::Phase::recognizing, .page = 2, .pageCount = 5, .fraction = 1.5};
    ProgressInfo info(FilePhase::queued, report);
    EXPECT_EQ(info.label()->text(), "Waiting\u2026");
    EXPECT_TRUE(info.bar()->isHidden());

    // Without a report there is no fraction to draw, so the bar appears in its busy state, with a
    // maximum of 0.
    info.display(FilePhase::running, std::nullopt);
    EXPECT_EQ(info.label()->text(), "Reading\u2026");
    EXPECT_FALSE(info.bar()->isHidden());
    EXPECT_EQ(info.bar()->maximum(), 0);

    info.display(FilePhase::running, report);
    EXPECT_EQ(info.label()->text(), "Reading scanned page 2 of 5\u2026");
    EXPECT_EQ(info.bar()->value(), info.bar()->maximum());
    // QProgressBar ignores a value outside its range and would keep the full bar from the step
    // before, so reaching 0 shows that -0.2 was clamped first.
    info.display(FilePhase::running, ConversionProgress{.fraction = -0.2});
    EXPECT_EQ(info.bar()->value(), 0);
}

TEST(StatusViewsTest, ProgressCountsThePagesDoneBesideTheReadingTextWhereTheyFit) {
    ConversionProgress report{
        .phase = ConversionProgress::Phase::recognizing, .page = 3, .pageCount = 20, .fraction = 0.4};
    ProgressInfo info(FilePhase::running, report);
    info.resize(400, info.sizeHint().height());
    info.show();
    // The row is wide enough, but the report carries no number of pages done yet, so there is
    // nothing to count.
    EXPECT_TRUE(info.pagesDone()->isHidden());
    report.pagesDone = 5;
    info.display(FilePhase::running, report);
    EXPECT_EQ(info.label()->text(), "Reading scanned page 3 of 20\u2026");
    EXPECT_FALSE(info.pagesDone()->isHidden());
    EXPECT_EQ(info.pagesDone()->text(), "5 of 20 done");
    // The fraction 0.4 lands on 400, so the bar counts in thousandths. The number has nothing to
    // do with the width of 400 set above.
    EXPECT_EQ(info.bar()->value(), 400);

    // A narrow row keeps the reading text whole and leaves the count out.
    info.resize(info.label()->sizeHint().width() + info.pagesDone()->sizeHint().width() / 2, info.height());
    // Only half the count's width is left beside the text. The resize alone hides the count, with
    // no new call to display.
    EXPECT_TRUE(info.pagesDone()->isHidden());
    info.resize(400, info.height());
    EXPECT_FALSE(info.pagesDone()->isHidden());
    info.display(FilePhase::queued, report);
    EXPECT_TRUE(info.pagesDone()->isHidden());
}

TEST(StatusViewsTest, SelectedRowDrawsItsNameAndProgressCaptionInTheSelectionTextColour) {
    StatementFile file = StatementFile::added("/tmp/March.pdf", "/tmp/March.pdf");
    file.phase = FilePhase::running;
    FileRow row(file, ConversionProgress{.page = 1, .pageCount = 5, .fraction = 0.2});
    const QPalette palette = row.palette();
    const QColor secondary = Labels::secondaryColor(palette);
    const QColor selectedText = palette.color(QPalette::Active, QPalette::HighlightedText);
    // With equal colours the checks below would pass whether or not the selection changed
    // anything.
    ASSERT_NE(secondary, selectedText);
    // Looks the caption up on each call, since a phase change can make a new one. A missing
    // caption gives an invalid colour, which equals neither expected one.
    const auto captionColour = [&row] {
        const auto* caption = row.findChild<QLabel*>("sidebar.progress");
        return caption == nullptr ? QColor() : caption->palette().color(QPalette::WindowText);
    };
    const auto nameColour = [&row] {
        return row.nameLabel()->palette().color(row.nameLabel()->foregroundRole());
    };
    EXPECT_EQ(captionColour(), secondary);
    row.setSelected(true);
    EXPECT_EQ(captionColour(), selectedText);
    EXPECT_EQ(nameColour(), selectedText);
    row.setSelected(false);
    EXPECT_EQ(captionColour(), secondary);
    EXPECT_EQ(nameColour(), palette.color(QPalette::Active, QPalette::Text));

    // A caption made while the row is selected starts in the selection's colour.
    file.phase = FilePhase::failed;
    // The phase leaves running before the row is selected, so the return to running happens with
    // the selection already on.
    row.setFile(file, std::nullopt);
    row.setSelected(true);
    file.phase = FilePhase::running;
    row.setFile(file, std::nullopt);
    EXPECT_EQ(captionColour(), selectedText);
}

TEST(StatusViewsTest, PainterDrawsEveryKnownSymbolAndNothingForOthers) {
    // Paints in black on a transparent square and tells whether any pixel differs from an
    // untouched square of the same size and format.
    const auto painted = [](std::string_view name) {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintSymbol(painter, QRectF(0, 0, 32, 32), name, Qt::black);
        painter.end();
        return image != [] {
            QImage empty(32, 32, QImage::Format_ARGB32);
            empty.fill(Qt::transparent);
            return empty;
        }();
    };
    for (const std::string_view name : {"checkmark.circle.fill",
                                        "exclamationmark.triangle.fill",
                                        "questionmark.circle",
                                        "xmark.octagon",
                                        "slash.circle",
                                        "xmark.circle.fill"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(painted(name));
    }
    EXPECT_FALSE(painted("no.such.symbol"));
}
}  // namespace
}  // namespace mirovan
