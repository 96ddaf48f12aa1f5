/*
 * Opens real settings windows over the fixture's model and checks them from outside, through
 * widget object names, window state and what ends up on disk. A test usually seeds layouts with
 * remember() or defaults through settings, calls showWindow(), finds widgets by name, acts on
 * them, and then compares labels with the INI file or the layouts file. Seeding comes before
 * showWindow() because the window reads the saved layouts when it is shown, so a layout remembered
 * later stays out of sight until the next showing. Tests that pass no updater get a toggle that is
 * not backed by the store.
 */
#include "app/ui/SettingsWindow.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include "app/model/SettingsStore.h"
#include "app/model/Updater.h"
#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::vector<ColumnRole> dateDescriptionAmount = {
    ColumnRole::date, ColumnRole::description, ColumnRole::amount};
// The key used with this list starts with "balance", which sorts before "date", so tests can save
// it second and still expect it first.
const std::vector<ColumnRole> balanceDateAmount = {ColumnRole::balance, ColumnRole::date, ColumnRole::amount};

// The settings window over the fixture's model, with its defaults in an INI file of its own.
class SettingsWindowTest : public ModelTest {
protected:
    // The base class is set up first, as the INI path is built from root(). The store comes before
    // the updater, which is constructed from it.
    void SetUp() override {
        ModelTest::SetUp();
        iniPath = QString::fromStdString((root() / "settings.ini").string());
        settings =
            std::make_unique<QSettingsStore>(std::make_unique<QSettings>(iniPath, QSettings::IniFormat));
        updater = std::make_unique<Updater>(*settings);
    }
    // The window works on the fixture's model, so it is destroyed before the base class tears
    // down. Left to the member destructors, it would go only after that.
    void TearDown() override {
        window.reset();
        ModelTest::TearDown();
    }

    // Overwrites the roles and fingerprint of the mapping passed in, so callers set just the other
    // fields. The key given here is the one that fileLayouts() shows in the file. It writes to the
    // memory directly, so a window that is already open isn't told.
    void remember(const std::vector<ColumnRole>& roles, const std::string& key, LayoutMapping mapping = {}) {
        mapping.roles = roles;
        mapping.fingerprint = key;
        memory->remember(mapping);
    }

