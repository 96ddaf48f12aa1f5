/*
 * Builds bank statements as PDF, PNG and CSV bytes from one list of known rows, runs them through
 * the converter and compares the result with that same list. Each generator adds up the running
 * balance from the rows, and the closing figure is computed from them too, so the printed numbers
 * agree unless a test alters them. The parameterised cases pair a generator with a file name and
 * share one checker. The remaining tests print a wrong closing balance, or keep a layout file in a
 * temporary folder to see what one conversion leaves behind for the next.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/conversion/Converter.h"
#include "engine/conversion/LayoutMemory.h"
#include "platform/Files.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/StatementPDF.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

// Whole statements, generated here with known contents, run through the converter as a user's
// file would be: every reading must give back exactly what was printed and add up.
namespace mirovan {
namespace {
namespace fs = std::filesystem;
using fixtures::Bytes;

// Amounts are whole cents, so the sums below are exact and can be compared for equality.
struct Known {
    LocalDate date;
    std::string description;
    long cents = 0;  // positive for money in
};

struct Statement {
    long opening = 0;
    std::vector<Known> rows;
    // Derived on demand rather than stored, so a test that changes the opening balance or the rows
    // cannot leave a stale closing figure.
    [[nodiscard]] long closing() const {
        long balance = opening;
        for (const Known& row : rows) balance += row.cents;
        return balance;
    }
};

// The rows sum to 117731 cents, which takes the opening 1,000.00 to a closing 2,177.31. Each
// description contains a space, which frenchPDF needs in order to split it.
Statement marchStatement() {
    return {.opening = 100000,
            .rows = {{{2024, 3, 2}, "Salary March", 250000},
                     {{2024, 3, 5}, "Grocery Store", -4520},
                     {{2024, 3, 9}, "Rent Apartment", -120000},
                     {{2024, 3, 15}, "Refund Online Shop", 1250},
                     {{2024, 3, 20}, "Electricity Bill", -8999}}};
}

// Cents written with the given separators and no sign.
std::string digits(long cents, const std::string& thousands, const std::string& decimal) {
    // Whole units and cents are split from the absolute value, so the sign is lost here and the
    // callers below put it back in front.
    const long whole = std::abs(cents) / 100;
    const long fraction = std::abs(cents) % 100;
    std::string units = std::to_string(whole);
    std::string grouped;
    for (std::size_t index = 0; index < units.size(); ++index) {
        // A separator goes in wherever a multiple of three digits is left. For "2177", index 1
        // leaves three digits, giving "2,177"; the test on index keeps "250" from starting with a
        // separator.
        if (index > 0 && (units.size() - index) % 3 == 0) grouped += thousands;
        grouped += units[index];
    }
    // Fractions under ten need the padding zero: 100005 cents would otherwise end in ".5" and read
    // as fifty cents.
    return grouped + decimal + (fraction < 10 ? "0" : "") + std::to_string(fraction);
}

// The three styles differ only in their separators: 217731 cents becomes "2,177.31", "2.177,31" or
// "2 177,31".
std::string english(long cents) { return (cents < 0 ? "-" : "") + digits(cents, ",", "."); }
std::string german(long cents) { return (cents < 0 ? "-" : "") + digits(cents, ".", ","); }
std::string french(long cents) { return (cents < 0 ? "-" : "") + digits(cents, " ", ","); }

std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }
std::string dayMonthYear(const LocalDate& date, const std::string& separator) {
    return twoDigits(date.day) + separator + twoDigits(date.month) + separator + std::to_string(date.year);
}

// Copies the characters byte for byte, so the text keeps whatever encoding the string already has.
Bytes textBytes(const std::string& text) { return {text.begin(), text.end()}; }

// Date | Description | Amount | Balance, amounts signed.
Bytes englishPDF(const Statement& statement) {
    fixtures::StatementLayout layout;
    layout.title = {"Northbank Current Account",
                    "Account number 12345678",
                    "Opening balance " + english(statement.opening)};
    layout.columns = {
        {"Date", 40, false}, {"Description", 110, false}, {"Amount", 420, true}, {"Balance", 540, true}};
    // The balance is carried from row to row and printed after the row's amount is added, so the
    // first row shows 3,500.00 and the last one equals the closing balance.
    long balance = statement.opening;
    for (const Known& row : statement.rows) {
        balance += row.cents;
        layout.rows.push_back(
            {.cells = {dayMonthYear(row.date, "/"), row.description, english(row.cents), english(balance)},
             .wrapped = {}});
    }
    layout.closing = {"Closing balance " + english(statement.closing())};
    return fixtures::statementPDF(layout);
}

// dd.mm.yyyy, 1.234,56 and money out and in in their own columns.
Bytes germanPDF(const Statement& statement, const std::string& bank = "Sparkasse Nordstadt") {
    // The bank name is a parameter so that a test can print identical columns under another bank
    // and see whether a remembered layout is applied.
    fixtures::StatementLayout layout;
    layout.title = {bank, "Kontoauszug", "Kontonummer 12345678", "Anfangssaldo " + german(statement.opening)};
    layout.columns = {{"Datum", 40, false},
                      {"Buchungstext", 110, false},
                      {"Soll", 380, true},
                      {"Haben", 460, true},
                      {"Saldo", 550, true}};
    long balance = statement.opening;
    for (const Known& row : statement.rows) {
        balance += row.cents;
        // The column carries the sign, so money out is negated before printing: -4520 cents
        // appears as "45,20" under Soll with Haben left empty. A row of zero cents would leave
        // both empty.
        layout.rows.push_back({.cells = {dayMonthYear(row.date, "."),
                                         row.description,
                                         row.cents < 0 ? german(-row.cents) : "",
                                         row.cents > 0 ? german(row.cents) : "",
                                         german(balance)},
                               .wrapped = {}});
    }
    layout.closing = {"Endsaldo " + german(statement.closing())};
    return fixtures::statementPDF(layout);
}

// Descriptions run over two lines: the first word on the row, the rest below it.
Bytes frenchPDF(const Statement& statement) {
    fixtures::StatementLayout layout;
    layout.title = {
        "Banque du Rhone Releve de compte", "Compte 12345678", "Solde initial " + french(statement.opening)};
    layout.columns = {{"Date", 40, false},
                      {"Libelle", 110, false},
                      {"Debit", 380, true},
                      {"Credit", 460, true},
                      {"Solde", 550, true}};
    // Column 1, counted from zero, is Libelle, where the continuation line belongs.
    layout.wrapColumn = 1;
    long balance = statement.opening;
    for (const Known& row : statement.rows) {
        balance += row.cents;
        // "Refund Online Shop" becomes "Refund" on the row and "Online Shop" below it. A
        // description without a space would be printed twice, because npos + 1 wraps to 0 and the
        // second substr then returns the whole text.
        const auto space = row.description.find(' ');
        layout.rows.push_back({.cells = {dayMonthYear(row.date, "/"),
                                         row.description.substr(0, space),
                                         row.cents < 0 ? french(-row.cents) : "",
                                         row.cents > 0 ? french(row.cents) : "",
                                         french(balance)},
                               .wrapped = {row.description.substr(space + 1)}});
    }
    layout.closing = {"Solde final " + french(statement.closing())};
    return fixtures::statementPDF(layout);
}

// A card statement prints charges as positive amounts; only the flipped reading adds up.
fixtures::StatementLayout cardLayout(const Statement& statement) {
    // Shared by the text PDF, the scanned PDF and the PNG, so the three card cases differ only in
    // how the same page is delivered.
    fixtures::StatementLayout layout;
    layout.pageHeight = 300;  // one short page keeps the scanned readings quick
    layout.points = 10;
    layout.lineStep = 16;
    layout.pageFooter = false;
    layout.title = {"Northbank Visa Card Statement",
                    "Card number ending 4321",
                    "Opening balance " + english(statement.opening)};
    layout.columns = {{"Date", 40, false}, {"Description", 130, false}, {"Amount", 480, true}};
    // Only the rows are negated; the opening and closing balances keep their sign. Taken as
    // printed, the amounts would lead from 1,000.00 to -177.31 instead of the printed 2,177.31, so
    // the reconciliation can tell the two readings apart.
    for (const Known& row : statement.rows)
        layout.rows.push_back(
            {.cells = {dayMonthYear(row.date, "/"), row.description, english(-row.cents)}, .wrapped = {}});
    layout.closing = {"Closing balance " + english(statement.closing())};
    return layout;
}

Bytes cardPDF(const Statement& statement) { return fixtures::statementPDF(cardLayout(statement)); }

// One resolution serves both the scanned PDF and the PNG, and the PNG is also given it as a whole
// number, so it should stay an integer value.
constexpr double scanDPI = 300;

// The card statement's one page as a scanner sees it: a PDF of nothing but the picture.
Bytes scannedCardPDF(const Statement& statement) {
    return fixtures::scannedStatementPDF(cardLayout(statement), scanDPI);
}

// Takes the first page only. The card layout must therefore fit on one page, or rows on later
// pages would be lost from the picture.
Bytes cardPNG(const Statement& statement) {
    const fixtures::Page page = fixtures::statementPages(cardLayout(statement)).at(0);
    return fixtures::png(fixtures::scannedPage(page, scanDPI), static_cast<int>(scanDPI));
}

// Both balances come first, as lines above the header row. Fields are not quoted, so neither the
// amount style nor a description may contain the delimiter.
std::string delimited(const Statement& statement, char delimiter,
                      const std::function<std::string(long)>& amount) {
    const std::string d(1, delimiter);
    std::string text = "Opening balance " + amount(statement.opening) + "\n";
    text += "Closing balance " + amount(statement.closing()) + "\n";
    text += "Date" + d + "Description" + d + "Amount" + d + "Balance\n";
    long balance = statement.opening;
    for (const Known& row : statement.rows) {
        balance += row.cents;
        text += dayMonthYear(row.date, ".") + d + row.description + d + amount(row.cents) + d +
                amount(balance) + "\n";
    }
    return text;
}

// No thousands separator, because in a comma-delimited file "2,177.31" would split into two
// fields.
std::string plainEnglish(long cents) { return (cents < 0 ? "-" : "") + digits(cents, "", "."); }

// Goes through decimal text instead of a floating-point division, so the expected value is exactly
// the one printed.
platform::Decimal money(long cents) { return dec(plainEnglish(cents)); }

// Leaves the amounts unquoted, which works because plainEnglish writes no commas.
Bytes utf8CSV(const Statement& statement) { return textBytes(delimited(statement, ',', plainEnglish)); }

Bytes utf16CSV(const Statement& statement) {
    const std::string text = delimited(statement, ';', german);
    // FF FE is the byte order mark for little-endian UTF-16, so every character that follows is
    // written low byte first.
    Bytes bytes{0xFF, 0xFE};
    for (const char each : text) {  // the statement is ASCII
        bytes.push_back(static_cast<std::uint8_t>(each));
        // The zero high byte is right only for ASCII; an accented letter in the text would need
        // real conversion.
        bytes.push_back(0);
    }
    return bytes;
}

// Windows-1252 writes "é" as the one byte 0xE9.
Bytes windows1252CSV(const Statement& statement) {
    Bytes bytes;
    const std::string text = delimited(statement, ';', german);
    for (std::size_t index = 0; index < text.size(); ++index) {
        // The string holds "é" as two UTF-8 bytes. Both are matched and replaced by one, and the
        // extra increment skips the second. Other characters outside ASCII are not translated and
        // would go through as their UTF-8 bytes.
        if (text.compare(index, 2, "\u00E9") == 0) {
            bytes.push_back(0xE9);
            ++index;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(text[index]));
        }
    }
    return bytes;
}

// Takes its statement by value, so the caller's copy keeps the old description. It needs at least
// two rows.
Statement withCafe(Statement statement) {
    statement.rows[1].description = "Caf\u00E9 Central";
    return statement;
}

// The defaults let a case name only its generator, and a case that overrides flipsSigns has to
// spell out the statement before it.
struct Case {
    std::string name;
    std::string fileName;
    std::function<Bytes(const Statement&)> make;
    Statement statement = marchStatement();
    bool flipsSigns = false;  // only the reading with the signs flipped adds up
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of the object's bytes.
void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

// Compares against the source rows, not the printed text, so it serves every format and language
// alike.
void expectReads(const ConversionResult& result, const Statement& statement) {
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(result.issues);
    EXPECT_EQ(result.reconciliation.openingBalance, money(statement.opening));
    EXPECT_EQ(result.reconciliation.closingBalance, money(statement.closing()));
    // Stops this function on a different count, because the loop below indexes both lists by the
    // same position. The calling test carries on after it.
    ASSERT_EQ(result.transactions.size(), statement.rows.size())
        << ::testing::PrintToString(result.transactions);
    for (std::size_t index = 0; index < statement.rows.size(); ++index) {
        const Known& known = statement.rows[index];
        const Transaction& read = result.transactions[index];
        EXPECT_EQ(read.date, known.date) << index;
        EXPECT_EQ(read.description, known.description) << index;
        EXPECT_EQ(read.amount, money(known.cents)) << index;
    }
}

class EndToEndTest : public ::testing::TestWithParam<Case> {};

// The converter is built without a layout memory, so each case rests on detection alone. The sign
// check is separate because expectReads sees only the final amounts.
TEST_P(EndToEndTest, ReadsExactlyTheKnownTransactionsAndBalances) {
    const Case& each = GetParam();
    const Bytes bytes = each.make(each.statement);
    const auto result = Converter().convert(bytes, each.fileName);
    expectReads(result, each.statement);
    EXPECT_EQ(result.mapping.invertSign, each.flipsSigns);
}

// The CSV cases share one file name, so it gives no hint of encoding or delimiter. germanPDF needs
// a lambda because a default argument is not part of a function's type and std::function passes
// just one. The case names become test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Statements, EndToEndTest,
    ::testing::Values(Case{"EnglishPDF", "march.pdf", englishPDF},
                      Case{"GermanPDF", "maerz.pdf", [](const Statement& s) { return germanPDF(s); }},
                      Case{"FrenchPDF", "mars.pdf", frenchPDF},
                      Case{"CardPDF", "card.pdf", cardPDF, marchStatement(), true},
                      Case{"ScannedCardPDF", "card-scan.pdf", scannedCardPDF, marchStatement(), true},
                      Case{"CardPNG", "card.png", cardPNG, marchStatement(), true},
                      Case{"Utf8Comma", "march.csv", utf8CSV}, Case{"Utf16Semicolon", "march.csv", utf16CSV},
                      Case{"Windows1252Semicolon", "march.csv", windows1252CSV, withCafe(marchStatement())}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Only the printed closing line changes, from 2177.31 to 2182.31. The rows and their running
// balances still lead to 2177.31, which leaves a difference of 5.00.
TEST(EndToEndBalanceTest, ReportsAWrongClosingBalanceWithoutCorrectingIt) {
    const Statement statement = marchStatement();
    std::string text = delimited(statement, ',', plainEnglish);
    const std::string printed = "Closing balance " + plainEnglish(statement.closing());
    text.replace(
        text.find(printed), printed.size(), "Closing balance " + plainEnglish(statement.closing() + 500));

    const auto result = Converter().convert(textBytes(text), "march.csv");
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::unbalanced(dec("5.00")))
        << ::testing::PrintToString(result.reconciliation);
    // Both figures must survive: the printed one as read and the one computed from the rows.
    EXPECT_EQ(result.reconciliation.closingBalance, money(statement.closing() + 500));
    EXPECT_EQ(result.reconciliation.computedClosing, money(statement.closing()));
    EXPECT_EQ(result.transactions.size(), statement.rows.size());
}

// Every test gets its own folder, removed afterwards, so no remembered layout passes from one test
// to another. The layout file does not exist until something writes it.
class EndToEndMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = platform::createPrivateTemporaryFolder("end-to-end-test"); }
    void TearDown() override { fs::remove_all(m_folder); }
    [[nodiscard]] fs::path file() const { return m_folder / "layouts.json"; }

    fs::path m_folder;
};

TEST_F(EndToEndMemoryTest, AppliesARememberedColumnFixToTheNextStatement) {
    const Converter converter(std::make_shared<LayoutMemory>(file()));
    const auto march = converter.convert(germanPDF(marchStatement()), "maerz.pdf");
    // These are assertions because the rest relies on them: role index 4 must exist, and the
    // fingerprint is expected to start with the bank's name.
    ASSERT_FALSE(march.usedSavedLayout);
    ASSERT_EQ(march.mapping.roles.size(), 5u);
    ASSERT_EQ(march.info.bankName, "Sparkasse Nordstadt");

    LayoutMapping fixed = march.mapping;
    // Index 4 is Saldo, the last of the five German columns.
    fixed.roles[4] = ColumnRole::ignore;  // the user does not want the printed balances
    const auto applied = converter.apply(fixed, march);
    converter.remember(applied);
    EXPECT_TRUE(march.mapping.fingerprint.starts_with("sparkasse_nordstadt@")) << march.mapping.fingerprint;
    const auto saved = nlohmann::json::parse(std::ifstream(file()));
    // Checked before indexing, since operator[] on a mutable JSON object inserts a null for a
    // missing key.
    ASSERT_TRUE(saved["layouts"].contains(march.mapping.fingerprint)) << saved.dump(2);
    EXPECT_EQ(saved["layouts"][march.mapping.fingerprint]["roles"][4], "ignore");

    Statement april = marchStatement();
    for (Known& row : april.rows) row.date.month = 4;
    // April opens at March's closing 2,177.31 and, with the same amounts, closes at 3,354.62.
    april.opening = marchStatement().closing();
    // A fresh memory reads the file the first one wrote.
    const auto next =
        Converter(std::make_shared<LayoutMemory>(file())).convert(germanPDF(april), "april.pdf");
    EXPECT_TRUE(next.usedSavedLayout);
    EXPECT_EQ(next.mapping.roles, fixed.roles);
    // The statement still balances with the Saldo column ignored, because the opening and closing
    // figures are printed outside the table.
    expectReads(next, april);

    // The same columns from another bank are detected afresh.
    const auto other = converter.convert(germanPDF(april, "Volksbank Suedstadt"), "april.pdf");
    EXPECT_FALSE(other.usedSavedLayout) << other.info.bankName.value_or("(no bank)");
    EXPECT_EQ(other.mapping.roles, march.mapping.roles);
}

TEST_F(EndToEndMemoryTest, SetsACorruptFileAsideAndStartsEmpty) {
    const std::string garbage = "{\"layouts\": [not json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // memory is created.
    std::ofstream(file()) << garbage;
    // Kept in a variable so the test can question the same memory after the converter has used it.
    const auto memory = std::make_shared<LayoutMemory>(file());
    const auto result = Converter(memory).convert(germanPDF(marchStatement()), "maerz.pdf");
    EXPECT_FALSE(result.usedSavedLayout);
    EXPECT_TRUE(memory->all().empty());
    std::ifstream aside(m_folder / "layouts.json.bak");
    const std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, garbage);
}
}  // namespace
}  // namespace mirovan
