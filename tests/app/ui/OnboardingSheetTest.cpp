/*
 * Checks the first-run sheet alone, for its texts, size, focus and callback, and then over a main
 * window. In the second setting the model's flag, the dialog held by the presenters and the stored
 * "onboarding.done" value have to agree. Return finishes and stores completion, while Escape only
 * closes, so hiding and showing the window brings the sheet back.
 */
#include "app/ui/OnboardingSheet.h"

#include <memory>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gmock/gmock.h>

#include "app/ui/MainMenus.h"
#include "app/ui/MainPresenters.h"
#include "app/ui/MainWindow.h"
#include "tests/app/model/ModelHarness.h"
#include "tests/app/ui/UserDefaultsTest.h"

namespace mirovan::testing_model {
namespace {
// The texts come in the order findChildren gives the labels, and the exact comparison in the first
// test depends on it.
QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

TEST(OnboardingSheetTest, ShowsItsTextsAt560WideAndReturnFinishesOnce) {
    int finished = 0;
    OnboardingSheet sheet([&finished] { ++finished; });
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.width(), 560);
    EXPECT_EQ(sheet.objectName(), "onboarding.sheet");
    EXPECT_EQ(
        labelTexts(sheet),
        (QStringList{"Welcome to Mirovan",
                     "Bank statements to clean files, with the totals checked.",
                     "What it does",
                     "Drop in PDF, scanned or CSV statements. Mirovan reads the transactions, adds them up "
                     "against the statement's balances, and exports CSV, Excel, OFX, QBO, QIF and more.",
                     "Private",
                     "Your statements never leave this computer. Mirovan has no account and sends no files "
                     "anywhere."}));
    // Every line of the wrapped card texts fits inside the sheet.
    EXPECT_GE(sheet.height(), sheet.layout()->totalHeightForWidth(560));
    EXPECT_EQ(sheet.startButton().text(), "Get Started");
    EXPECT_TRUE(sheet.startButton().isDefault());

    // The key goes to the sheet, not the button; being the dialog's default is what lets the
    // button answer it.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(finished, 1);
}

TEST(OnboardingSheetTest, TheTitleTakesTheFocusAFifthOfASecondAfterShowing) {
    // No callback is given, so the click at the end must work without one.
    OnboardingSheet sheet({});
    sheet.show();
    // A widget has focus only in an active window, so this test waits for activation, not just for
    // exposure.
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    EXPECT_FALSE(sheet.title().hasFocus());
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(&sheet.title());
    ASSERT_NE(title, nullptr);
    // A plain QLabel reports itself as static text, so the title needs an accessible role of its
    // own.
    EXPECT_EQ(title->role(), QAccessible::Heading);
    EXPECT_EQ(title->text(QAccessible::Name), "Welcome to Mirovan");
    EXPECT_TRUE(title->state().focusable);
    // Two seconds is only an upper bound for slow machines; the macro keeps events running and
    // returns as soon as the focus arrives.
    QTRY_VERIFY_WITH_TIMEOUT(sheet.title().hasFocus(), 2000);
    // With the focus on the title, Return still reaches "Get Started".
    int finished = 0;
    QObject::connect(&sheet.startButton(), &QPushButton::clicked, [&finished] { ++finished; });
    QTest::keyClick(&sheet.title(), Qt::Key_Return);
    EXPECT_EQ(finished, 1);
}

// The sheet over the main window, as the presenters show it, with the settings in a file of the test's.
class FirstRunTest : public UserDefaultsTest {
protected:
    void SetUp() override {
        UserDefaultsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(useOwnSettings(/*onboarded=*/false));
        // The settings must be in place first, because the window is built on them and showing it
        // raises the sheet.
        window = std::make_unique<MainWindow>(*model, *userDefaults);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes before the base fixture takes down the model and settings it was built
        // on.
        window.reset();
        UserDefaultsTest::TearDown();
    }
    [[nodiscard]] QDialog* sheet() const { return window->presenters().onboardingSheet(); }
    [[nodiscard]] static bool done() {
        QSettings settings;
        // Pending changes are written out first, then the file is opened by name as INI. A missing
        // key counts as not done.
        settings.sync();
        return QSettings(settings.fileName(), QSettings::IniFormat).value("onboarding.done", false).toBool();
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(FirstRunTest, EscapeClosesWithoutFinishingAndTheNextShowingRaisesItAgain) {
    ASSERT_NE(sheet(), nullptr);
    EXPECT_NE(qobject_cast<OnboardingSheet*>(sheet()), nullptr);
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_FALSE(model->showOnboarding());
    // The flag drops at once, but the dialog may go only when events run, hence the retry.
    QTRY_COMPARE(sheet(), nullptr);
    EXPECT_FALSE(done());
    window->hide();
    window->show();
    EXPECT_TRUE(model->showOnboarding());
    ASSERT_NE(sheet(), nullptr);

    QTest::keyClick(sheet(), Qt::Key_Return);
    EXPECT_FALSE(model->showOnboarding());
    EXPECT_TRUE(done());
    window->hide();
    window->show();
    EXPECT_FALSE(model->showOnboarding());
}

TEST_F(FirstRunTest, HowMirovanWorksShowsItAgainAfterCompletionAndGetStartedChangesNothingElse) {
    QTest::keyClick(sheet(), Qt::Key_Return);
    ASSERT_TRUE(done());
    // One file in the model lets the last check show that finishing again leaves the files alone.
    addAndCollect({write("a.csv")});
    // The menu command raises the sheet although completion is already stored.
    window->menus().menuItem(MenuCommand::howItWorks)->trigger();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->isVisible());
    qobject_cast<OnboardingSheet*>(sheet())->startButton().click();
    EXPECT_FALSE(model->showOnboarding());
    EXPECT_TRUE(done());
    EXPECT_EQ(model->files().size(), 1U);
}
}  // namespace
}  // namespace mirovan::testing_model
