/*
 * Drives the export sheet over an application model, from opening it to the files it writes.
 * Statements come as prepared results through the harness's engine, and the panels and the file
 * manager are fakes, while the writer puts real files below the test's root folder. A test adds
 * its statements, opens a sheet for one or all of them, changes options and exports; the order
 * matters, because the sheet takes its state from the model when it loads. Options are saved when
 * the sheet is cancelled, changes format or exports, so a later sheet of the same test starts from
 * them.
 */
#include "app/model/ExportSheet.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QSettings>
#include <gtest/gtest.h>

#include "app/model/ExportPrefs.h"
#include "engine/conversion/Converter.h"
#include "platform/Clock.h"
#include "platform/Enum.h"
#include "tests/app/model/ModelHarness.h"
#include "tests/fixtures/CardStatements.h"
#include "tests/support/RecordPrinters.h"
#include "workbook/ExportError.h"

namespace mirovan::testing_model {
namespace {
/// Answers every panel with `choice`; records what it was asked.
class FakePanels final : public ExportPanels {
public:
    // Without a value the panel counts as cancelled. A choice stays in force for later panels
    // until the test changes or resets it.
    std::optional<fs::path> choice;
    std::vector<std::string> asked;  // message, then the proposed name or the accept label
    fs::path startedIn;
    [[nodiscard]] std::optional<fs::path> chooseFile(std::string_view message, std::string_view name,
                                                     const fs::path& folder) override {
        // Replaced on each call, not appended to, so it describes the last panel; an empty list
        // means that no panel was opened.
        asked = {std::string(message), std::string(name)};
        startedIn = folder;
        return choice;
    }
    [[nodiscard]] std::optional<fs::path> chooseFolder(std::string_view message, std::string_view acceptLabel,
                                                       const fs::path& folder) override {
        asked = {std::string(message), std::string(acceptLabel)};
        startedIn = folder;
        return choice;
    }
};

// Keeps the files of the last request instead of opening a file manager.
class FakeRevealer final : public FileRevealer {
public:
    std::vector<fs::path> shown;
    void reveal(const std::vector<fs::path>& files) override { shown = files; }
};

std::string contents(const fs::path& path) {
    // Read as binary so that no line ending is translated. A file that can't be opened gives an
    // empty string.
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

/// A converted statement with these facts.
ConversionResult statement(StatementInfo info, ReconciliationStatus status = ReconciliationStatus::balanced(),
                           std::size_t transactions = 3, bool card = false) {
    ConversionResult result;
    result.info = std::move(info);
    result.reconciliation.status = status;
    // The sign flag is all that marks a card here; the facts themselves say nothing of one.
    result.mapping.invertSign = card;
    // The count decides more than the wording: with 0 transactions, Export All leaves the
    // statement out.
    for (std::size_t id = 0; id < transactions; ++id) {
        result.transactions.push_back(Transaction{.id = static_cast<std::int64_t>(id),
                                                  .date = LocalDate{2024, 3, 1},
                                                  .description = "Line",
                                                  .amount = dec("-1.00")});
    }
    return result;
}

// Replaces the harness's settings by a real store, so that what one sheet saves can be read by the
// next and by the test. The fakes are shared with the sheets, which lets a test change the panel's
// answer while a sheet is open.
class ExportSheetTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The user defaults in an INI file, as the application keeps them.
        settings = std::make_shared<QSettingsStore>(std::make_unique<QSettings>(
            QString::fromStdString((root() / "settings.ini").string()), QSettings::IniFormat));
        // The harness's model is dropped before its layout memory is replaced and another model is
        // built over the same folder.
        model.reset();
        memory = std::make_shared<LayoutMemory>(root() / "data" / "layouts.json");
        AppModel::Collaborators parts = collaborators();
        parts.settings = settings;
        model = std::make_unique<AppModel>(std::move(parts));
    }

    /// Adds the statements (name and result), converted, in this order.
    void addStatements(const std::vector<std::pair<std::string, std::optional<ConversionResult>>>& statements,
                       const fs::path& folder = "in") {
        std::vector<fs::path> paths;
        for (const auto& [name, result] : statements) {
            // Answers are registered before the files are added, so the engine has them when it
            // converts. A name without a result needs an entry in the engine's errors, made by the
            // test beforehand.
            if (result) engine->answers[name] = *result;
            // Written without contents of its own, a source file holds its relative path as text,
            // by which a test can tell that it was not overwritten.
            paths.push_back(write(folder / name));
        }
        addAndCollect(paths);
        runAll();
        // Guards the index that open() uses. In a helper it ends only the helper, not the test.
        ASSERT_EQ(model->files().size(), statements.size());
    }

    /// A new sheet over the model, shown: one statement (the one at `selected`) or all.
    std::unique_ptr<ExportSheet> open(bool all, std::size_t selected = 0) {
        // The index is ignored for Export All. For one statement the selection must be set first,
        // as exportSelected() works on it.
        if (all) {
            model->exportAllFiles();
        } else {
            model->setSelection(at(selected).id);
            model->exportSelected();
        }
        auto sheet = std::make_unique<ExportSheet>(
            *model,
            ExportServices{
                .panels = panels, .writer = std::make_shared<AtomicExportWriter>(), .revealer = revealer});
        // The sheet picks its format and options here; settings changed afterwards count for the
        // next sheet.
        sheet->loadInitialState();
        return sheet;
    }

