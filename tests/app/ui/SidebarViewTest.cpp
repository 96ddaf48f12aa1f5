#include "app/ui/SidebarView.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/ui/FileRow.h"
#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
class SidebarViewTest : public ModelTest {
protected:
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
    EXPECT_TRUE(sidebar.findChild<QPushButton*>("sidebar.clearAll")->isHidden() ||
                !sidebar.findChild<QPushButton*>("sidebar.clearAll")->isVisible());
    EXPECT_EQ(sidebar.list()->count(), 0);
}

TEST_F(SidebarViewTest, RowsReadOutTheirStatusAndTheFooterFollowsTheQueue) {
    SidebarView sidebar(*model);
    sidebar.show();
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
    EXPECT_FALSE(cancelAll->isVisible());
    EXPECT_TRUE(clearAll->isVisible());
    EXPECT_EQ(sidebar.row(at(0).id), march);  // the same row, changed in place
    EXPECT_FALSE(march->cancelButton()->isVisible());

    clearAll->click();
    EXPECT_TRUE(model->confirmClearAll());
    EXPECT_EQ(model->files().size(), 3u);
}

TEST_F(SidebarViewTest, CancelButtonCancelsItsFile) {
    SidebarView sidebar(*model);
    addAndCollect({write("March.pdf")});
    sidebar.row(at(0).id)->cancelButton()->click();
    runAll();
    EXPECT_EQ(sidebar.row(at(0).id)->accessibleName(), "March.pdf, cancelled");
}

TEST_F(SidebarViewTest, SelectionFollowsTheModelBothWaysAndDeleteRemovesIt) {
    SidebarView sidebar(*model);
    sidebar.show();
    addAndCollect({write("A.csv"), write("B.csv"), write("C.csv")});
    model->setSelection(at(1).id);
    EXPECT_EQ(sidebar.list()->currentRow(), 1);
    sidebar.list()->setCurrentRow(2);
    EXPECT_EQ(model->selection(), at(2).id);

    sidebar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    sidebar.list()->setFocus();
    QTest::keyClick(sidebar.list(), Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.csv", "B.csv"}));
    model->setSelection(std::nullopt);
    QTest::keyClick(sidebar.list(), Qt::Key_Delete);
    EXPECT_EQ(names(), (std::vector<std::string>{"A.csv", "B.csv"}));
}

TEST_F(SidebarViewTest, LongNameIsCutInTheMiddleKeepingItsExtension) {
    SidebarView sidebar(*model);
    sidebar.resize(240, 400);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    addAndCollect({write("Checking account statement 2024-01-01 to 2024-12-31 final copy.pdf")});
    QTest::qWait(50);
    const QString shown = sidebar.row(at(0).id)->nameLabel()->text();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(".pdf")) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Check")) << shown.toStdString();
}
}  // namespace
}  // namespace mirovan::testing_model