    // Replaces any earlier window, so a test may call it repeatedly. The callback counts requests
    // for an update check in checks. A failed ASSERT_TRUE returns from this helper only: the test
    // is marked as failed, but its body goes on.
    void showWindow(Updater* withUpdater = nullptr) {
        window = std::make_unique<SettingsWindow>(
            *model, *settings, std::make_unique<UpdateSettings>(withUpdater), [this] { ++checks; });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Looks through all descendants of the window, so the tab that holds the widget doesn't
    // matter. A name that belongs to another widget type counts as missing too. The exception
    // makes the test fail with the widget's name instead of on a null pointer.
    template <typename Widget>
    Widget& find(const char* name) const {
        auto* found = window->findChild<Widget*>(name);
        if (found == nullptr) throw std::runtime_error(std::string("no widget ") + name);
        return *found;
    }

    /// The first lines of the rows, top to bottom.
    [[nodiscard]] std::vector<std::string> rows() const {
        auto& list = find<QListWidget>("settings.layouts");
        std::vector<std::string> lines;
        for (int row = 0; row < list.count(); ++row) {
            // Each row is a widget placed on its list item, so the text comes from the label
            // inside that widget, not from the item.
            const QWidget* widget = list.itemWidget(list.item(row));
            lines.push_back(widget->findChild<QLabel*>("settings.layout.roles")->text().toStdString());
        }
        return lines;
    }
    // Rows count from 0 in the order rows() gives. The row must exist, since neither the item nor
    // its widget is checked for null.
    [[nodiscard]] QPushButton& forgetButton(int row) const {
        auto& list = find<QListWidget>("settings.layouts");
        return *list.itemWidget(list.item(row))->findChild<QPushButton*>("settings.layout.forget");
    }
    [[nodiscard]] std::string count() const {
        return find<QLabel>("settings.layoutCount").text().toStdString();
    }
    // Parses the file afresh on each call, so it shows what was really written, not what the
    // memory holds. A missing "layouts" member throws and fails the test.
    [[nodiscard]] nlohmann::json fileLayouts() const {
        std::ifstream stream(memory->fileURL());
        return nlohmann::json::parse(stream).at("layouts");
    }
    // QSettings objects on the same file in one process share their values, so a change made
    // through the store is seen here at once. A key that was never written gives an invalid
    // QVariant, which is how tests tell "shown as default" from "stored".
    [[nodiscard]] QVariant stored(const char* key) const {
        return QSettings(iniPath, QSettings::IniFormat).value(key);
    }

    QString iniPath;
    // The order of these members matters: the updater is built from the store, and the window from
    // the store and perhaps the updater. Destruction runs in reverse, so users go before what they
    // use.
    std::unique_ptr<QSettingsStore> settings;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<SettingsWindow> window;
    int checks = 0;
};

TEST_F(SettingsWindowTest, IsOneFixedWindowWithThreeTabs) {
    showWindow();
    EXPECT_EQ(window->windowTitle(), "Settings");
    EXPECT_EQ(window->size(), QSize(580, 420));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    QTabWidget& tabs = window->tabs();
    ASSERT_EQ(tabs.count(), 3);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(tabs.tabText(index), (QStringList{"General", "Defaults", "Layouts"}[index]));
        EXPECT_FALSE(tabs.tabIcon(index).isNull());
    }
}

// Issue 81: with a large font the window kept its size and cut its texts.
TEST_F(SettingsWindowTest, ALargeFontGrowsTheWindowSoEveryTextShowsWhole) {
    // The application font is global and would leak into later tests. The destructor puts the
    // usual one back even when an ASSERT leaves the test early.
    struct LargeFont {
        QFont usual = QApplication::font();
        LargeFont() {
            QFont large = usual;
            large.setPointSizeF(15);
            QApplication::setFont(large);
        }
        ~LargeFont() { QApplication::setFont(usual); }
    } largeFont;
    showWindow();
    EXPECT_GE(window->width(), 580);
    EXPECT_GE(window->height(), 420);
    // expandedTo() takes the larger width and the larger height, so the result equals the
    // available size only if the window fits both ways. With 1920x1080 available, a 600x500 window
    // gives 1920x1080 and passes, while 600x1200 gives 1920x1200 and fails.
    EXPECT_TRUE(window->screen()->availableGeometry().size().expandedTo(window->size()) ==
                window->screen()->availableGeometry().size());
    for (int index = 0; index < window->tabs().count(); ++index) {
        window->tabs().setCurrentIndex(index);
        // Carries out pending layout requests for all widgets now, so the label heights below
        // belong to the tab just chosen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (const QLabel* label : window->tabs().currentWidget()->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->wordWrap()) continue;
            SCOPED_TRACE(label->text().toStdString());
            // The height a wrapped text needs depends on its width: the narrower the label, the
            // more lines. A label lower than that would cut its last lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
    }
}

TEST_F(SettingsWindowTest, NoLayoutsShowsThePlaceholderAndDisablesForgetAll) {
    showWindow();
    // isVisible() is true only if all parents are shown too, so the Layouts tab has to be the
    // current one.
    window->tabs().setCurrentIndex(2);
    EXPECT_TRUE(find<QLabel>("settings.noLayouts").isVisible());
    EXPECT_EQ(find<QLabel>("settings.noLayouts").text(), "No saved layouts yet");
    EXPECT_EQ(count(), "0 saved layouts");
    EXPECT_FALSE(find<QPushButton>("settings.forgetAll").isEnabled());
}

