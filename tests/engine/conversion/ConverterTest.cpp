#include "engine/conversion/Converter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/analysis/ConversionTexts.h"
#include "engine/conversion/LayoutMemory.h"
#include "engine/reading/Extractor.h"
#include "engine/records/MirovanError.h"
#include "engine/table/TableBuilder.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "tests/fixtures/CardStatements.h"
#include "tests/fixtures/StatementPDF.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"
#include "tests/workbook/ZipReading.h"

namespace mirovan {
namespace {
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

Issue issue(IssueSeverity severity, std::string message) {
    Issue made;
    made.kind = IssueKind::unreadableDate;
    made.severity = severity;
    made.message = std::move(message);
    return made;
}

/// Expects `result` to open at `opening`, close at `closing` and add up.
void expectBalancedBetween(const ConversionResult& result, std::string_view opening,
                           std::string_view closing) {
    EXPECT_EQ(result.info.openingBalance, dec(opening));
    EXPECT_EQ(result.info.closingBalance, dec(closing));
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(result.issues);
}

std::vector<std::string> messages(const std::vector<Issue>& issues) {
    std::vector<std::string> texts;
    for (const auto& each : issues) texts.push_back(each.message);
    return texts;
}

constexpr std::string_view bankStatement =
    "Date,Description,Amount,Balance\n"
    "02/01/2024,Salary,1000.00,1100.00\n"
    "05/01/2024,Groceries,-45.20,1054.80\n"
    "09/01/2024,Rent,-700.00,354.80\n"
    "15/01/2024,Refund,12.50,367.30\n";

TEST(ConverterTest, KeysLayoutsByBankAndFingerprint) {
    const std::string fingerprint = "date|description|amount_eur|balance#4";
    EXPECT_EQ(Converter::layoutKey(fingerprint, "Bank S\u00FCd-Nord"), "bank_sud_nord@" + fingerprint);
    EXPECT_EQ(Converter::layoutKey(fingerprint, std::nullopt), fingerprint);
    EXPECT_EQ(Converter::layoutKey(fingerprint, "--- & ---"), fingerprint);
    EXPECT_EQ(Converter::layoutKey("", "Bank"), "");
    EXPECT_TRUE(Converter::layoutKeyNamesBank(Converter::layoutKey(fingerprint, "Bank")));
    EXPECT_FALSE(Converter::layoutKeyNamesBank(Converter::layoutKey(fingerprint, "--- & ---")));
}

TEST(ConverterTest, OrdersIssuesBySeverityKeepingTheirOrder) {
    const auto sorted = Converter::sortIssues({issue(IssueSeverity::info, "i"),
                                               issue(IssueSeverity::error, "e1"),
                                               issue(IssueSeverity::warning, "w"),
                                               issue(IssueSeverity::error, "e2")});
    EXPECT_THAT(messages(sorted), ::testing::ElementsAre("e1", "e2", "w", "i"));
}

TEST(ConverterTest, MergesFactsPreferringTheFirstReading) {
    StatementInfo first;
    first.bankName = "";  // present but empty still counts
    first.openingBalance = dec("10");
    first.closingBalance = dec("20");
    StatementInfo second;
    second.bankName = "Other";
    second.currency = "EUR";
    second.closingBalance = dec("30");
    second.accountCount = 1;

    const auto merged = Converter::mergeInfo(first, second);
    EXPECT_EQ(merged.bankName, "");
    EXPECT_EQ(merged.currency, "EUR");
    EXPECT_EQ(merged.closingBalance, dec("20"));
    EXPECT_FALSE(merged.accountCount.has_value());

    second.accountCount = 2;
    second.openingBalance.reset();
    second.closingBalance.reset();
    const auto several = Converter::mergeInfo(first, second);
    EXPECT_FALSE(several.openingBalance.has_value());
    EXPECT_FALSE(several.closingBalance.has_value());
    EXPECT_EQ(several.accountCount, 2);
}

TEST(ConverterTest, GivesTheNoTableResultForATableWithoutColumns) {
    const Converter converter;
    StatementInfo info;
    info.bankName = "Bank";
    const auto result = converter.run(ExtractedDocument{}, StatementTable{}, LayoutMapping{}, info);
    ASSERT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(result.issues[0].kind, IssueKind::noTableFound);
    EXPECT_EQ(result.issues[0].severity, IssueSeverity::error);
    EXPECT_EQ(result.issues[0].message, "No transaction table was found in this file.");
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::notCheckable());
    EXPECT_EQ(result.info, info);
    EXPECT_TRUE(result.transactions.empty());
    EXPECT_EQ(converter.redetect(result), result);
}

TEST(ConverterTest, ConvertsADelimitedStatementThatAddsUp) {
    std::vector<ConversionProgress> reports;
    const auto result = Converter().convert(
        bytesOf(bankStatement), "january.csv", [&](const ConversionProgress& p) { reports.push_back(p); });
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(result.issues);
    ASSERT_EQ(result.transactions.size(), 4u);
    EXPECT_EQ(result.transactions[1].description, "Groceries");
    EXPECT_EQ(result.transactions[1].amount, dec("-45.20"));
    EXPECT_EQ(result.transactions[1].date, (LocalDate{2024, 1, 5}));
    EXPECT_EQ(result.transactions[3].id, 3);
    EXPECT_EQ(
        result.mapping.roles,
        (std::vector{ColumnRole::date, ColumnRole::description, ColumnRole::amount, ColumnRole::balance}));
    EXPECT_FALSE(result.usedSavedLayout);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().phase, ConversionProgress::Phase::analyzing);
    EXPECT_EQ(reports.back().fraction, 0.95);
    EXPECT_EQ(std::count_if(reports.begin(),
                            reports.end(),
                            [](const ConversionProgress& p) {
                                return p.phase == ConversionProgress::Phase::analyzing;
                            }),
              1);
}

std::string centsText(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    const std::string padded = std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    return (value < 0 ? "-" : "") + padded.substr(0, padded.size() - 2) + "." +
           padded.substr(padded.size() - 2);
}