    void set(const char* key, const QVariant& value) { settings->setValue(QString::fromUtf8(key), value); }
    /// Stores options of `format` with this account name and type.
    void remember(ExportFormat format, std::string_view name, std::string_view kind) {
        // Writes every field that decoding needs, because an object with one missing would be
        // dropped as a whole and the start options used.
        settings->setValue(QString::fromStdString(ExportPrefs::optionsKey(format)),
                           QString::fromStdString(R"({"accountName":")" + std::string(name) +
                                                  R"(","accountKind":")" + std::string(kind) +
                                                  R"(","intuitBankID":"3000","counterAccount":"X",)"
                                                  R"("csvDatePattern":"yyyy-MM-dd","csvDelimiter":",",)"
                                                  R"("csvDecimalSeparator":".","includeBalance":true})"));
    }
    // The raw JSON, so a test can look for a field that must not be there. It is empty if nothing
    // was stored.
    [[nodiscard]] QString stored(ExportFormat format) const {
        return settings->value(QString::fromStdString(ExportPrefs::optionsKey(format))).toString();
    }

    std::shared_ptr<QSettingsStore> settings;
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeRevealer> revealer = std::make_shared<FakeRevealer>();
};

// State and options.

TEST_F(ExportSheetTest, OpensOnTheDefaultFormatWithItsRememberedOptionsWithoutCurrency) {
    addStatements({{"March.csv", statement({})}});
    set("defaults.exportFormat", "ofx");
    set("export.options.ofx",
        R"({"accountName":"Bank:OFX","accountKind":"savings","currency":"EUR",)"
        R"("intuitBankID":"3000","counterAccount":"X","csvDatePattern":"yyyy-MM-dd",)"
        R"("csvDelimiter":",","csvDecimalSeparator":".","includeBalance":true})");
    auto sheet = open(false);
    EXPECT_EQ(sheet->format(), ExportFormat::ofx);
    EXPECT_EQ(sheet->options().accountName, "Bank:OFX");
    EXPECT_EQ(sheet->options().accountKind, AccountKind::savings);
    // The stored text holds EUR, but a currency belongs to one statement and is ignored when
    // options are read.
    EXPECT_EQ(sheet->options().currency, std::nullopt);

    // Format names are matched exactly: "CSV" is as unknown as "pdf" or an empty value, and CSV is
    // used for all three.
    for (const char* configured : {"CSV", "pdf", ""}) {
        SCOPED_TRACE(configured);
        set("defaults.exportFormat", configured);
        EXPECT_EQ(open(false)->format(), ExportFormat::csv);
    }
    set("defaults.exportFormat", "xlsx");
    set("export.options.xlsx", "{not json");
    // Undecodable options don't affect the choice of format: the sheet stays on XLSX and starts
    // with the built-in options.
    auto broken = open(false);
    EXPECT_EQ(broken->format(), ExportFormat::xlsx);
    EXPECT_EQ(broken->options().accountName, "Assets:Bank:Checking");
}

TEST_F(ExportSheetTest, ACardStatementMakesTheAccountACard) {
    // Two cards, so that Export All below has cards only and the form itself can show the card
    // account.
    addStatements({{"card.csv", statement({}, ReconciliationStatus::balanced(), 3, /*card=*/true)},
                   {"other card.csv", statement({}, ReconciliationStatus::balanced(), 3, /*card=*/true)}});
    auto sheet = open(false);
    EXPECT_EQ(sheet->options().accountKind, AccountKind::creditCard);
    EXPECT_EQ(sheet->options().accountName, "Liabilities:CreditCard");

    set("defaults.accountName.card", " Liabilities:Visa ");
    EXPECT_EQ(open(true)->options().accountName, "Liabilities:Visa");  // Export All of cards only

    // A name the user typed stays; the type still becomes a card.
    remember(ExportFormat::csv, "Assets:Mine", "checking");
    // The stored name is no default name, so it counts as the user's and only the type is
    // adjusted.
    auto typed = open(false);
    EXPECT_EQ(typed->options().accountKind, AccountKind::creditCard);
    EXPECT_EQ(typed->options().accountName, "Assets:Mine");
}

// Issue 47: opening the sheet on a card statement stored the card account as the format's options, so
// the next current account was exported as a credit card.
TEST_F(ExportSheetTest, TheCardAdjustmentIsNeverStoredAsTheUsersChoice) {
    addStatements({{"card.csv", statement({}, ReconciliationStatus::balanced(), 3, /*card=*/true)},
                   {"current.csv", statement({})}});
    auto card = open(false);
    // The form showed the card account, but cancelling stores the options as they were before that
    // adjustment.
    card->cancelExport();
    EXPECT_TRUE(stored(ExportFormat::csv).contains("Assets:Bank:Checking"));
    EXPECT_FALSE(stored(ExportFormat::csv).contains("creditCard"));

    // Switching formats saves the previous one without the adjustment and shows it for the next.
    card = open(false);
    // The old format's options are saved before the new one's are loaded, so both directions are
    // checked with one call: CSV stored as checking, OFX shown as a card.
    card->setFormat(ExportFormat::ofx);
    EXPECT_FALSE(stored(ExportFormat::csv).contains("creditCard"));
    EXPECT_EQ(card->options().accountKind, AccountKind::creditCard);
    EXPECT_EQ(card->options().accountName, "Liabilities:CreditCard");
    card->options().includeBalance = false;  // an option the user changed is stored as before
    card->cancelExport();
    EXPECT_TRUE(stored(ExportFormat::ofx).contains(R"("includeBalance":false)"));
    EXPECT_FALSE(stored(ExportFormat::ofx).contains("creditCard"));

    // Takes the model out of its export state before another statement is exported.
    model->setShowExport(false);
    // The second statement is no card and reads the CSV options stored above, so a leaked
    // adjustment would show here.
    auto current = open(false, 1);
    EXPECT_EQ(current->options().accountKind, AccountKind::checking);
    EXPECT_EQ(current->options().accountName, "Assets:Bank:Checking");
}