TEST_F(SettingsWindowTest, ListsTheLayoutsByKeyWithTheirSummaries) {
    // Saved in the reverse of the expected order, so the list can't pass by keeping the order of
    // saving.
    remember(dateDescriptionAmount, "date|description|amount#3");
    remember(balanceDateAmount,
             "balance|date|amount#3",
             {.dateOrder = DateOrder::mdy, .numberStyle = NumberStyle::comma, .invertSign = true});
    showWindow();
    window->tabs().setCurrentIndex(2);
    EXPECT_THAT(rows(),
                ElementsAre("Balance \u00b7 Date \u00b7 Amount", "Date \u00b7 Description \u00b7 Amount"));
    auto& list = find<QListWidget>("settings.layouts");
    // Each field set above gives one part of the summary: mdy gives "Month/Day", the comma style
    // gives "decimal ,", and the inverted sign gives "card statement".
    EXPECT_EQ(list.itemWidget(list.item(0))->findChild<QLabel*>("settings.layout.details")->text(),
              "Month/Day, decimal ,, card statement");
    EXPECT_EQ(forgetButton(0).accessibleName(), "Forget layout Balance, Date, Amount");
    EXPECT_EQ(count(), "2 saved layouts");
    // Means something only while the Layouts tab is current, because on a hidden tab the label
    // would be invisible anyway.
    EXPECT_FALSE(find<QLabel>("settings.noLayouts").isVisible());
    EXPECT_TRUE(find<QPushButton>("settings.forgetAll").isEnabled());
}

TEST_F(SettingsWindowTest, ReadsTheMemoryAgainOnEachShowingNotOnATabSwitch) {
    remember(dateDescriptionAmount, "date|description|amount#3");
    showWindow();
    EXPECT_EQ(count(), "1 saved layout");
    remember(balanceDateAmount, "balance|date|amount#3");
    // Going to tab 0 first makes the step to tab 2 a real switch, whichever tab was current
    // before.
    window->tabs().setCurrentIndex(0);
    window->tabs().setCurrentIndex(2);
    EXPECT_EQ(count(), "1 saved layout");
    window->hide();
    window->show();
    EXPECT_EQ(count(), "2 saved layouts");
}

TEST_F(SettingsWindowTest, ForgetRemovesExactlyThatRowAndItsKey) {
    // The keys sort as a, b, c, so row 1 is "b#3", and its neighbours on both sides must survive.
    remember({ColumnRole::date, ColumnRole::amount}, "a#2");
    remember({ColumnRole::date, ColumnRole::ignore, ColumnRole::amount}, "b#3");
    remember({ColumnRole::amount, ColumnRole::date}, "c#2");
    showWindow();
    EXPECT_EQ(forgetButton(1).accessibleName(), "Forget layout Date, Ignore, Amount");
    QTest::mouseClick(&forgetButton(1), Qt::LeftButton);
    EXPECT_THAT(rows(), ElementsAre("Date \u00b7 Amount", "Amount \u00b7 Date"));
    EXPECT_FALSE(fileLayouts().contains("b#3"));
    EXPECT_EQ(fileLayouts().size(), 2U);
    // The failure box is created only when a write fails, so a good write must leave none behind.
    EXPECT_EQ(window->findChild<QMessageBox*>("settings.writeFailed"), nullptr);
}