TEST(ConverterTest, ConvertsAHundredThousandRowStatementInFull) {
    // Far beyond a real statement, yet well within the delimited-text cell limit.
    constexpr int rows = 100'000;
    constexpr int rowsPerMonth = rows / 12 + 1;
    std::string text = "Date,Description,Amount,Balance\n";
    std::vector<std::string> amounts;
    std::int64_t balance = 100'000;
    for (int row = 0; row < rows; ++row) {
        const std::int64_t amount = row % 7 == 0 ? 12'345 : -(row % 1'000 + 1);
        balance += amount;
        amounts.push_back(centsText(amount));
        char date[16];
        std::snprintf(date,
                      sizeof date,
                      "%02d/%02d/2024",
                      row % rowsPerMonth * 28 / rowsPerMonth + 1,
                      row / rowsPerMonth + 1);
        text += std::string(date) + ",Payment " + std::to_string(row) + "," + amounts.back() + "," +
                centsText(balance) + "\n";
    }
    const auto result = Converter().convert(bytesOf(text), "year.csv");
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(result.issues);
    ASSERT_EQ(result.transactions.size(), static_cast<std::size_t>(rows));
    for (std::size_t row = 0; row < amounts.size(); ++row) {
        const Transaction& transaction = result.transactions[row];
        ASSERT_EQ(transaction.description, "Payment " + std::to_string(row));
        ASSERT_EQ(transaction.amount, dec(amounts[row]));
    }
    EXPECT_EQ(result.transactions.back().date, (LocalDate{2024, 12, 28}));
    EXPECT_EQ(result.document.csvRows.size(), static_cast<std::size_t>(rows) + 1);
}

TEST(ConverterTest, StopsAfterExtractionWhenCancelled) {
    std::stop_source source;
    source.request_stop();
    platform::TaskScope scope(source.get_token());
    bool analyzing = false;
    EXPECT_THROW((void)Converter().convert(bytesOf(bankStatement),
                                           "january.csv",
                                           [&](const ConversionProgress& p) {
                                               analyzing |= p.phase == ConversionProgress::Phase::analyzing;
                                           }),
                 platform::Cancelled);
    EXPECT_FALSE(analyzing);
}

TEST(ConverterTest, NamesAFileThatCannotBeRead) {
    try {
        (void)Converter().convert(fs::path("/nonexistent/folder/march.pdf"));
        FAIL() << "no error";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error.kind(), MirovanError::Case::unreadableFile);
        EXPECT_EQ(error.detail(), "march.pdf");
    }
}

// Only the reading with money in and out swapped adds up: the pipeline tries once more
// with the signs flipped, keeps that reading and says so.
TEST(ConverterTest, FlipsTheSignsWhenOnlyThatBalances) {
    constexpr std::string_view statement =
        "Opening balance 100.00\n"
        "Closing balance 80.00\n"
        "Date,Description,Amount\n"
        "03/01/2024,Coffee shop,20.00\n";
    const auto result = Converter().convert(bytesOf(statement), "card.csv");
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(result.issues);
    EXPECT_TRUE(result.mapping.invertSign);
    ASSERT_EQ(result.transactions.size(), 1u);
    EXPECT_EQ(result.transactions[0].amount, dec("-20.00"));
    const auto flipped = std::find_if(result.issues.begin(), result.issues.end(), [](const Issue& each) {
        return each.kind == IssueKind::signsFlipped;
    });
    ASSERT_NE(flipped, result.issues.end());
    EXPECT_EQ(flipped->severity, IssueSeverity::warning);
    EXPECT_EQ(flipped->message, ConversionTexts::signsFlipped);
}

// Every result carries the document it read and the table built from it, the one adopted
// after the sign-flip retry too.
TEST(ConverterTest, KeepsTheDocumentAndTableInEveryResult) {
    constexpr std::string_view card =
        "Opening balance 100.00\n"
        "Closing balance 80.00\n"
        "Date,Description,Amount\n"
        "03/01/2024,Coffee shop,20.00\n";
    const Converter converter;
    for (const std::string_view statement : {bankStatement, card}) {
        const ExtractedDocument document = Extractor::extract(bytesOf(statement), "statement.csv");
        const ConversionResult result = converter.analyze(document);
        EXPECT_EQ(result.document, document);
        EXPECT_EQ(result.table, TableBuilder::build(document));
        EXPECT_EQ(converter.convert(bytesOf(statement), "statement.csv"), result);
        EXPECT_EQ(converter.run(document, result.table, result.mapping, result.info).table, result.table);
    }
}

// The second reading takes only the period, read with the layout's date order where the lines
// leave the order open; the other facts are the given ones.
TEST(ConverterTest, RereadsThePeriodWithTheLayoutsDateOrder) {
    constexpr std::string_view statement =
        "Statement period 01/02/2024 - 03/04/2024\n"
        "Date,Description,Amount\n"
        "01/02/2024,Salary,1000.00\n"
        "03/04/2024,Rent,-700.00\n";
    const Converter converter;
    const ExtractedDocument document = Extractor::extract(bytesOf(statement), "statement.csv");
    const StatementTable table = TableBuilder::build(document);
    LayoutMapping layout = converter.analyze(document).mapping;
    StatementInfo given;
    given.bankName = "Given Bank";
    given.periodEnd = LocalDate{1999, 1, 1};

    layout.dateOrder = DateOrder::mdy;
    const StatementInfo monthFirst = converter.run(document, table, layout, given).info;
    EXPECT_EQ(monthFirst.periodStart, (LocalDate{2024, 1, 2}));
    EXPECT_EQ(monthFirst.periodEnd, (LocalDate{2024, 3, 4}));
    EXPECT_EQ(monthFirst.bankName, "Given Bank");
    layout.dateOrder = DateOrder::dmy;
    const StatementInfo dayFirst = converter.run(document, table, layout, given).info;
    EXPECT_EQ(dayFirst.periodStart, (LocalDate{2024, 2, 1}));
    EXPECT_EQ(dayFirst.periodEnd, (LocalDate{2024, 4, 3}));

    // Without a period line the given period stays.
    StatementTable noPeriod = table;
    noPeriod.otherLines.clear();
    EXPECT_EQ(converter.run(document, noPeriod, layout, given).info.periodEnd, (LocalDate{1999, 1, 1}));
}

class ConverterMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = platform::createPrivateTemporaryFolder("converter-test");
        m_memory = std::make_shared<LayoutMemory>(m_folder / "layouts.json");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
    std::shared_ptr<LayoutMemory> m_memory;
};

TEST_F(ConverterMemoryTest, AppliesASavedLayoutOnlyWhenItFitsTheTable) {
    const Converter converter(m_memory);
    const auto first = converter.convert(bytesOf(bankStatement), "january.csv");
    ASSERT_FALSE(first.usedSavedLayout);
    ASSERT_THAT(first.mapping.fingerprint, ::testing::Not(::testing::HasSubstr("noheader#")));

    LayoutMapping fixed = first.mapping;
    fixed.roles[3] = ColumnRole::ignore;
    ASSERT_TRUE(m_memory->remember(fixed));
    const auto second = converter.convert(bytesOf(bankStatement), "february.csv");
    EXPECT_TRUE(second.usedSavedLayout);
    EXPECT_EQ(second.mapping.roles, fixed.roles);
    EXPECT_EQ(second.mapping.fingerprint, first.mapping.fingerprint);

    fixed.roles.push_back(ColumnRole::reference);
    ASSERT_TRUE(m_memory->remember(fixed));
    const auto third = converter.convert(bytesOf(bankStatement), "march.csv");
    EXPECT_FALSE(third.usedSavedLayout);
    EXPECT_EQ(third.mapping.roles, first.mapping.roles);
}

// Issue 81: a file naming no bank saved its Month/Day under its headers alone, and another bank's
// file with the same headers took it, dates past the 12th and all.
TEST_F(ConverterMemoryTest, ASavedDateOrderNeverOverrulesDatesThatReadOneWay) {
    const Converter converter(m_memory);
    const auto first = converter.convert(bytesOf(bankStatement), "january.csv");
    ASSERT_EQ(first.mapping.dateOrder, DateOrder::dmy);
    LayoutMapping saved = first.mapping;
    saved.dateOrder = DateOrder::mdy;
    ASSERT_TRUE(m_memory->remember(saved));

    const auto dayFirst = converter.convert(bytesOf(bankStatement), "february.csv");  // 15/01/2024
    EXPECT_TRUE(dayFirst.usedSavedLayout);
    EXPECT_EQ(dayFirst.mapping.dateOrder, DateOrder::dmy);
    ASSERT_EQ(dayFirst.transactions.size(), 4u);
    EXPECT_EQ(dayFirst.transactions[1].date, (LocalDate{2024, 1, 5}));

    // Dates that read either way take the saved order.
    const auto eitherWay = converter.convert(bytesOf("Date,Description,Amount,Balance\n"
                                                     "02/01/2024,Salary,1000.00,1100.00\n"
                                                     "05/01/2024,Groceries,-45.20,1054.80\n"),
                                             "march.csv");
    EXPECT_TRUE(eitherWay.usedSavedLayout);
    EXPECT_EQ(eitherWay.mapping.dateOrder, DateOrder::mdy);
    ASSERT_EQ(eitherWay.transactions.size(), 2u);
    EXPECT_EQ(eitherWay.transactions[1].date, (LocalDate{2024, 5, 1}));
}

TEST_F(ConverterMemoryTest, AppliesAnEditedLayoutAndRedetects) {
    const Converter converter(m_memory);
    const auto first = converter.convert(bytesOf(bankStatement), "january.csv");
    LayoutMapping edited = first.mapping;
    edited.fingerprint.clear();
    edited.roles[3] = ColumnRole::ignore;
    const auto applied = converter.apply(edited, first);
    EXPECT_EQ(applied.mapping.fingerprint, first.mapping.fingerprint);
    EXPECT_EQ(applied.mapping.roles[3], ColumnRole::ignore);
    EXPECT_EQ(applied.transactions.size(), first.transactions.size());
    EXPECT_FALSE(applied.transactions[0].balance.has_value());

    const auto again = converter.redetect(applied);
    EXPECT_EQ(again.mapping, first.mapping);
    EXPECT_FALSE(again.usedSavedLayout);
    EXPECT_TRUE(m_memory->all().empty());  // neither operation stores anything
}

TEST(ConverterExportTest, FillsTheCurrencyFromTheStatement) {
    const Converter converter;
    auto result = converter.convert(bytesOf(bankStatement), "january.csv");
    result.info.currency = "NOK";
    const auto bytes = converter.export_(result, ExportFormat::beancount, ExportOptions{}, 0);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_THAT(text, ::testing::HasSubstr("NOK"));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("USD")));
}

/// A statement of three lines, the account it names and the OFX element that names it.
using AccountCase = std::tuple<std::string, std::optional<std::string>, std::string>;

void expectAccounts(std::span<const AccountCase> cases) {
    const Converter converter;
    for (const auto& [csv, account, accountElement] : cases) {
        SCOPED_TRACE(csv.substr(0, 80));
        const auto result = converter.convert(bytesOf(csv), "march.csv");
        ASSERT_EQ(result.transactions.size(), 3u);
        EXPECT_EQ(result.info.accountNumber, account);
        const auto bytes = converter.export_(result, ExportFormat::ofx, ExportOptions{}, 0);
        EXPECT_THAT(std::string(bytes.begin(), bytes.end()), ::testing::HasSubstr(accountElement));
    }
}

// Issue 47: the description, amount and balance of the second line once gave the account "…9550".
TEST(ConverterExportTest, TakesNoAccountFromATransactionLine) {
    const std::string lines =
        "Date,Description,Amount,Balance\n"
        "2024-03-01,SALARY,1000.00,1000.00\n"
        "2024-03-02,CARD PAYMENT CORNER SHOP 3217,-4.50,995.50\n"
        "2024-03-03,GROCER,-10.00,985.50\n";
    const AccountCase cases[] = {
        {lines, std::nullopt, "<ACCTID>0000</ACCTID>"},
        {"Card number: **** **** **** 1234\n" + lines, "**** **** **** 1234", "<ACCTID>1234</ACCTID>"},
    };
    expectAccounts(cases);
}