TEST_F(ExportSheetTest, WhatTheUserChoseOnACardStatementIsStored) {
    addStatements({{"card.csv", statement({}, ReconciliationStatus::balanced(), 3, /*card=*/true)}});
    // A name typed over the adjusted one is stored; the type the adjustment set is not.
    auto named = open(false);
    named->setAccountName("Liabilities:Amex");
    named->cancelExport();
    EXPECT_TRUE(stored(ExportFormat::csv).contains(R"("accountName":"Liabilities:Amex")"));
    // Name and type are judged separately: the typed name is kept, while the type goes back to
    // what was stored before.
    EXPECT_TRUE(stored(ExportFormat::csv).contains(R"("accountKind":"checking")"));

    // A type the user picks is stored, with the default name that followed it.
    remember(ExportFormat::csv, "Assets:Bank:Checking", "checking");
    auto picked = open(false);
    // Choosing savings first makes the type the user's own choice. Going back to credit card then
    // gives the same type as the adjustment did, yet this time it has to be stored.
    picked->setAccountKind(AccountKind::savings);
    EXPECT_EQ(picked->options().accountName, "Assets:Bank:Savings");
    picked->setAccountKind(AccountKind::creditCard);
    picked->performExport();  // the panel is cancelled: only the options are saved
    EXPECT_TRUE(stored(ExportFormat::csv).contains(R"("accountKind":"creditCard")"));
    EXPECT_TRUE(stored(ExportFormat::csv).contains(R"("accountName":"Liabilities:CreditCard")"));
}

// Issue 47: Export All took the card adjustment of its first statement for every statement.
TEST_F(ExportSheetTest, ExportAllAdjustsEachCardStatementOnItsOwn) {
    addStatements({{"current.csv", statement({.bankName = "Current"})},
                   {"card.csv", statement({.bankName = "Card"}, ReconciliationStatus::balanced(), 3, true)}});
    const fs::path folder = root() / "Exports";
    fs::create_directories(folder);
    panels->choice = folder;
    std::map<std::string, std::pair<AccountKind, std::string>> exported;
    // Records the options that reach the engine, by bank name, as those decide what is written and
    // may differ from the form.
    engine->exporter =
        [&](const ConversionResult& result, ExportFormat, const ExportOptions& options, double) {
            exported[*result.info.bankName] = {options.accountKind, options.accountName};
            return bytes("ofx");
        };
    auto sheet = open(true);
    EXPECT_EQ(sheet->options().accountKind, AccountKind::checking);  // the form shows the user's options
    EXPECT_EQ(sheet->cardNote(),                                     // and names the card statement
              "\u2068card.csv\u2069 is a card statement, so it will be exported as the credit card account "
              "\u201c\u2068Liabilities:CreditCard\u2069\u201d.");
    // One run must hand over two sets of options: the form's for the current account and the
    // adjusted ones for the card.
    sheet->performExport();
    EXPECT_EQ(exported["Current"], std::pair(AccountKind::checking, std::string("Assets:Bank:Checking")));
    EXPECT_EQ(exported["Card"], std::pair(AccountKind::creditCard, std::string("Liabilities:CreditCard")));

    // A type the user picks holds for every statement.
    auto chosen = open(true);
    chosen->setAccountKind(AccountKind::savings);
    // With a type chosen by the user, no statement is adjusted any more, so there is nothing to
    // announce.
    EXPECT_EQ(chosen->cardNote(), std::nullopt);
    chosen->performExport();
    EXPECT_EQ(exported["Current"], std::pair(AccountKind::savings, std::string("Assets:Bank:Savings")));
    EXPECT_EQ(exported["Card"], std::pair(AccountKind::savings, std::string("Assets:Bank:Savings")));
}

/// The statement as the engine reads it.
ConversionResult converted(const fixtures::KnownStatement& statement) {
    // Goes through the real converter, because these tests depend on how it tells a card from a
    // current account.
    return Converter().convert(fixtures::statementPDF(statement.layout), statement.fileName);
}

/// What a file says of its account's kind: "card" or "bank" where the format writes it, else "".
std::string writtenKind(std::string_view bytes) {
    // OFX variants name the account's kind in a tag, QIF in its type line, and journals only
    // through the account name. The last check therefore works just for the default names.
    const bool card = bytes.find("<CCACCTFROM>") != std::string_view::npos ||
                      bytes.find("!Type:CCard") != std::string_view::npos ||
                      bytes.find("Liabilities:CreditCard") != std::string_view::npos;
    const bool bank = bytes.find("<BANKACCTFROM>") != std::string_view::npos ||
                      bytes.find("!Type:Bank") != std::string_view::npos ||
                      bytes.find("Assets:Bank:Checking") != std::string_view::npos;
    // Equal flags mean that either both kinds were found or none. "both" matches no expected
    // value, so a file that contradicts itself fails.
    if (card == bank) return card ? "both" : "";
    return card ? "card" : "bank";
}

