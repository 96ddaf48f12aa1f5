/*
 * Checks how stored settings, the locale and built-in values combine into the options an export
 * starts with. The fixture holds one store over an INI file, and prefs() builds a new ExportPrefs
 * over it on each call, so a value set between two calls counts for the second. Options are saved
 * per format as JSON; where they can't be decoded, the start options apply.
 */
#include "app/model/ExportPrefs.h"

#include <memory>

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
// Gives each test an empty settings file of its own. The store is made on first use and can be
// dropped and made again, which sends values through the file.
class ExportPrefsTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works without its folder.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    /// A store over an INI file of the temporary folder, as the application's own store works.
    QSettingsStore& store() {
        if (!m_store) {
            m_store = std::make_unique<QSettingsStore>(
                std::make_unique<QSettings>(m_folder.filePath("settings.ini"), QSettings::IniFormat));
        }
        return *m_store;
    }

    void set(const char* key, const QVariant& value) { store().setValue(QString::fromUtf8(key), value); }

    // The locale is fixed instead of taken from the machine, since it decides the CSV delimiter
    // and decimal separator.
    ExportPrefs prefs(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates)) {
        return ExportPrefs(store(), std::move(locale));
    }

    /// Reopens the file, so values must have been written out.
    void reopen() { m_store.reset(); }

private:
    // Declared before the store and so destroyed after it: QSettings writes pending values when it
    // is destroyed, and the folder must still exist then.
    QTemporaryDir m_folder;
    std::unique_ptr<QSettingsStore> m_store;
};

TEST_F(ExportPrefsTest, StartOptionsWithNothingStored) {
    const ExportOptions expected{
        .accountName = "Assets:Bank:Checking",
        .accountKind = AccountKind::checking,
        .intuitBankID = "3000",
        .counterAccount = "Expenses:Uncategorized",
        .csvDatePattern = "yyyy-MM-dd",
        .csvDelimiter = ",",
        .csvDecimalSeparator = ".",
        .includeBalance = true,
    };
    EXPECT_EQ(prefs().options(ExportFormat::ofx), expected);
    EXPECT_EQ(prefs().options(ExportFormat::csv), expected);
}

// With a decimal comma, a comma between fields would be ambiguous, so the delimiter becomes a
// semicolon. XLSX keeps the usual pair although it carries the same option fields.
TEST_F(ExportPrefsTest, CommaDecimalLocaleChangesOnlyTheCSVFormat) {
    const ExportPrefs german = prefs(QLocale(QLocale::German, QLocale::Germany));
    const ExportOptions csv = german.options(ExportFormat::csv);
    EXPECT_EQ(csv.csvDelimiter, ";");
    EXPECT_EQ(csv.csvDecimalSeparator, ",");
    const ExportOptions xlsx = german.options(ExportFormat::xlsx);
    EXPECT_EQ(xlsx.csvDelimiter, ",");
    EXPECT_EQ(xlsx.csvDecimalSeparator, ".");
}

TEST_F(ExportPrefsTest, ConfiguredAccountNamesAreTrimmedAndBlankOnesFallBack) {
    set("defaults.accountName.checking", "  My Bank  ");
    EXPECT_EQ(prefs().defaultAccountName(AccountKind::checking), "My Bank");
    // A format with nothing stored starts as a checking account, so it takes the name configured
    // for that type.
    EXPECT_EQ(prefs().options(ExportFormat::qif).accountName, "My Bank");
    set("defaults.accountName.checking", "   ");
    EXPECT_EQ(prefs().defaultAccountName(AccountKind::checking), "Assets:Bank:Checking");
    set("defaults.accountName.savings", "\tNest egg\n");
    EXPECT_EQ(prefs().defaultAccountName(AccountKind::savings), "Nest egg\n");  // a line break stays
    EXPECT_EQ(prefs().defaultAccountName(AccountKind::creditCard), "Liabilities:CreditCard");
}