// Issue 58: a bank file that prints the account's IBAN or card number on every row lost it to the
// mend above, and the OFX file said <ACCTID>0000.
TEST(ConverterExportTest, TakesTheAccountPrintedOnEveryRow) {
    const auto statement =
        [](std::string_view header, std::string_view first, std::string_view second, std::string_view third) {
            return std::string(header) + "\n2024-03-01;Salary;" + std::string(first) + ";1000.00;1000.00\n" +
                   "2024-03-02;Coffee;" + std::string(second) + ";-4.50;995.50\n" + "2024-03-03;Grocer;" +
                   std::string(third) + ";-10.00;985.50\n";
        };
    const std::string_view accountHeader = "Date;Description;Account;Amount;Balance";
    const std::string iban = "DE89370400440532013000";
    const AccountCase cases[] = {
        {statement(accountHeader, iban, iban, iban), iban, "<ACCTID>3000</ACCTID>"},
        {statement(accountHeader, iban, "GB82WEST12345698765432", "NL91ABNA0417164300"),
         std::nullopt,
         "<ACCTID>0000</ACCTID>"},
        {statement("Date;Description;Card number;Amount;Balance", "**** 1234", "**** 1234", "**** 1234"),
         "**** 1234",
         "<ACCTID>1234</ACCTID>"},
    };
    expectAccounts(cases);
}

// Issue 69: only the rent line carried an IBAN, the landlord's, and it became the statement's
// account; a bad IBAN gave a run of its digits.
TEST(ConverterExportTest, TakesNoAccountFromAColumnThatOneRowFills) {
    const auto statement = [](std::string_view first, std::string_view second, std::string_view third) {
        return "Date;Description;Account number;Amount;Balance\n2024-03-01;Salary;" + std::string(first) +
               ";1000.00;1000.00\n2024-03-02;Rent;" + std::string(second) + ";-500.00;500.00\n" +
               "2024-03-03;Grocer;" + std::string(third) + ";-10.00;490.00\n";
    };
    const std::string iban = "DE89370400440532013000";
    const std::string landlord = "GB82WEST12345698765432";
    const AccountCase cases[] = {
        {statement("", landlord, ""), std::nullopt, "<ACCTID>0000</ACCTID>"},
        {statement(iban, iban, iban), iban, "<ACCTID>3000</ACCTID>"},
        {statement(iban, landlord, iban), std::nullopt, "<ACCTID>0000</ACCTID>"},
        {statement("GB00WEST12345698765432", "GB00WEST12345698765432", "GB00WEST12345698765432"),
         std::nullopt,
         "<ACCTID>0000</ACCTID>"},
    };
    expectAccounts(cases);
}

// Issue 69: a savings account printed its 16-digit number in an Account column, was taken for a
// card, and every deposit went out as spending while the statement said "Balanced".
TEST(ConverterExportTest, KeepsTheSignsOfAnAccountWhoseNumberHasCardLength) {
    const std::string number = "1234567890123456";
    const std::string csv = "Date,Description,Account,Amount,Balance\n2024-03-01,Salary," + number +
                            ",100.00,1100.00\n2024-03-02,Deposit," + number +
                            ",50.00,1150.00\n2024-03-03,Coffee," + number + ",-4.50,1145.50\n";
    const Converter converter;
    const auto result = converter.convert(bytesOf(csv), "savings.csv");
    EXPECT_EQ(result.info.accountNumber, number);
    EXPECT_FALSE(result.mapping.invertSign);
    ASSERT_EQ(result.transactions.size(), 3u);
    EXPECT_EQ(result.transactions[0].amount, dec("100.00"));
    EXPECT_EQ(result.transactions[2].amount, dec("-4.50"));
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced());
    const auto bytes = converter.export_(result, ExportFormat::qif, ExportOptions{}, 0);
    const std::string qif(bytes.begin(), bytes.end());
    EXPECT_THAT(qif, ::testing::HasSubstr("\nT100.00\r\n"));
    EXPECT_THAT(qif, ::testing::Not(::testing::HasSubstr("T-100.00")));
}

// Issue 81: a Kuwaiti-dinar file balanced on screen, yet every export rounded its amounts to two
// decimals, the OFX lines no longer added up to BALAMT and Ledger lost its balance assertion.
TEST(ConverterExportTest, KeepsEveryPrintedDecimalInEveryExport) {
    const Converter converter;
    const auto result = converter.convert(bytesOf("Date,Description,Amount (KWD),Balance (KWD)\n"
                                                  "2024-03-01,Coffee,-4.125,995.875\n"
                                                  "2024-03-02,Taxi,-2.805,993.070\n"
                                                  "2024-03-05,Salary,350.005,1343.075\n"
                                                  "2024-03-09,Grocer,-61.995,1281.080\n"),
                                          "kwd.csv");
    EXPECT_EQ(result.info.currency, "KWD");
    ASSERT_EQ(result.reconciliation.status, ReconciliationStatus::balanced());
    ExportOptions options;
    options.csvDatePattern = "yyyy-MM-dd";
    options.csvDelimiter = ",";
    options.csvDecimalSeparator = ".";
    for (const ExportFormat format : platform::allCases<ExportFormat>) {
        SCOPED_TRACE(rawValue(format));
        const auto bytes = converter.export_(result, format, options, 0);
        std::string text(bytes.begin(), bytes.end());
        if (format == ExportFormat::xlsx)
            text = workbook::testing::ZipArchive(bytes).content("xl/worksheets/sheet1.xml");
        // Unsigned, as the formats that split or negate amounts write them.
        for (const std::string_view amount : {"4.125", "2.805", "350.005", "61.995"})
            EXPECT_THAT(text, ::testing::HasSubstr(amount));
        for (const std::string_view rounded : {"4.13", "2.81", "350.01", "62.00"})
            EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(rounded)));
    }
    const auto ofx = converter.export_(result, ExportFormat::ofx, options, 0);
    EXPECT_THAT(std::string(ofx.begin(), ofx.end()), ::testing::HasSubstr("<BALAMT>1281.080</BALAMT>"));
    const auto ledger = converter.export_(result, ExportFormat::ledger, options, 0);
    EXPECT_THAT(std::string(ledger.begin(), ledger.end()), ::testing::HasSubstr("0 KWD = 1281.080 KWD\n"));
}