TEST_F(SettingsWindowTest, ForgetAllAsksFirstAndCancelChangesNothing) {
    remember(dateDescriptionAmount, "date|description|amount#3");
    remember(balanceDateAmount, "balance|date|amount#3");
    showWindow();
    find<QPushButton>("settings.forgetAll").click();
    // click() has already returned while the box is still open, so the question doesn't block the
    // caller. A box run in its own event loop would hang the test at the click.
    QMessageBox* box = window->forgetAllConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Forget all saved layouts?");
    box->findChild<QPushButton*>("settings.confirmForgetAll.cancel")->click();
    EXPECT_EQ(count(), "2 saved layouts");
    EXPECT_EQ(fileLayouts().size(), 2U);

    find<QPushButton>("settings.forgetAll").click();
    // The box is asked for again, because the first one was dismissed by Cancel.
    box = window->forgetAllConfirmation();
    ASSERT_NE(box, nullptr);
    auto* forget = box->findChild<QPushButton*>("settings.confirmForgetAll.forget");
    EXPECT_EQ(forget->text(), "Forget All");
    forget->click();
    EXPECT_THAT(rows(), IsEmpty());
    EXPECT_EQ(count(), "0 saved layouts");
    EXPECT_FALSE(find<QPushButton>("settings.forgetAll").isEnabled());
    // The "layouts" member stays in the file as an empty object. Were it removed, fileLayouts()
    // would throw.
    EXPECT_EQ(fileLayouts(), nlohmann::json::object());
}

// The memory sits below a regular file, where nothing can be written, also as root.
TEST_F(SettingsWindowTest, AFailedWriteIsShownOverTheWindow) {
    write("plain", "a file, not a folder");
    memory = std::make_shared<LayoutMemory>(root() / "plain" / "layouts.json");
    // The model is rebuilt after the memory is replaced, so that the window lists the layouts of
    // the new memory, the same one remember() writes to.
    model = std::make_unique<AppModel>(collaborators());
    remember(dateDescriptionAmount, "date|description|amount#3");  // kept in memory, not saved
    showWindow();
    ASSERT_EQ(count(), "1 saved layout");
    QTest::mouseClick(&forgetButton(0), Qt::LeftButton);
    // The layout leaves the list although the write failed. The box tells the user that the file
    // doesn't match.
    EXPECT_EQ(count(), "0 saved layouts");
    auto* box = window->findChild<QMessageBox*>("settings.writeFailed");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_THAT(box->text().toStdString(), StartsWith("Saved layouts could not be written: "));
}

TEST_F(SettingsWindowTest, DefaultsStoreWhatTheUserTypesAndPicks) {
    showWindow();
    auto& checking = find<QLineEdit>("settings.accountName.checking");
    EXPECT_EQ(checking.placeholderText(), "Assets:Bank:Checking");
    EXPECT_EQ(find<QLineEdit>("settings.accountName.savings").placeholderText(), "Assets:Bank:Savings");
    EXPECT_EQ(find<QLineEdit>("settings.accountName.card").placeholderText(), "Liabilities:CreditCard");
    QTest::keyClicks(&checking, "  X  ");
    // The text is stored while typing, without Enter or a change of focus, and its outer spaces
    // are kept.
    EXPECT_EQ(stored("defaults.accountName.checking"), QVariant("  X  "));
    checking.selectAll();
    QTest::keyClick(&checking, Qt::Key_Delete);
    EXPECT_EQ(stored("defaults.accountName.checking"), QVariant(""));

    auto& dates = find<QComboBox>("settings.datePattern");
    ASSERT_EQ(dates.count(), 3);
    // The entries show one sample day, 14 March 2026, in each pattern. As 14 can't be a month, the
    // order of day and month is plain.
    EXPECT_EQ((QStringList{dates.itemText(0), dates.itemText(1), dates.itemText(2)}),
              (QStringList{"2026-03-14", "14/03/2026", "03/14/2026"}));
    EXPECT_EQ(dates.currentIndex(), 0);  // the default, shown but not stored
    EXPECT_FALSE(stored("defaults.datePattern").isValid());
    dates.setFocus();
    // One step down goes from entry 0 to entry 1. The list shows the sample "14/03/2026", but the
    // pattern "dd/MM/yyyy" is what gets stored.
    QTest::keyClick(&dates, Qt::Key_Down);
    EXPECT_EQ(stored("defaults.datePattern"), QVariant("dd/MM/yyyy"));

    auto& formats = find<QComboBox>("settings.defaultFormat");
    EXPECT_EQ(formats.count(), 13);
    EXPECT_EQ(formats.currentText(), "CSV");
}