// Issue 78: a current account whose signs the swap rule turned was filed as a credit card: its single
// sheet showed Credit card and its OFX a card's statement; in Export All, whose sheet showed Checking,
// its journals still opened the card's account. A swap of signs alone makes no card, and what the
// sheet shows is what each file uses: a card statement among others is named as exported as a card.
TEST_F(ExportSheetTest, ExportsACurrentAccountWhoseSignsWereSwappedAsOneInEveryFormat) {
    const ConversionResult current = converted(fixtures::swappedCurrentAccount());
    const ConversionResult card = converted(fixtures::germanCompanyCard());
    // Both statements have their signs turned, so the flag alone can't separate them; without this
    // the test would prove nothing.
    ASSERT_TRUE(current.mapping.invertSign && card.mapping.invertSign);
    addStatements({{"current.pdf", current}, {"card.pdf", card}});
    std::map<std::pair<bool, ExportFormat>, std::pair<AccountKind, std::string>>
        exported;  // by "is the card"
    // Lets the real converter write the file and notes both the type it was given and the kind its
    // bytes show, so a format that ignores the option is found out. The facts of the statement
    // tell which of the two it is.
    engine->exporter =
        [&](const ConversionResult& result, ExportFormat format, const ExportOptions& options, double at) {
            const std::vector<std::uint8_t> bytes = Converter().export_(result, format, options, at);
            exported[{result.info == card.info, format}] = {
                options.accountKind,
                writtenKind(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))};
            return bytes;
        };
    const auto expectKinds = [&](bool isCard, AccountKind kind, std::string_view written) {
        for (const ExportFormat format : platform::allCases<ExportFormat>) {
            SCOPED_TRACE(std::string(rawValue(format)) +
                         (isCard ? " of the card" : " of the current account"));
            const auto found = exported.find({isCard, format});
            // Ends this check before a missing entry is read; a format that was not exported fails
            // here.
            ASSERT_NE(found, exported.end());
            EXPECT_EQ(found->second.first, kind);
            const bool writesKind = format == ExportFormat::ofx || format == ExportFormat::ofx1 ||
                                    format == ExportFormat::qfx || format == ExportFormat::qbo ||
                                    format == ExportFormat::qif || format == ExportFormat::beancount ||
                                    format == ExportFormat::ledger;
            // The remaining formats have no place for the kind of account, so nothing may be found
            // in them.
            EXPECT_EQ(found->second.second, writesKind ? written : "");
        }
    };

    // Each on its own: the sheet shows what it is, and every format writes it so.
    for (const auto& [selected, isCard] : {std::pair<std::size_t, bool>{0, false}, {1, true}}) {
        auto sheet = open(false, selected);
        for (const ExportFormat format : platform::allCases<ExportFormat>) {
            sheet->setFormat(format);
            EXPECT_EQ(sheet->options().accountKind, isCard ? AccountKind::creditCard : AccountKind::checking);
            // The kinds are read from the recorded map and not from the disk, so it does no harm
            // if a format replaces another's file.
            panels->choice = root() / ("single." + std::string(fileExtension(format)));
            sheet->performExport();
        }
        sheet->cancelExport();
        model->setShowExport(false);
    }
    expectKinds(false, AccountKind::checking, "bank");
    expectKinds(true, AccountKind::creditCard, "card");

    // Export All of both: the form shows the current account's Checking and names the card.
    exported.clear();
    // The map has just been emptied, so the results of the single runs can't satisfy the checks on
    // Export All.
    const fs::path folder = root() / "All";
    fs::create_directories(folder);
    panels->choice = folder;
    auto all = open(true);
    EXPECT_EQ(all->cardNote(),
              "\u2068card.pdf\u2069 is a card statement, so it will be exported as the credit card account "
              "\u201c\u2068Liabilities:CreditCard\u2069\u201d.");
    for (const ExportFormat format : platform::allCases<ExportFormat>) {
        all->setFormat(format);
        // The form keeps the user's type in every format even though one of the two statements
        // goes out as a card.
        EXPECT_EQ(all->options().accountKind, AccountKind::checking);
        all->performExport();
    }
    expectKinds(false, AccountKind::checking, "bank");
    expectKinds(true, AccountKind::creditCard, "card");
}

TEST_F(ExportSheetTest, AskForAConfirmationOnlyWhenUnbalanced) {
    // The status asks for the confirmation, not the amount: a difference of 0 still counts as
    // unbalanced, while a statement that could not be checked does not.
    addStatements({{"zero.csv", statement({}, ReconciliationStatus::unbalanced(dec("0")))},
                   {"unchecked.csv", statement({}, ReconciliationStatus::notCheckable())},
                   {"fine.csv", statement({.currency = "EUR"})}});
    auto sheet = open(true);
    ASSERT_EQ(sheet->filesNeedingConfirmation().size(), 1U);
    EXPECT_EQ(sheet->filesNeedingConfirmation()[0].url.filename(), "zero.csv");
    // The first statement has no currency, which gives USD, even though the last one names EUR.
    EXPECT_EQ(sheet->statementCurrency(), "USD");
    sheet->confirmOrExport();
    EXPECT_TRUE(sheet->confirmUnbalanced());
    EXPECT_TRUE(panels->asked.empty());  // the alert first, no panel yet
}

TEST_F(ExportSheetTest, OneSelectedStatementWithoutResultIsListedAsItIs) {
    // Registered before the file is added, so that its conversion fails and it stays without a
    // result.
    engine->errors.emplace("broken.csv", MirovanError::emptyDocument());
    addStatements({{"broken.csv", std::nullopt}});
    set("defaults.accountName.card", "Liabilities:Visa");
    auto sheet = open(false);
    ASSERT_EQ(sheet->filesToExport().size(), 1U);
    EXPECT_TRUE(sheet->filesNeedingConfirmation().empty());
    EXPECT_EQ(sheet->statementCurrency(), "USD");
    // Without a result nothing speaks for a card, so the configured card name is not used.
    EXPECT_EQ(sheet->options().accountKind, AccountKind::checking);
    EXPECT_TRUE(sheet->canConfirm());
    EXPECT_EQ(sheet->hint(), std::nullopt);
    sheet->confirmOrExport();  // nothing to export: no panel
    EXPECT_TRUE(panels->asked.empty());
}

TEST_F(ExportSheetTest, CurrencyIsStoredUpperCasedAndNeverRemembered) {
    addStatements({{"March.csv", statement({.currency = "CHF"})}});
    auto sheet = open(false);
    EXPECT_EQ(sheet->statementCurrency(), "CHF");
    // Only the case is changed; the leading space stays, so the field doesn't alter what is being
    // typed in any other way.
    sheet->setCurrencyText(" eur");
    EXPECT_EQ(sheet->options().currency, " EUR");
    EXPECT_EQ(sheet->currencyText(), " EUR");
    sheet->setAccountID("1234");
    // The account ID is kept by the sheet and joins the options only in effectiveOptions(), which
    // is how it stays out of the saved ones.
    EXPECT_EQ(sheet->effectiveOptions().accountID, "1234");
    sheet->cancelExport();
    EXPECT_FALSE(stored(ExportFormat::csv).contains("currency"));
    EXPECT_FALSE(stored(ExportFormat::csv).contains("accountID"));
    EXPECT_TRUE(stored(ExportFormat::csv).contains("Assets:Bank:Checking"));
    EXPECT_EQ(open(false)->currencyText(), "");
    // An emptied field means no currency of the user's own, not a currency with an empty name.
    sheet->setCurrencyText("");
    EXPECT_EQ(sheet->options().currency, std::nullopt);
}