// Issue 69: a text column after the balance column gave the balance rows their first amount,
// 0.00, so the statement opened and closed at 0.00 and was off by 95.50.
TEST(ConverterExportTest, ReadsBalanceRowsFollowedByATextColumn) {
    const std::string_view statements[] = {
        "Date,Description,Amount,Balance,Category\n"
        "2024-03-01,Opening balance,0.00,1000.00,Transfer\n"
        "2024-03-05,Grocer,-54.50,945.50,Food\n"
        "2024-03-15,Salary,150.00,1095.50,Income\n"
        "2024-03-31,Closing balance,0.00,1095.50,Transfer\n",
        "Date,Description,Debit,Credit,Balance,Code\n"
        "2024-03-01,Balance brought forward,0.00,0.00,1000.00,BF\n"
        "2024-03-05,Grocer,54.50,,945.50,\n"
        "2024-03-15,Salary,,150.00,1095.50,\n"
        "2024-03-31,Balance carried forward,0.00,0.00,1095.50,CF\n",
    };
    const Converter converter;
    for (const std::string_view csv : statements) {
        SCOPED_TRACE(csv.substr(0, 40));
        const auto result = converter.convert(bytesOf(csv), "march.csv");
        expectBalancedBetween(result, "1000.00", "1095.50");
        const auto bytes = converter.export_(result, ExportFormat::ofx, ExportOptions{}, 0);
        EXPECT_THAT(std::string(bytes.begin(), bytes.end()), ::testing::HasSubstr("<BALAMT>1095.50"));
    }
}