TEST_F(ExportPrefsTest, OnlyOfferedDatePatternsApply) {
    set("defaults.datePattern", "dd.MM.yyyy");
    // The pattern is well formed but not one of those offered, so the built-in one applies.
    EXPECT_EQ(prefs().datePattern(), "yyyy-MM-dd");
    set("defaults.datePattern", "MM/dd/yyyy");
    EXPECT_EQ(prefs().datePattern(), "MM/dd/yyyy");
    EXPECT_EQ(prefs().options(ExportFormat::csv).csvDatePattern, "MM/dd/yyyy");
}

TEST_F(ExportPrefsTest, SavedOptionsComeBackWithoutCurrencyAndAccountID) {
    // Every field differs from its start value, so a field lost on the way through the file would
    // show.
    const ExportOptions saved{
        .accountName = "Assets:Joint",
        .accountKind = AccountKind::savings,
        .currency = "EUR",
        .accountID = "DE89",
        .intuitBankID = "1234",
        .counterAccount = "Expenses:Misc",
        .csvDatePattern = "dd/MM/yyyy",
        .csvDelimiter = "\t",
        .csvDecimalSeparator = ",",
        .includeBalance = false,
    };
    prefs().save(saved, ExportFormat::qif);
    reopen();
    set("defaults.datePattern", "MM/dd/yyyy");

    // The date pattern stays "dd/MM/yyyy" although the default was changed after saving: stored
    // options win over the defaults. Currency and account ID belong to one statement and must not
    // reach the next.
    ExportOptions expected = saved;
    expected.currency.reset();
    expected.accountID.reset();
    EXPECT_EQ(prefs().options(ExportFormat::qif), expected);
    // Saving for QIF leaves the other formats at their start options.
    EXPECT_EQ(prefs().options(ExportFormat::qfx).accountName, "Assets:Bank:Checking");
}

TEST_F(ExportPrefsTest, OptionsThatDoNotEncodeLeaveThePreviousOnesStored) {
    ExportOptions saved = prefs().options(ExportFormat::ledger);
    saved.counterAccount = "Expenses:Food";
    prefs().save(saved, ExportFormat::ledger);
    ExportOptions broken = saved;
    broken.accountName = "Assets:\xff";  // not UTF-8: JSON cannot hold it
    prefs().save(broken, ExportFormat::ledger);
    // The failed save changes nothing: neither the broken name nor an empty value replaces what
    // was stored.
    EXPECT_EQ(prefs().options(ExportFormat::ledger), saved);
}

TEST_F(ExportPrefsTest, UndecodableOptionsGiveStartOptionsAndStayStored) {
    // Valid JSON with most fields missing. Options are taken whole or not at all, so the name "A"
    // must not come through.
    const QByteArray damaged = R"({"accountName": "A", "accountKind": "checking"})";
    const QByteArray cases[] = {damaged, "not json", "[1, 2]", "{\"accountName\": 7}", ""};
    for (const QByteArray& stored : cases) {
        SCOPED_TRACE(stored.toStdString());
        set("export.options.csv", stored);
        // Nothing is stored for XLSX, so it yields the start options; in the US locale those are
        // the same for CSV.
        EXPECT_EQ(prefs().options(ExportFormat::csv), prefs().options(ExportFormat::xlsx));
        // Reading must not overwrite or remove a value it can't decode.
        EXPECT_EQ(store().value(QStringLiteral("export.options.csv")).toByteArray(), stored);
    }
}

TEST_F(ExportPrefsTest, DefaultNameCheckIsExact) {
    set("defaults.accountName.card", "Liabilities:Amex");
    // Both the configured name and the built-in one count as default for their type. Case and
    // spaces matter, as a name that differs at all is the user's own.
    const ExportPrefs checked = prefs();
    EXPECT_TRUE(checked.isDefaultAccountName(AccountKind::creditCard, "Liabilities:Amex"));
    EXPECT_TRUE(checked.isDefaultAccountName(AccountKind::creditCard, "Liabilities:CreditCard"));
    EXPECT_FALSE(checked.isDefaultAccountName(AccountKind::creditCard, "liabilities:creditcard"));
    EXPECT_FALSE(checked.isDefaultAccountName(AccountKind::creditCard, " Liabilities:Amex"));
    EXPECT_FALSE(checked.isDefaultAccountName(AccountKind::checking, "Liabilities:Amex"));
}
}  // namespace
}  // namespace mirovan