// Issue 47: without a currency on the statement the field said "USD (from the statement)".
TEST_F(ExportSheetTest, TheCurrencyPlaceholderNamesTheCurrencyTheExportTakes) {
    const std::optional<std::string> none;
    const std::tuple<std::vector<std::optional<std::string>>, bool, std::string> cases[] = {
        {{"EUR"}, false, "EUR (from the statement)"},
        {{none}, false, "USD (no currency on the statement)"},
        {{"EUR", "EUR"}, true, "EUR (from the statement)"},
        {{none, none}, true, "USD (no currency on the statement)"},
        {{"EUR", none}, true, "Each statement's own (USD where none is given)"},
        {{"EUR", "GBP"}, true, "Each statement's own (USD where none is given)"},
    };
    for (const auto& [currencies, all, expected] : cases) {
        SCOPED_TRACE(expected);
        // Removes the previous row's statements, so that Export All sees this row's only and index
        // 0 is its first.
        model->clearAll();
        runAll();
        std::vector<std::pair<std::string, std::optional<ConversionResult>>> statements;
        for (const auto& currency : currencies) {
            statements.emplace_back(std::to_string(statements.size()) + ".csv",
                                    statement({.currency = currency}));
        }
        addStatements(statements, expected);
        // A single currency is named only if all statements agree. One statement without a
        // currency is enough for the mixed wording, as it goes out in USD beside the others.
        EXPECT_EQ(open(all)->currencyPlaceholder(), expected);
    }
}

TEST_F(ExportSheetTest, EachFormatKeepsItsOwnOptionsAndTheAccountIDStaysWithTheSheet) {
    addStatements({{"March.csv", statement({})}});
    auto sheet = open(false);
    // Changed in place through the reference; it is saved when setFormat() leaves CSV.
    sheet->options().csvDelimiter = ";";
    sheet->setFormat(ExportFormat::ofx);
    EXPECT_EQ(sheet->options().csvDelimiter, ",");
    sheet->setAccountID("9876");
    EXPECT_TRUE(sheet->offersAccountID());
    // The way through another format reloads the options, but the account ID belongs to the sheet
    // and survives it.
    sheet->setFormat(ExportFormat::qif);
    sheet->setFormat(ExportFormat::ofx);
    EXPECT_EQ(sheet->accountID(), "9876");
    sheet->setFormat(ExportFormat::csv);
    EXPECT_EQ(sheet->options().csvDelimiter, ";");
    sheet->options().csvDelimiter = "\t";
    // Leaving CSV saves the tab; cancelling afterwards saves only XLSX, so the value seen below
    // comes from the switch.
    sheet->setFormat(ExportFormat::xlsx);
    sheet->cancelExport();

    auto again = open(false);
    // The account ID ends with its sheet, whereas the delimiter was stored.
    EXPECT_EQ(again->accountID(), "");
    EXPECT_EQ(again->options().csvDelimiter, "\t");
}

TEST_F(ExportSheetTest, TheAccountNameFollowsTheTypeOnlyWhileItIsADefaultName) {
    addStatements({{"March.csv", statement({})}});
    set("defaults.accountName.savings", "Assets:Bank:MySavings");
    auto sheet = open(false);
    // Each step leaves a default name behind, built in or configured, so the next change of type
    // may replace it again.
    sheet->setAccountKind(AccountKind::creditCard);
    EXPECT_EQ(sheet->options().accountName, "Liabilities:CreditCard");
    sheet->setAccountKind(AccountKind::savings);
    EXPECT_EQ(sheet->options().accountName, "Assets:Bank:MySavings");
    sheet->setAccountKind(AccountKind::checking);
    EXPECT_EQ(sheet->options().accountName, "Assets:Bank:Checking");
    sheet->options().accountName = "Assets:Bank:Checking ";  // one character off: the user's own
    sheet->setAccountKind(AccountKind::savings);
    EXPECT_EQ(sheet->options().accountName, "Assets:Bank:Checking ");
}

// What the sheet shows.

TEST_F(ExportSheetTest, WordsTheBannerTitleButtonAndAlert) {
    // One statement is off by an amount, one only breaks its running balance with a difference of
    // 0, and one is fine. The banner counts the first two, and the alert words them differently.
    addStatements(
        {{"March.pdf", statement({.currency = "EUR"}, ReconciliationStatus::unbalanced(dec("-1234.5")))},
         {"April.pdf", statement({}, ReconciliationStatus::unbalanced(dec("0")))},
         {"May.pdf", statement({})}});
    auto all = open(true);
    EXPECT_EQ(all->title(), "Export All (3 files)");
    // The confirmation is announced here but not asked for yet; that happens in confirmOrExport().
    EXPECT_EQ(all->banner(),
              "2 of these statements don't add up. You can still export them after a confirmation.");
    EXPECT_EQ(all->confirmTitle(), "Export Anyway\u2026");
    EXPECT_EQ(all->hint(), std::nullopt);
    // File names stand between the isolate characters U+2068 and U+2069, which keep a
    // right-to-left name from reordering the sentence around it.
    EXPECT_EQ(all->unbalancedMessage(),
              "\u2068March.pdf\u2069: off by -1,234.50 EUR\n"
              "\u2068April.pdf\u2069: a running balance doesn't follow\n\n"
              "The exported file will contain the same difference. Export it only if you know why.");
    model->setShowExport(false);

    auto one = open(false);
    EXPECT_EQ(one->title(), "Export");
    EXPECT_EQ(one->banner(), "This statement doesn't add up. You can still export it after a confirmation.");
    // The proposed name comes from the source file, as the statement has no bank name, and its
    // extension follows the chosen format.
    EXPECT_EQ(one->hint(), "Saves as \u2068March.csv\u2069");
    one->setFormat(ExportFormat::qbo);
    EXPECT_EQ(one->hint(), "Saves as \u2068March.qbo\u2069");
}