// Issue 69: read month-first, the lines of a day-first statement dated after the 12th were left
// out, and the opening and closing taken from the lines kept made it "Balanced".
TEST(ConverterTest, ShowsTheLinesLeftOutOfARunningBalanceAsADifference) {
    constexpr std::string_view statement =
        "Date,Description,Amount,Balance\n"
        "01/03/2024,Shop 1,-12.50,987.50\n"
        "02/03/2024,Shop 2,200.00,1187.50\n"
        "03/03/2024,Shop 3,-30.00,1157.50\n"
        "05/03/2024,Shop 5,-4.50,1153.00\n"
        "06/03/2024,Shop 6,-60.00,1093.00\n"
        "08/03/2024,Shop 8,15.00,1108.00\n"
        "09/03/2024,Shop 9,-7.25,1100.75\n"
        "10/03/2024,Shop 10,100.00,1200.75\n"
        "11/03/2024,Shop 11,-22.00,1178.75\n"
        "12/03/2024,Shop 12,-3.00,1175.75\n"
        "20/03/2024,Shop 20,-45.50,1130.25\n"
        "28/03/2024,Shop 28,80.00,1210.25\n";
    const Converter converter;
    const auto dayFirst = converter.convert(bytesOf(statement), "march.csv");
    ASSERT_EQ(dayFirst.mapping.dateOrder, DateOrder::dmy);
    EXPECT_EQ(dayFirst.transactions.size(), 12u);
    EXPECT_EQ(dayFirst.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(dayFirst.issues);

    LayoutMapping monthFirst = dayFirst.mapping;
    monthFirst.dateOrder = DateOrder::mdy;
    const auto misread = converter.apply(monthFirst, dayFirst);
    ASSERT_EQ(misread.transactions.size(), 10u);
    // The two lines left out, -45.50 and 80.00, are the difference.
    EXPECT_EQ(misread.reconciliation.status, ReconciliationStatus::unbalanced(dec("34.50")));
    EXPECT_EQ(misread.reconciliation.openingBalance, dec("1000.00"));
    EXPECT_EQ(misread.reconciliation.closingBalance, dec("1210.25"));
    EXPECT_THAT(messages(misread.issues),
                ::testing::Contains(::testing::StartsWith(
                    "The numbers don't add up. 1,000.00 at the start plus the 10 transactions comes to "
                    "1,175.75, but the statement says 1,210.25 at the end. The difference is 34.50")));
    EXPECT_THAT(
        messages(misread.issues),
        ::testing::Contains(::testing::StartsWith("This line has an amount but its date couldn't be read")));
}

// Issue 78: read month first, the lines of a day-first statement dated after the 12th took the
// date of the line above, the statement still balanced, and the list said the statement prints
// the date once per day. A printed date that does not read is an unreadable date.
TEST(ConverterTest, NeverGivesALineThatPrintsADateTheDateAbove) {
    constexpr std::string_view seven =
        "Date,Description,Amount\n"
        "03/03/2025,Coffee,-4.50\n"
        "05/03/2025,Salary,1500.00\n"
        "14/03/2025,Rent,-700.00\n"
        "17/03/2025,Groceries,-56.20\n"
        "21/03/2025,Phone,-25.00\n"
        "24/03/2025,Refund,12.30\n"
        "31/03/2025,Gym,-30.00\n";
    std::string running = "Date,Description,Amount,Balance\n";
    std::int64_t balance = 100000;
    std::int64_t leftOut = 0;
    for (int day = 1; day <= 24; ++day) {
        const std::int64_t cents = (day % 3 == 0 ? 2500 : -700) - day;
        balance += cents;
        if (day > 12) leftOut += cents;
        running += (day < 10 ? "0" : "") + std::to_string(day) + "/03/2025,Line " + std::to_string(day) +
                   "," + centsText(cents) + "," + centsText(balance) + "\n";
    }
    const struct {
        std::string_view csv;
        std::size_t read;
        ReconciliationStatus status;
    } cases[] = {
        {seven, 2, ReconciliationStatus::notCheckable()},
        {running, 12, ReconciliationStatus::unbalanced(dec(centsText(leftOut)))},
    };
    const Converter converter;
    for (const auto& [csv, read, status] : cases) {
        SCOPED_TRACE(csv.substr(0, 60));
        const auto dayFirst = converter.convert(bytesOf(csv), "march.csv");
        ASSERT_EQ(dayFirst.mapping.dateOrder, DateOrder::dmy);
        LayoutMapping monthFirst = dayFirst.mapping;
        monthFirst.dateOrder = DateOrder::mdy;
        const auto misread = converter.apply(monthFirst, dayFirst);
        EXPECT_EQ(misread.transactions.size(), read);
        EXPECT_EQ(misread.reconciliation.status, status);
        std::size_t unreadable = 0;
        for (const Issue& each : misread.issues) {
            EXPECT_NE(each.kind, IssueKind::inheritedDate) << each.message;
            if (each.message.starts_with("This line has an amount but its date couldn't be read: "))
                ++unreadable;
        }
        EXPECT_EQ(unreadable, dayFirst.transactions.size() - read);
    }
}

// Issue 78: balance rows under a table's last line, their label in the date column and their
// figure in the description column, were glued onto the last line's description.
TEST(ConverterTest, NeverGluesBalanceRowsOntoTheLastDescription) {
    const std::string_view statements[] = {
        "Date,Description,Amount\n"
        "03/03/2025,Coffee House,-4.50\n"
        "10/03/2025,Client Adler,172.00\n"
        "17/03/2025,Bookshop,-12.94\n"
        "24/03/2025,Client Brandt,80.00\n"
        "Opening balance,1000.00\n"
        "Closing balance,1234.56\n",
        "Buchungstag;Verwendungszweck;Betrag;Währung;Kategorie\n"
        "03.03.2025;Kaffeehaus;-4,50;EUR;Essen\n"
        "10.03.2025;Kunde Adler;172,00;EUR;Einnahmen\n"
        "17.03.2025;Buchladen;-12,94;EUR;Freizeit\n"
        "24.03.2025;Client Brandt;80,00;EUR;Einnahmen\n"
        "Anfangssaldo;1.000,00;EUR;\n"
        "Endsaldo;1.234,56;EUR;\n",
    };
    const Converter converter;
    for (const std::string_view csv : statements) {
        SCOPED_TRACE(csv.substr(0, 20));
        const auto result = converter.convert(bytesOf(csv), "march.csv");
        ASSERT_EQ(result.transactions.size(), 4u);
        EXPECT_EQ(result.transactions.back().description, "Client Brandt");
        EXPECT_EQ(result.transactions.back().rowIndices, (std::vector<std::int64_t>{3}));
        expectBalancedBetween(result, "1000.00", "1234.56");
        const auto bytes = converter.export_(result, ExportFormat::csv, ExportOptions{}, 0);
        EXPECT_THAT(std::string(bytes.begin(), bytes.end()), ::testing::Not(::testing::HasSubstr("1234.56")));
    }
}

// Issue 58: a one-line file with a running balance was told it shows no running balance, right
// under a totals card that showed its balances as read from that running balance.
TEST(ConverterTest, WordsTheMissingCheckByTheBalancesTheStatementShows) {
    const std::string noBalances(ConversionTexts::noBalances);
    const struct {
        const char* name;
        std::string_view csv;
        ReconciliationStatus status;
        std::optional<std::string_view> opening;
        std::optional<std::string_view> closing;
        std::vector<std::string> issues;
    } cases[] = {
        {"one line with a running balance",
         "Date,Description,Amount,Balance\n2024-03-02,Coffee,-4.50,995.50\n",
         ReconciliationStatus::notCheckable(),
         "1000.00",
         "995.50",
         {std::string(ConversionTexts::balancesFromTheLines)}},
        {"two lines with running balances",
         "Date,Description,Amount,Balance\n2024-03-02,Coffee,-4.50,995.50\n2024-03-03,Lunch,-10.00,985.50\n",
         ReconciliationStatus::balanced(),
         "1000.00",
         "985.50",
         {}},
        {"no balance of any kind",
         "Date,Description,Amount\n2024-03-02,Coffee,-4.50\n2024-03-03,Lunch,-10.00\n",
         ReconciliationStatus::notCheckable(),
         {},
         {},
         {noBalances}},
    };
    const Converter converter;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto result = converter.convert(bytesOf(testCase.csv), "march.csv");
        const Reconciliation& reconciliation = result.reconciliation;
        EXPECT_EQ(reconciliation.status, testCase.status);
        EXPECT_EQ(reconciliation.openingBalance,
                  testCase.opening ? std::optional(dec(*testCase.opening)) : std::nullopt);
        EXPECT_EQ(reconciliation.closingBalance,
                  testCase.closing ? std::optional(dec(*testCase.closing)) : std::nullopt);
        EXPECT_EQ(reconciliation.balancesFromRunningBalance, testCase.opening.has_value());
        EXPECT_EQ(messages(result.issues), testCase.issues);
        for (const Issue& each : result.issues) EXPECT_EQ(each.kind, IssueKind::noBalancesFound);
    }
}

bool flippedSigns(const ConversionResult& result) {
    return std::any_of(result.issues.begin(), result.issues.end(), [](const Issue& each) {
        return each.kind == IssueKind::signsFlipped;
    });
}

std::vector<std::pair<LocalDate, platform::Decimal>> datesAndAmounts(const std::vector<Transaction>& lines) {
    std::vector<std::pair<LocalDate, platform::Decimal>> read;
    for (const Transaction& line : lines) read.emplace_back(line.date, line.amount);
    return read;
}

std::vector<std::pair<LocalDate, platform::Decimal>> datesAndAmounts(
    const fixtures::KnownStatement& statement) {
    std::vector<std::pair<LocalDate, platform::Decimal>> known;
    for (const fixtures::KnownLine& line : statement.lines) known.emplace_back(line.date, dec(line.amount));
    return known;
}