TEST_F(SettingsWindowTest, AStoredValueThatIsNoEntryShowsNoSelectionAndStays) {
    // Written before the window exists, so these are the values it finds when it fills its fields.
    settings->setValue("defaults.exportFormat", "pdf");
    settings->setValue("defaults.datePattern", "yyyy/MM/dd");
    settings->setValue("defaults.accountName.card", " Card ");
    showWindow();
    EXPECT_EQ(find<QComboBox>("settings.defaultFormat").currentIndex(), -1);
    EXPECT_EQ(find<QComboBox>("settings.datePattern").currentIndex(), -1);
    EXPECT_EQ(find<QLineEdit>("settings.accountName.card").text(), " Card ");
    // Destroying the window first also catches a write made on closing, which could replace the
    // unknown values.
    window.reset();
    EXPECT_EQ(stored("defaults.exportFormat"), QVariant("pdf"));
    EXPECT_EQ(stored("defaults.datePattern"), QVariant("yyyy/MM/dd"));
}

TEST_F(SettingsWindowTest, TheToggleWritesThroughToTheUpdaterAndTheButtonAsksForACheck) {
    // Starts from on, so that the first click below must turn it off.
    updater->setAutomaticallyChecksForUpdates(true);
    showWindow(updater.get());
    auto& toggle = find<QCheckBox>("settings.automaticChecks");
    EXPECT_EQ(toggle.text(), "Check for updates automatically");
    EXPECT_TRUE(toggle.isChecked());
    toggle.click();
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_FALSE(window->updates().automaticallyChecks());
    toggle.click();
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());

    auto& check = find<QPushButton>("settings.checkForUpdates");
    EXPECT_EQ(check.text(), "Check for Updates\u2026");
    check.click();
    // Exactly one, although the toggle was clicked twice before: switching automatic checks
    // doesn't ask for a check itself.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(find<QLabel>("settings.updatesCaption").text(),
              "Mirovan never goes online; updates come through your system's package manager.");
    EXPECT_THAT(find<QLabel>("settings.privacy").text().toStdString(),
                StartsWith("Your statements never leave this computer."));
}

TEST_F(SettingsWindowTest, GeneralTabSaysItNeverGoesOnlineOnce) {
    showWindow(nullptr);
    QString shown;
    // Joins all labels of the tab, also hidden ones. The updates caption holds the phrase already,
    // so a second label that repeats it raises the count to 2.
    for (const QLabel* label : window->tabs().widget(0)->findChildren<QLabel*>())
        shown += label->text() + "\n";
    EXPECT_EQ(shown.count("never goes online"), 1) << shown.toStdString();
}

TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseTheWindow) {
    // The first entry is wrapped explicitly because both entries must have the same type, and the
    // second is already a combination of modifier and key.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), Qt::ControlModifier | Qt::Key_W}) {
        showWindow(nullptr);
        window->activateWindow();
        // Keyboard focus and shortcuts depend on the window being active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The key goes to the focused widget, as real typing would, so a field that swallowed the
        // shortcut would be noticed. With no focus, the window gets it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        keys.key(),
                        keys.keyboardModifiers());
        EXPECT_FALSE(window->isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}

TEST_F(SettingsWindowTest, WithoutAnUpdaterTheToggleStartsOffAndOnlyChangesItself) {
    showWindow(nullptr);
    auto& toggle = find<QCheckBox>("settings.automaticChecks");
    EXPECT_FALSE(toggle.isChecked());
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(window->updates().automaticallyChecks());
    // The new state lives in the window's update settings alone; nothing reaches the INI file.
    EXPECT_FALSE(stored("updates.automaticallyChecks").isValid());
}
}  // namespace
}  // namespace mirovan::testing_model