// Issue 78: Export All of many statements said "This statement doesn't add up." without saying which.
TEST_F(ExportSheetTest, ExportAllNamesTheOneStatementThatDoesntAddUp) {
    addStatements({{"March.pdf", statement({})},
                   {"April.pdf", statement({}, ReconciliationStatus::unbalanced(dec("12.00")))},
                   {"May.pdf", statement({})}});
    // With one unbalanced statement among three the banner has to name it. On the sheet of a
    // single statement, below, "This statement" is clear enough.
    EXPECT_EQ(open(true)->banner(),
              "\u2068April.pdf\u2069 doesn't add up. You can still export it after a confirmation.");
    model->setShowExport(false);
    EXPECT_EQ(open(false, 1)->banner(),
              "This statement doesn't add up. You can still export it after a confirmation.");
}

TEST_F(ExportSheetTest, WordsTheButtonWithoutUnbalancedStatements) {
    addStatements({{"May.pdf", statement({.currency = "EUR"})}});
    auto all = open(true);
    EXPECT_EQ(all->title(), "Export All (1 files)");
    EXPECT_EQ(all->banner(), std::nullopt);
    // With nothing to confirm, the button names the next step, which for Export All is the choice
    // of a folder.
    EXPECT_EQ(all->confirmTitle(), "Choose Folder\u2026");
    EXPECT_FALSE(all->offersAccountID());
    model->setShowExport(false);
    model->setSelection(at(0).id);
    model->exportSelected();
    model->setSelection(std::nullopt);
    // Built by hand, because open() would select a statement. The selection is cleared between the
    // request and the loading, so the sheet finds nothing to export.
    ExportSheet none(
        *model,
        ExportServices{
            .panels = panels, .writer = std::make_shared<AtomicExportWriter>(), .revealer = revealer});
    none.loadInitialState();
    EXPECT_EQ(none.title(), "Export");
    EXPECT_EQ(none.confirmTitle(), "Export\u2026");
    // With no statement there is neither a file to write nor a name to propose, so the button must
    // be disabled.
    EXPECT_FALSE(none.canConfirm());
    EXPECT_EQ(none.hint(), std::nullopt);
}

// The runs.

TEST_F(ExportSheetTest, ExportsOneStatementToTheChosenFile) {
    addStatements({{"March.csv", statement({}, ReconciliationStatus::balanced(), 1)},
                   {"April.csv", statement({}, ReconciliationStatus::balanced(), 0)}});
    // One entry per call of the exporter, which shows both the time it was given and how often it
    // ran.
    std::vector<double> times;
    engine->exporter =
        [&](const ConversionResult& result, ExportFormat format, const ExportOptions& options, double at) {
            times.push_back(at);
            EXPECT_EQ(format, ExportFormat::qbo);
            EXPECT_EQ(options.accountID, std::nullopt);  // only spaces were typed
            return bytes("QBO of " + std::to_string(result.transactions.size()));
        };
    // Stops the clock for the rest of the test, so the time handed to the exporter can be compared
    // exactly.
    const platform::FixedClock clock(7.5e8);
    const platform::ScopedClock scoped(clock);
    auto sheet = open(false);
    sheet->setFormat(ExportFormat::qbo);
    sheet->setAccountID(" \t ");

    // First a cancelled panel: it must be asked with the right words, yet leave neither a result
    // nor an error.
    panels->choice.reset();
    sheet->confirmOrExport();
    EXPECT_EQ(panels->asked,
              (std::vector<std::string>{"Choose where to save the QuickBooks (.qbo) file", "March.qbo"}));
    EXPECT_EQ(sheet->done(), std::nullopt);
    EXPECT_EQ(sheet->message(), std::nullopt);

    // The target ends in ".csv" although QBO is written: the path chosen in the panel is used as
    // it is.
    const fs::path target = root() / "out" / "March.csv";
    fs::create_directories(target.parent_path());
    panels->choice = target;
    sheet->confirmOrExport();
    EXPECT_EQ(contents(target), "QBO of 1");
    EXPECT_EQ(sheet->done(), (ExportDone{{target}, "Saved 1 transaction to \u2068March.csv\u2069."}));
    // A single entry after two attempts: the cancelled one did not reach the exporter.
    EXPECT_EQ(times, std::vector<double>{7.5e8});
    sheet->showInFileManager();
    EXPECT_EQ(revealer->shown, std::vector<fs::path>{target});

    // Without an exporter the engine falls back to its own answer, a text with the number of
    // transactions.
    engine->exporter = {};
    model->setShowExport(false);
    // April has no transactions. Exported on its own it is still written, and the message names
    // the chosen file, which is still March.csv, not the statement.
    auto empty = open(false, 1);
    empty->performExport();
    EXPECT_EQ(empty->done()->message, "Saved 0 transactions to \u2068March.csv\u2069.");
}

TEST_F(ExportSheetTest, AFailedSingleExportShowsItsTextAndKeepsTheOldFile) {
    addStatements({{"March.csv", statement({})}});
    const fs::path target = write("out/March.csv", "old bytes");
    panels->choice = target;
    auto sheet = open(false);
    // Fails before there are any bytes, so the existing file must not have been touched.
    engine->exporter = [](auto&&...) -> std::vector<std::uint8_t> {
        throw MirovanError::exportFailed("boom");
    };
    sheet->performExport();
    EXPECT_EQ(sheet->message(),
              "Mirovan couldn't save the file: boom. Check that the folder can be written to and try again.");
    EXPECT_EQ(sheet->done(), std::nullopt);
    EXPECT_EQ(contents(target), "old bytes");

    // A write that fails says why in the system's words, without the path (issue 47), and leaves no
    // temporary file behind.
    engine->exporter = {};
    const fs::path folder = root() / "out" / "taken";
    fs::create_directories(folder);
    // A folder in the place of the file, and a parent folder that doesn't exist. Both reasons must
    // come through without the path.
    const std::pair<fs::path, std::string> writes[] = {
        {folder, "Is a directory"},
        {root() / "gone" / "March.csv", "No such file or directory"},
    };
    for (const auto& [destination, reason] : writes) {
        SCOPED_TRACE(destination);
        panels->choice = destination;
        sheet->performExport();
        EXPECT_EQ(sheet->message(),
                  "Mirovan couldn't save the file: " + reason +
                      ". Check that the folder can be written to and try again.");
    }
    // The two entries are March.csv and the folder "taken"; a temporary file left by the failed
    // write would be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "out"), fs::directory_iterator()), 2);
    // The next export clears the message.
    panels->choice = target;
    sheet->performExport();
    EXPECT_EQ(sheet->message(), std::nullopt);
    EXPECT_EQ(contents(target), "3 transactions");
}