// Issue 69: a card that prints spending negative and its balances as the amount owed added up only
// with money in and out swapped, so the swap flipped its purchases positive. Read as a card, its
// amounts keep their printed signs and its balances are owed; a card printing purchases positive
// is still flipped, and a current account still swapped, with the warning.
TEST(ConverterTest, ReadsACardFromEitherSideWithSpendingNegative) {
    for (const fixtures::KnownStatement& statement : fixtures::cardStatements()) {
        SCOPED_TRACE(statement.name);
        const auto result = Converter().convert(fixtures::statementPDF(statement.layout), statement.fileName);
        EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
            << ::testing::PrintToString(result.issues);
        EXPECT_EQ(datesAndAmounts(result.transactions), datesAndAmounts(statement));
        EXPECT_EQ(result.reconciliation.openingBalance, dec(statement.opening));
        EXPECT_EQ(result.reconciliation.closingBalance, dec(statement.closing));
        EXPECT_TRUE(result.mapping.invertSign);
        EXPECT_EQ(flippedSigns(result), !statement.card) << ::testing::PrintToString(result.issues);
        EXPECT_EQ(Converter::readsAsCard(result), statement.card);
    }
}

// Issue 78: the flip of the sign retry made a current account whose totals add up only swapped a card
// in every export. The flip alone makes no card; a flip the user turns on is theirs.
TEST(ConverterTest, ReadsAsACardOnlyACardOrWhatTheUserFlipped) {
    const fixtures::KnownStatement statement = fixtures::swappedCurrentAccount();
    const Converter converter;
    const auto swapped = converter.convert(fixtures::statementPDF(statement.layout), statement.fileName);
    ASSERT_TRUE(swapped.mapping.invertSign);
    EXPECT_FALSE(Converter::readsAsCard(swapped));

    LayoutMapping layout = swapped.mapping;
    layout.invertSign = false;
    EXPECT_FALSE(Converter::readsAsCard(converter.apply(layout, swapped)));
    layout.invertSign = true;
    EXPECT_TRUE(Converter::readsAsCard(converter.apply(layout, swapped)));
}

// Money out and money in columns give a card's lines their direction from the holder's side too.
TEST(ConverterTest, ReadsACardsMoneyOutAndInColumnsAsPrinted) {
    constexpr std::string_view statement =
        "Kreditkartenabrechnung\n"
        "Alter Saldo 500,00 EUR\n"
        "Datum;Text;Soll;Haben\n"
        "02.05.2024;Hotel Adler;120,00;\n"
        "10.05.2024;Zahlung;;500,00\n"
        "18.05.2024;Buchhandlung;35,50;\n"
        "Neuer Saldo 155,50 EUR\n";
    const auto result = Converter().convert(bytesOf(statement), "karte.csv");
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(result.issues);
    ASSERT_EQ(result.transactions.size(), 3u);
    EXPECT_EQ(result.transactions[0].amount, dec("-120.00"));
    EXPECT_EQ(result.transactions[1].amount, dec("500.00"));
    EXPECT_EQ(result.transactions[2].amount, dec("-35.50"));
    EXPECT_TRUE(result.mapping.invertSign);
    EXPECT_FALSE(flippedSigns(result));
}

// Turning the card's flip off reads it as a bank account, which adds up only swapped; turning it on
// again reads it as the card it is, with the amounts as printed.
TEST(ConverterTest, KeepsACardsPrintedSignsWhenItsFlipIsTurnedOnAgain) {
    const fixtures::KnownStatement statement = fixtures::germanCard();
    const Converter converter;
    const auto converted = converter.convert(fixtures::statementPDF(statement.layout), statement.fileName);

    LayoutMapping layout = converted.mapping;
    layout.invertSign = false;
    const auto asBank = converter.apply(layout, converted);
    EXPECT_EQ(asBank.reconciliation.status, ReconciliationStatus::unbalanced(dec("-903.34")));
    EXPECT_THAT(messages(asBank.issues), ::testing::Contains(std::string(ConversionTexts::swapText)));
    EXPECT_EQ(datesAndAmounts(asBank.transactions), datesAndAmounts(statement));

    layout.invertSign = true;
    const auto asCard = converter.apply(layout, asBank);
    EXPECT_EQ(asCard.reconciliation, converted.reconciliation);
    EXPECT_EQ(asCard.transactions, converted.transactions);
    EXPECT_EQ(asCard.issues, converted.issues);
}

// Issue 69: amounts printed with the marker run on ("63.87DR") are no money to the table, so the
// one amount printed plain made its line the whole table and every other row an other line, lost
// without a word. Each now has its warning.
TEST(ConverterTest, WarnsOfEveryDatedLineWithMoneyTheTableLeftOut) {
    fixtures::StatementLayout layout;
    layout.title = {"Demo Bank plc", "Kontoauszug vom 01/12/2024 - 31/12/2024"};
    layout.columns = {{.header = "datum", .x = 40},
                      {.header = "buchungstext", .x = 133},
                      {.header = "betrag", .x = 555, .rightAligned = true}};
    layout.pageFooter = false;
    std::vector<std::string> lines;
    for (int day = 1; day <= 16; ++day) {
        const std::string date = (day < 10 ? "0" : "") + std::to_string(day) + "/12/2024";
        // Far enough down that no header is within reach of the one amount printed plain.
        const bool plain = day == 14;
        const std::string amount = std::to_string(day) + (plain ? ".00" : day % 3 == 0 ? ".50CR" : ".25DR");
        layout.rows.push_back({.cells = {date, "Kartenzahlung", amount}});
        if (!plain) lines.push_back(date + " Kartenzahlung " + amount);
    }
    const auto result = Converter().convert(fixtures::statementPDF(layout), "auszug.pdf");

    std::vector<std::string> warned;
    for (const Issue& issue : result.issues) {
        if (issue.kind == IssueKind::unreadableAmount) warned.push_back(issue.message);
    }
    std::vector<std::string> expected;
    for (const std::string& line : lines)
        expected.push_back("The amount on this line couldn't be read: \"" + line + "\".");
    EXPECT_EQ(result.transactions.size(), 1u);
    EXPECT_EQ(warned, expected);
}

/// Two pages of a current account (Date | Description | Paid out | Paid in | Balance, dates "02 Mar
/// 2025", the description 20 points right of the date) that print `periodLine` under the bank's name
/// on every page; the first row is a balance brought forward without a date when `broughtForward`.
fixtures::StatementLayout periodAboveTheTable(const std::string& periodLine, bool broughtForward) {
    fixtures::StatementLayout layout;
    layout.pageWidth = 595;
    layout.pageHeight = 842;
    layout.points = 10;
    layout.lineStep = 15;
    layout.rowsPerPage = 12;
    layout.titleOnEveryPage = true;
    layout.title = {"Northbank plc", periodLine};
    const double description = 40 + fixtures::textWidth("02 Mar 2025", layout.points) + 20;
    layout.columns = {{"Date", 40, false},
                      {"Description", description, false},
                      {"Paid out", 430, true},
                      {"Paid in", 500, true},
                      {"Balance", 565, true}};
    long balance = 100000;
    if (broughtForward) {
        layout.rows.push_back(
            {.cells = {"", "BALANCE BROUGHT FORWARD", "", "", fixtures::amountText(balance)}});
    }
    const std::string names[] = {"CARD PAYMENT TESCO", "SALARY ACME LTD", "TO J BLOGGS", "DIRECT DEBIT GAS"};
    for (int index = 0; index < 23; ++index) {
        const bool in = index % 4 == 1;
        const long cents = 1000 + index * 137;
        balance += in ? cents : -cents;
        const int day = 2 + index / 2;
        const std::string amount = fixtures::amountText(cents);
        layout.rows.push_back({.cells = {(day < 10 ? "0" : "") + std::to_string(day) + " Mar 2025",
                                         names[index % 4],
                                         in ? "" : amount,
                                         in ? amount : "",
                                         fixtures::amountText(balance)}});
    }
    layout.closing = {"Closing balance " + fixtures::amountText(balance)};
    return layout;
}

// Issue 78: a bare period line above the table starts with a date. Followed by an undated balance
// brought forward it opened a row, its words merged the date and description columns and the
// statement had no transactions; without one it was warned of on every page as a line whose amount
// couldn't be read. A period is neither a row nor a stray row, with or without its label.
TEST(ConverterTest, ReadsAPeriodAboveTheTableAsThePeriod) {
    for (const bool broughtForward : {true, false}) {
        for (const std::string periodLine :
             {"1 March 2025 to 31 March 2025", "Statement period: 1 March 2025 to 31 March 2025"}) {
            SCOPED_TRACE(periodLine + (broughtForward ? ", brought forward" : ""));
            const auto result = Converter().convert(
                fixtures::statementPDF(periodAboveTheTable(periodLine, broughtForward)), "march.pdf");
            std::vector<std::string> headers;
            for (const ColumnSpan& column : result.table.columns) headers.push_back(column.header);
            EXPECT_THAT(headers,
                        ::testing::ElementsAre("Date", "Description", "Paid out", "Paid in", "Balance"));
            EXPECT_EQ(result.transactions.size(), 23u);
            EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced());
            EXPECT_THAT(result.issues, ::testing::IsEmpty());
            EXPECT_EQ(result.info.periodStart, (LocalDate{2025, 3, 1}));
            EXPECT_EQ(result.info.periodEnd, (LocalDate{2025, 3, 31}));
        }
    }
}

// Issue 78: a text column between a balance row's amount and its balance ended the row's amounts at
// the amount, and the statement opened and closed at 0.00; a note after a balance row's amount that
// names a balance of its own left the row without one. A balance row takes its balance from the
// balance column, and its own label decides.
TEST(ConverterTest, ReadsBalanceRowsWithTextAfterTheirAmounts) {
    const std::tuple<std::string_view, std::string_view, std::string_view> statements[] = {
        {"Date,Description,Amount,Type,Balance\n"
         "2024-03-01,Opening balance,0.00,TFR,1000.00\n"
         "2024-03-05,Coffee shop,-4.50,POS,995.50\n"
         "2024-03-10,Salary,100.00,BGC,1095.50\n"
         "2024-03-31,Closing balance,0.00,TFR,1095.50\n",
         "1000.00",
         "1095.50"},
        {"Datum;Text;Soll;Haben;Referenz;Saldo\n"
         "01.03.2024;Saldovortrag;0,00;0,00;BF;1000,00\n"
         "05.03.2024;Kaffee;4,50;0,00;POS;995,50\n"
         "10.03.2024;Gehalt;0,00;100,00;BGC;1095,50\n"
         "31.03.2024;Endsaldo;0,00;0,00;CF;1095,50\n",
         "1000.00",
         "1095.50"},
        {"Date;Description;Amount;Currency\n"
         "Opening balance;1.000,00;EUR;carried forward from February\n"
         "03.03.2025;Coffee shop;-4,50;EUR\n"
         "10.03.2025;Client Brandt;239,06;EUR\n"
         "Closing balance;1.234,56;EUR;brought forward to April\n",
         "1000.00",
         "1234.56"},
        // A balance unquoted in a comma file splits across two cells: the balance column holds only
        // its thousands, and the row's text keeps the balance.
        {"Date,Description,Amount,Balance\n"
         "2024-03-01,Balance brought forward,0.00,4,920.28\n"
         "2024-03-03,Fuel,102.63-,4,817.65\n"
         "2024-03-15,Refund,67.34,4,884.99\n"
         "2024-03-31,Balance carried forward,0.00,4,884.99\n",
         "4920.28",
         "4884.99"},
    };
    for (const auto& [statement, opening, closing] : statements) {
        SCOPED_TRACE(statement);
        const auto result = Converter().convert(bytesOf(statement), "march.csv");
        expectBalancedBetween(result, opening, closing);
        const auto ofx = Converter().export_(result, ExportFormat::ofx, ExportOptions{}, 0);
        EXPECT_THAT(std::string(ofx.begin(), ofx.end()),
                    ::testing::HasSubstr("<BALAMT>" + std::string(closing) + "</BALAMT>"));
    }
}
}  // namespace
}  // namespace mirovan