TEST_F(ExportSheetTest, ExportAllNumbersRepeatedNamesAndReportsTheFolder) {
    // All three statements share these facts and so get the same proposed name, which forces the
    // numbering.
    const StatementInfo info{
        .bankName = "Bank", .accountNumber = "1234", .periodEnd = LocalDate{2024, 3, 31}};
    addStatements({{"A.pdf", statement(info)}, {"B.pdf", statement(info)}, {"C.pdf", statement(info)}});
    const fs::path folder = root() / "Exports";
    fs::create_directories(folder);
    // A file already in the folder doesn't count as taken. The first export replaces it and keeps
    // the plain name; only names given in this run, and those of the statements' own files, lead
    // to a number.
    write("Exports/Bank-1234-2024-03.csv", "someone else's file");
    panels->choice = folder;
    std::vector<std::optional<std::string>> ids;
    engine->exporter = [&](const ConversionResult&, ExportFormat, const ExportOptions& options, double) {
        ids.push_back(options.accountID);
        return bytes("csv");
    };
    auto sheet = open(true);
    sheet->setAccountID("1234");
    sheet->confirmOrExport();
    EXPECT_EQ(panels->asked,
              (std::vector<std::string>{"Choose a folder for the exported files", "Export Here"}));
    const std::vector<fs::path> expected{folder / "Bank-1234-2024-03.csv",
                                         folder / "Bank-1234-2024-03 2.csv",
                                         folder / "Bank-1234-2024-03 3.csv"};
    ASSERT_TRUE(sheet->done().has_value());
    EXPECT_EQ(sheet->done()->urls, expected);
    EXPECT_EQ(sheet->done()->message, "Saved 3 files to the folder \u201c\u2068Exports\u2069\u201d.");
    for (const fs::path& file : expected) EXPECT_EQ(contents(file), "csv");
    // Three absent values: one account ID can't fit several statements, so Export All leaves out
    // the one typed into the sheet.
    EXPECT_EQ(ids, std::vector<std::optional<std::string>>(3));
}

TEST_F(ExportSheetTest, ExportAllGoesOnPastFailuresAndListsThem) {
    addStatements({{"A.pdf", statement({.bankName = "A"})},
                   {"B.pdf", statement({.bankName = "B"})},
                   {"C.pdf", statement({.bankName = "C"})}});
    const fs::path folder = root() / "Exports";
    fs::create_directories(folder);
    panels->choice = folder;
    // Fails for the second of three statements, to show that the one after it is still written.
    engine->exporter = [](const ConversionResult& result, ExportFormat, const ExportOptions&, double) {
        if (result.info.bankName == "B") throw MirovanError::exportFailed("boom");
        return bytes("ok");
    };
    auto sheet = open(true);
    sheet->performExport();
    ASSERT_TRUE(sheet->done().has_value());
    EXPECT_EQ(sheet->done()->message,
              "Saved 2 of 3 files.\n\u2068B.pdf\u2069: Mirovan couldn't save the file: boom. Check that the "
              "folder can be written to and try again.");
    // Only written files are listed, so the file manager isn't asked to show one that doesn't
    // exist.
    EXPECT_EQ(sheet->done()->urls, (std::vector<fs::path>{folder / "A.csv", folder / "C.csv"}));
    EXPECT_FALSE(fs::exists(folder / "B.csv"));
    sheet->showInFileManager();
    EXPECT_EQ(revealer->shown, sheet->done()->urls);

    // Now every statement fails, with two types of exception: the engine's own and the workbook
    // writer's. Both must be caught for each statement and give their own text.
    engine->exporter = [](const ConversionResult& result,
                          ExportFormat,
                          const ExportOptions&,
                          double) -> std::vector<std::uint8_t> {
        if (result.info.bankName == "A") throw MirovanError::exportFailed("boom");
        throw workbook::ExportError(workbook::ExportError::Case::fileNotWritten, "sheet1.xml");
    };
    auto failing = open(true);
    failing->performExport();
    // If nothing was saved there is no result, even a partial one; the failures become the sheet's
    // message, in the order of the statements.
    EXPECT_EQ(failing->done(), std::nullopt);
    EXPECT_EQ(failing->message(),
              "\u2068A.pdf\u2069: Mirovan couldn't save the file: boom. Check that the folder can be written "
              "to and try again.\n\u2068B.pdf\u2069: The file was not written: sheet1.xml\n"
              "\u2068C.pdf\u2069: The file was not written: sheet1.xml");
}

// Issue 58: Export All wrote a file holding no transactions for each statement that gave none,
// listed only the unbalanced ones before and counted the empty files in "Saved 23 files".
TEST_F(ExportSheetTest, ExportAllLeavesOutStatementsWithoutTransactionsAndNamesThem) {
    // "Gap" is both unbalanced and empty. Being empty decides: it is not counted in the banner and
    // needs no confirmation, which leaves April as the one that does.
    addStatements(
        {{"March.pdf", statement({.bankName = "March"})},
         {"Blank.pdf", statement({.bankName = "Blank"}, ReconciliationStatus::balanced(), 0)},
         {"April.pdf", statement({.bankName = "April"}, ReconciliationStatus::unbalanced(dec("5")))},
         {"Gap.pdf", statement({.bankName = "Gap"}, ReconciliationStatus::unbalanced(dec("9")), 0)}});
    const fs::path folder = root() / "Exports";
    fs::create_directories(folder);
    panels->choice = folder;
    auto sheet = open(true);
    EXPECT_EQ(sheet->title(), "Export All (2 files)");
    EXPECT_EQ(sheet->banner(),
              "\u2068April.pdf\u2069 doesn't add up. You can still export it after a confirmation.");
    const std::string named =
        "2 statements have no transactions, so they won't be exported (\u2068Blank.pdf\u2069, "
        "\u2068Gap.pdf\u2069).";
    EXPECT_EQ(sheet->leftOutNote(), named);
    // Without a currency on the statement the amount stands alone. The note on the left-out
    // statements is repeated here, since the alert is the last thing seen before the export.
    EXPECT_EQ(sheet->unbalancedMessage(),
              "\u2068April.pdf\u2069: off by 5.00\n\n"
              "The exported file will contain the same difference. Export it only if you know why.\n\n" +
                  named);
    sheet->confirmOrExport();
    // confirmOrExport() only raised the alert; performExport() is the step that goes on past it
    // and writes.
    ASSERT_TRUE(sheet->confirmUnbalanced());
    sheet->performExport();
    ASSERT_TRUE(sheet->done().has_value());
    EXPECT_EQ(sheet->done()->urls, (std::vector<fs::path>{folder / "March.csv", folder / "April.csv"}));
    EXPECT_EQ(sheet->done()->message, "Saved 2 files to the folder \u201c\u2068Exports\u2069\u201d.");
    // Counts the files on the disk, so an empty file that was written but not reported would be
    // found too.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // Exporting that one statement on its own still writes it, as the user asked for it by name.
    model->setShowExport(false);
    auto one = open(false, 1);
    EXPECT_EQ(one->leftOutNote(), std::nullopt);
    panels->choice = folder / "Blank.csv";
    one->performExport();
    EXPECT_EQ(contents(folder / "Blank.csv"), "0 transactions");
}

TEST_F(ExportSheetTest, ExportAllOfStatementsWithoutTransactionsHasNothingToConfirm) {
    addStatements({{"Blank.pdf", statement({}, ReconciliationStatus::balanced(), 0)},
                   {"Gap.pdf", statement({}, ReconciliationStatus::unbalanced(dec("9")), 0)}});
    auto sheet = open(true);
    // The count covers what will be written, not what was added, and with 0 there is nothing to
    // confirm. The unbalanced statement raises no banner either, because it is left out.
    EXPECT_EQ(sheet->title(), "Export All (0 files)");
    EXPECT_EQ(sheet->banner(), std::nullopt);
    EXPECT_FALSE(sheet->canConfirm());
    EXPECT_EQ(sheet->leftOutNote(),
              "2 statements have no transactions, so they won't be exported (\u2068Blank.pdf\u2069, "
              "\u2068Gap.pdf\u2069).");
}

// Issue 47: the panels opened in the folder the program was started from.
TEST_F(ExportSheetTest, ThePanelsStartInTheLastExportFolderElseTheStatementsOwn) {
    // Both files lie in "Statements", the folder the panels should start in as long as no export
    // has succeeded.
    addStatements({{"March.csv", statement({})}, {"April.csv", statement({})}}, "Statements");
    auto sheet = open(false);
    sheet->performExport();  // cancelled
    EXPECT_EQ(panels->startedIn, root() / "Statements");
    open(true)->performExport();
    EXPECT_EQ(panels->startedIn, root() / "Statements");

    const fs::path out = root() / "Out";
    fs::create_directories(out);
    panels->choice = out / "March.csv";
    // A successful export to a single file makes that file's folder the start for both kinds of
    // panel.
    open(false)->performExport();
    panels->choice.reset();
    open(true)->performExport();
    EXPECT_EQ(panels->startedIn, out);

    // A failed write is no place to come back to.
    panels->choice = root() / "gone" / "March.csv";
    // The folder "gone" doesn't exist, so the write fails and the remembered folder has to stay
    // "Out".
    open(false)->performExport();
    panels->choice.reset();
    open(false)->performExport();
    EXPECT_EQ(panels->startedIn, out);

    const fs::path exports = root() / "Exports";
    fs::create_directories(exports);
    panels->choice = exports;
    // For Export All the chosen folder itself is remembered, not its parent as with a chosen file.
    open(true)->performExport();
    panels->choice.reset();
    open(false)->performExport();
    EXPECT_EQ(panels->startedIn, exports);
}

// Issue 26: Export All wrote "March.csv" over the statement the user had added from that folder.
TEST_F(ExportSheetTest, ExportAllNeverWritesOverAStatementsOwnFile) {
    // Without a bank name the proposals are "March" and "April", and with CSV as the format they
    // match the statements' own files in that folder exactly.
    addStatements({{"March.csv", statement({})}, {"April.csv", statement({})}}, "S");
    const fs::path folder = root() / "S";
    panels->choice = folder;
    engine->exporter = [](auto&&...) { return bytes("exported"); };
    auto sheet = open(true);
    sheet->performExport();
    // The sources still hold the path they were written with, so they were not replaced.
    EXPECT_EQ(contents(folder / "March.csv"), "S/March.csv");
    EXPECT_EQ(contents(folder / "April.csv"), "S/April.csv");
    ASSERT_TRUE(sheet->done().has_value());
    EXPECT_EQ(sheet->done()->urls, (std::vector<fs::path>{folder / "March 2.csv", folder / "April 2.csv"}));
    EXPECT_EQ(contents(folder / "March 2.csv"), "exported");

    // Other files of that name are still replaced, as before.
    sheet->performExport();
    // A second run gives the same names. "March 2.csv" is an earlier export and no statement's own
    // file, so it is replaced instead of pushing the number to 3.
    EXPECT_EQ(sheet->done()->urls, (std::vector<fs::path>{folder / "March 2.csv", folder / "April 2.csv"}));
}
}  // namespace
}  // namespace mirovan::testing_model
