#include "engine/conversion/Converter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fixtures/StatementPDF.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

// Shapes of real banks' exports, each read end to end beside the nearest shape that already read
// right.
namespace mirovan::bank_files {
namespace {
std::vector<std::uint8_t> csvBytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<platform::Decimal> amountsOf(const ConversionResult& result) {
    std::vector<platform::Decimal> amounts;
    for (const Transaction& transaction : result.transactions) amounts.push_back(transaction.amount);
    return amounts;
}

void expectBalanced(const ConversionResult& result) {
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(result.issues);
}

/// "1 234,56" with `unit` after it, or before it when `unitFirst`; no unit when it is empty.
std::string localAmount(long cents, std::string_view unit, bool unitFirst) {
    std::string figure = fixtures::amountText(cents);
    for (char& c : figure) {
        if (c == ',') {
            c = ' ';
        } else if (c == '.') {
            c = ',';
        }
    }
    if (unit.empty()) return figure;
    return unitFirst ? std::string(unit) + " " + figure : figure + " " + std::string(unit);
}

/// Datum | Opis | Kwota | Saldo, the figures written as Polish banks write them.
fixtures::StatementLayout polishStatement(std::string_view unit, bool unitFirst) {
    fixtures::StatementLayout layout;
    layout.pageWidth = 595;
    layout.pageHeight = 842;
    layout.title = {"Bank Polski S.A.", "Wyci\u0105g z rachunku"};
    layout.columns = {{"Data", 40, false}, {"Opis", 110, false}, {"Kwota", 420, true}, {"Saldo", 540, true}};
    long balance = 100000;
    const long amounts[] = {-25633, 641943, -1450, -120000, 2599, -318, 7004, -55120};
    for (std::size_t index = 0; index < std::size(amounts); ++index) {
        balance += amounts[index];
        layout.rows.push_back({.cells = {fixtures::sampleDate(index * 3),
                                         fixtures::sampleDescription(index),
                                         localAmount(amounts[index], unit, unitFirst),
                                         localAmount(balance, unit, unitFirst)}});
    }
    return layout;
}

// Amounts written with a currency's local name («-325,37 Kč», «zł -256,33») made no row a
// transaction: the file read no table.
TEST(ConverterBankFilesTest, ReadsAmountsWrittenWithTheLocalNamesOfCurrencies) {
    const std::string_view files[] = {
        "Datum;Popis;\u010C\u00E1stka\n"
        "01.12.2025;N\u00E1jem;-325,37 K\u010D\n"
        "03.12.2025;Mzda;45 210,00 K\u010D\n"
        "05.12.2025;Potraviny;-1 204,50 K\u010D\n",
        "Data;Opis;Kwota\n"
        "01.12.2025;Czynsz;z\u0142 -325,37\n"
        "03.12.2025;Pensja;z\u0142 45 210,00\n"
        "05.12.2025;Sklep;z\u0142 -1 204,50\n",
        "D\u00E1tum;Le\u00EDr\u00E1s;\u00D6sszeg\n"
        "01.12.2025;Lakb\u00E9r;-325,37 Ft\n"
        "03.12.2025;Fizet\u00E9s;45 210,00 Ft\n"
        "05.12.2025;Bolt;-1 204,50 Ft\n",
        "Data;Descriere;Suma\n"
        "01.12.2025;Chirie;-325,37 lei\n"
        "03.12.2025;Salariu;45 210,00 lei\n"
        "05.12.2025;Magazin;-1 204,50 lei\n",
        "Datum;Buchung;Wert\n"
        "01.12.2025;Miete;-325,37 Fr.\n"
        "03.12.2025;Lohn;45 210,00 Fr.\n"
        "05.12.2025;Migros;-1 204,50 Fr.\n",
        // The neighbours that read already: codes, and no unit at all.
        "Data;Opis;Kwota\n"
        "01.12.2025;Czynsz;-325,37 PLN\n"
        "03.12.2025;Pensja;45 210,00 PLN\n"
        "05.12.2025;Sklep;-1 204,50 PLN\n",
        "Data;Opis;Kwota\n"
        "01.12.2025;Czynsz;-325,37\n"
        "03.12.2025;Pensja;45 210,00\n"
        "05.12.2025;Sklep;-1 204,50\n",
    };
    for (const std::string_view csv : files) {
        SCOPED_TRACE(csv);
        const auto result = Converter().convert(csvBytes(csv), "grudzien.csv");
        EXPECT_THAT(amountsOf(result),
                    ::testing::ElementsAre(dec("-325.37"), dec("45210.00"), dec("-1204.50")));
        EXPECT_THAT(result.mapping.roles,
                    ::testing::ElementsAre(ColumnRole::date, ColumnRole::description, ColumnRole::amount));
    }

    const std::tuple<std::string_view, bool> units[] = {{"z\u0142", false},
                                                        {"z\u0142", true},
                                                        {"K\u010D", false},
                                                        {"Ft", false},
                                                        {"PLN", false},
                                                        {"", false}};
    for (const auto& [unit, unitFirst] : units) {
        SCOPED_TRACE(std::string(unit) + (unitFirst ? " first" : " after"));
        const auto result =
            Converter().convert(fixtures::statementPDF(polishStatement(unit, unitFirst)), "grudzien.pdf");
        EXPECT_THAT(amountsOf(result),
                    ::testing::ElementsAre(dec("-256.33"),
                                           dec("6419.43"),
                                           dec("-14.50"),
                                           dec("-1200.00"),
                                           dec("25.99"),
                                           dec("-3.18"),
                                           dec("70.04"),
                                           dec("-551.20")));
        expectBalanced(result);
    }
}
/// A current account's export with a column of booked figures and one of foreign figures, the
/// foreign one first when `foreignFirst`.
std::string foreignAmountFile(std::string_view booked, std::string_view foreign, bool foreignFirst) {
    const auto line = [foreignFirst](std::string_view start,
                                     std::string_view bookedCell,
                                     std::string_view foreignCell,
                                     std::string_view end) {
        return std::string(start) + ";" + std::string(foreignFirst ? foreignCell : bookedCell) + ";" +
               std::string(foreignFirst ? bookedCell : foreignCell) + ";" + std::string(end) + "\n";
    };
    return line("Datum;Empf\u00E4nger", booked, foreign, "W\u00E4hrung;Saldo") +
           line("03.03.2025;Amazon US", "-59,99", "-64,98", "USD;940,01") +
           line("05.03.2025;B\u00E4ckerei", "-4,50", "-4,50", "EUR;935,51") +
           line("10.03.2025;Gehalt", "2500,00", "2500,00", "EUR;3435,51");
}

// A column of another currency's figures, or of rates, headed in German, Dutch or French, was added
// to the booked amounts or taken for the amount itself; a rate headed "FX" that one row of eleven
// fills was the only amount column, and ten lines had no amount.
TEST(ConverterBankFilesTest, KeepsForeignAmountsInEveryLanguageOutOfTheStatementsMoney) {
    const std::tuple<std::string_view, std::string_view> headers[] = {
        {"Betrag (EUR)", "Betrag (Fremdw\u00E4hrung)"},
        {"Buchungsbetrag", "Originalbetrag"},
        {"Bedrag", "Oorspr. bedrag"},
        {"Montant", "Montant d'origine"},
        {"Amount", "Original amount"},  // read right already
    };
    for (const auto& [booked, foreign] : headers) {
        for (const bool foreignFirst : {false, true}) {
            const std::string csv = foreignAmountFile(booked, foreign, foreignFirst);
            SCOPED_TRACE(csv);
            const auto result = Converter().convert(csvBytes(csv), "maerz.csv");
            EXPECT_THAT(amountsOf(result),
                        ::testing::ElementsAre(dec("-59.99"), dec("-4.50"), dec("2500.00")));
            expectBalanced(result);
        }
    }

    std::string broker = "Date,Description,FX,Net\n";
    for (int day = 1; day <= 11; ++day) {
        broker += "2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ",Trade " +
                  std::to_string(day) + "," + (day == 5 ? "1.0952" : "") + "," +
                  std::to_string(day * 1000 - 4000) + "\n";
    }
    const auto trades = Converter().convert(csvBytes(broker), "trades.csv");
    ASSERT_EQ(trades.transactions.size(), 11u);
    EXPECT_EQ(trades.transactions[0].amount, dec("-3000"));
    EXPECT_EQ(trades.transactions[4].amount, dec("1000"));
    EXPECT_THAT(trades.issues,
                ::testing::Each(::testing::Field(&Issue::kind, ::testing::Ne(IssueKind::unreadableAmount))));
}
// A Belgian bank's current account repeats each signed amount in its credit or debit column, and its
// card export in a column of the amount in euros and in credit or debit: every line counted the
// money twice or three times. A column of charges beside the amount is money of its own, also on
// the line where it happens to show the amount's figure.
TEST(ConverterBankFilesTest, CountsAnAmountThatItsDebitOrCreditColumnRepeatsOnce) {
    const std::string_view account =
        "Datum;Omschrijving;Bedrag;Saldo;credit;debet\n"
        "01/02/2018;Salaris;1000,00;1223,35;1000,00;\n"
        "15/02/2018;Huur;-780,00;443,35;;-780,00\n"
        "20/02/2018;Winkel;-220,00;223,35;;-220,00\n"
        "28/02/2018;Kosten;-3,40;219,95;;-3,40\n";
    const auto current = Converter().convert(csvBytes(account), "rekening.csv");
    EXPECT_THAT(amountsOf(current),
                ::testing::ElementsAre(dec("1000.00"), dec("-780.00"), dec("-220.00"), dec("-3.40")));
    expectBalanced(current);

    const std::string_view card =
        "datum;omschrijving;bedrag;credit;debet;bedrag in EUR\n"
        "03/02/2018;Boekhandel;-24,95;;-24,95;-24,95\n"
        "09/02/2018;Terugbetaling;12,00;12,00;;12,00\n"
        "17/02/2018;Restaurant;-61,30;;-61,30;-61,30\n";
    EXPECT_THAT(amountsOf(Converter().convert(csvBytes(card), "kaart.csv")),
                ::testing::ElementsAre(dec("-24.95"), dec("12.00"), dec("-61.30")));

    const std::string_view charges =
        "Date;Description;Amount;Charges;Balance\n"
        "01/02/2018;Transfer abroad;-100,00;2,50;897,50\n"
        "09/02/2018;Salary;1000,00;;1897,50\n"
        "15/02/2018;Transfer abroad;-100,00;100,00;1697,50\n";
    const auto withCharges = Converter().convert(csvBytes(charges), "charges.csv");
    EXPECT_THAT(amountsOf(withCharges),
                ::testing::ElementsAre(dec("-102.50"), dec("1000.00"), dec("-200.00")));
    expectBalanced(withCharges);
}

// A figure and its conversion into the account's currency were added up on every row where fewer
// than nine rows in ten show one currency, and a figure in the transaction's own currency headed
// "Amount Currency" was added to the amount.
TEST(ConverterBankFilesTest, CountsAFigureAndItsConversionOnce) {
    const std::string_view files[] = {
        "Date,Description,Amount,Currency,Amount EUR\n"
        "01/03/2024,Coffee,-12.50,EUR,-12.50\n"
        "02/03/2024,Hotel,-100.00,USD,-92.10\n"
        "03/03/2024,Salary,1500.00,EUR,1500.00\n"
        "04/03/2024,Bus,-2.80,EUR,-2.80\n",
        "Datum;Omschrijving;Bedrag;Munt;Koers;Bedrag in EUR\n"
        "01-03-2024;Koffie;-12,50;EUR;1,0000;-12,50\n"
        "02-03-2024;Hotel;-100,00;USD;0,9210;-92,10\n"
        "03-03-2024;Salaris;1500,00;EUR;1,0000;1500,00\n"
        "04-03-2024;Bus;-3,26;GBP;0,8589;-2,80\n",
    };
    for (const std::string_view csv : files) {
        SCOPED_TRACE(csv);
        const auto result = Converter().convert(csvBytes(csv), "maart.csv");
        EXPECT_THAT(amountsOf(result),
                    ::testing::ElementsAre(dec("-12.50"), dec("-92.10"), dec("1500.00"), dec("-2.80")));
        EXPECT_EQ(result.info.currency, "EUR");
    }

    const auto ownCurrency = Converter().convert(csvBytes("Date,Description,Amount,Amount Currency\n"
                                                          "01/03/2024,Transfer,1525.00,1000.00\n"
                                                          "02/03/2024,Coffee,-3.50,-3.50\n"),
                                                 "transfers.csv");
    EXPECT_THAT(amountsOf(ownCurrency), ::testing::ElementsAre(dec("1525.00"), dec("-3.50")));
}

// A section line or an undated pending row between the rows became the header: the first row went
// to the other lines, its balance became the opening and every sign flipped, under "Balanced".
TEST(ConverterBankFilesTest, ReadsTheRowsAroundASectionLineUnderTheirHeader) {
    const std::string_view files[] = {
        "Date,Description,Credit,Debit,Balance\n"
        "30/09/2015,Shop A,,10.99,989.01\n"
        "Posted transactions,since 02/10/2015\n"
        "03/10/2015,Shop C,,20.00,969.01\n"
        "04/10/2015,Salary,500.00,,1469.01\n",
        "Date,Status,Description,Credit,Debit,Balance\n"
        "30/09/2015,Posted,Shop A,,10.99,989.01\n"
        "Pending,Pending,Shop B,,29.7,\n"
        "03/10/2015,Posted,Shop C,,20.00,969.01\n"
        "04/10/2015,Posted,Salary,500.00,,1469.01\n",
        // A card export marks a pending row in its date and description cells.
        "Date,Description,Credit,Debit,Balance\n"
        "30/09/2015,Shop A,,10.99,989.01\n"
        "Pending,Pending,Shop B,,29.7\n"
        "03/10/2015,Shop C,,20.00,969.01\n"
        "04/10/2015,Salary,500.00,,1469.01\n",
    };
    for (const std::string_view csv : files) {
        SCOPED_TRACE(csv);
        const auto result = Converter().convert(csvBytes(csv), "transactions.csv");
        EXPECT_THAT(amountsOf(result), ::testing::ElementsAre(dec("-10.99"), dec("-20.00"), dec("500.00")));
        EXPECT_EQ(result.info.openingBalance, std::nullopt);  // no row's balance taken for it
        expectBalanced(result);
    }
}

// A savings bank's key row over one row of values above a table of one transaction, and small print
// after the rows, lost the table; a code in a description or beside a foreign amount named the
// statement's currency.
TEST(ConverterBankFilesTest, ReadsTheTableBetweenPreambleAndSmallPrintInTheAccountsCurrency) {
    const auto savings = Converter().convert(
        csvBytes("\"Ums\u00E4tze ab\";\"Enddatum\";\"Kontonummer\";\"Saldo\";\"W\u00E4hrung\"\n"
                 "\"01.04.2024\";\"30.04.2024\";\"1234567890\";\"2.868,39\";\"EUR\"\n"
                 "\"Weitere gew\u00E4hlte Suchoptionen:\";\"keine\"\n"
                 "\n"
                 "\"Buchungstag\";\"Wertstellung\";\"Verwendungszweck\";\"Betrag\"\n"
                 "\"02.04.2024\";\"02.04.2024\";\"Miete\";\"-950,00\"\n"),
        "umsaetze.csv");
    EXPECT_THAT(amountsOf(savings), ::testing::ElementsAre(dec("-950.00")));
    EXPECT_EQ(savings.info.accountNumber, "1234567890");
    EXPECT_EQ(savings.info.currency, "EUR");
    EXPECT_THAT(savings.issues,
                ::testing::Each(::testing::Field(&Issue::kind, ::testing::Ne(IssueKind::unreadableAmount))));

    std::string rows =
        "Date,Description,Amount\n"
        "01/03/2024,Coffee,-3.50\n"
        "02/03/2024,HOSTING 9.95 USD 1 USD = 0.88241 EUR,-8.78\n"
        "03/03/2024,Salary,1500.00\n";
    for (int sentences = 2; sentences <= 4; ++sentences) {
        rows += "\"The data in this file is provided for your own use, line " + std::to_string(sentences) +
                ".\"\n";
        SCOPED_TRACE(rows);
        const auto result = Converter().convert(csvBytes(rows), "export.csv");
        EXPECT_THAT(amountsOf(result), ::testing::ElementsAre(dec("-3.50"), dec("-8.78"), dec("1500.00")));
        EXPECT_EQ(result.info.currency, std::nullopt);
    }

    const auto french = Converter().convert(
        csvBytes("Date;Libell\u00E9;D\u00E9bit euros;Cr\u00E9dit euros;Montant en devise;Devise\n"
                 "01/03/2024;Hotel NYC;92,10;;100,00;USD\n"
                 "02/03/2024;Boulangerie;3,50;;;\n"
                 "03/03/2024;Salaire;;1500,00;;\n"
                 "04/03/2024;Amazon US;18,42;;20,00;USD\n"),
        "releve.csv");
    EXPECT_THAT(amountsOf(french),
                ::testing::ElementsAre(dec("-92.10"), dec("-3.50"), dec("1500.00"), dec("-18.42")));
    EXPECT_EQ(french.info.currency, "EUR");  // its money columns are headed in euros
}

/// A British business account at the given sort code and account number, the sort code first.
fixtures::StatementLayout businessAccount(std::string_view accountLine) {
    fixtures::StatementLayout layout;
    layout.pageWidth = 595;
    layout.pageHeight = 842;
    layout.title = {"Northbank plc", std::string(accountLine)};
    layout.columns = {
        {"Date", 40, false}, {"Description", 110, false}, {"Amount", 420, true}, {"Balance", 540, true}};
    long balance = 250000;
    for (std::size_t index = 0; index < 6; ++index) {
        const long cents = index % 3 == 1 ? 120000 : -(4550 + static_cast<long>(index) * 1234);
        balance += cents;
        layout.rows.push_back({.cells = {fixtures::sampleDate(index * 4),
                                         fixtures::sampleDescription(index),
                                         fixtures::amountText(cents),
                                         fixtures::amountText(balance)}});
    }
    return layout;
}

// A sort code printed before the account's label became the account number, so the OFX file, the
// workbook and the file names named the branch, and a current and a savings account of one branch
// had the same account ID.
TEST(ConverterBankFilesTest, TakesTheAccountNumberItsLabelNamesNotTheSortCode) {
    const std::tuple<std::string_view, std::string_view, std::string_view> statements[] = {
        {"Business Current Account   Sort code 20-44-91   Account 50817726", "50817726", "7726"},
        {"Business Savings Account   Sort code 20-44-91   Account 73310954", "73310954", "0954"},
        // A sort code that reads as a date was passed over already.
        {"Business Current Account   Sort code 30-12-88   Account 50817726", "50817726", "7726"},
        // With no number after an account label the sort code is all the statement names.
        {"Business Current Account   Sort code 20-44-91", "20-44-91", "4491"},
    };
    const Converter converter;
    for (const auto& [accountLine, account, accountID] : statements) {
        SCOPED_TRACE(accountLine);
        const auto result =
            converter.convert(fixtures::statementPDF(businessAccount(accountLine)), "march.pdf");
        EXPECT_EQ(result.info.accountNumber, account);
        const auto ofx = converter.export_(result, ExportFormat::ofx, ExportOptions{}, 0);
        EXPECT_THAT(std::string(ofx.begin(), ofx.end()),
                    ::testing::HasSubstr("<ACCTID>" + std::string(accountID) + "</ACCTID>"));
    }
}

// A balance quoted in a transaction's description («Abrechnung Kontostand am 29.03.2018 9.432,69
// siehe Anlage») became the statement's closing balance.
TEST(ConverterBankFilesTest, TakesNoStatementBalanceFromATransactionsDescription) {
    const std::string rows =
        "03.03.2018;Kaffeehaus;-4,50\n"
        "10.03.2018;Kunde Adler;172,00\n"
        "17.03.2018;Buchladen;-12,94\n"
        "29.03.2018;Abrechnung Kontostand am 29.03.2018 9.432,69 siehe Anlage;0,00\n"
        "30.03.2018;Kunde Brandt;80,00\n";
    const std::string header = "Buchungstag;Verwendungszweck;Betrag\n";
    const Converter converter;
    const auto quoted = converter.convert(csvBytes(header + rows), "maerz.csv");
    ASSERT_EQ(quoted.transactions.size(), 5u);
    EXPECT_EQ(quoted.info.closingBalance, std::nullopt);
    EXPECT_EQ(quoted.reconciliation.status, ReconciliationStatus::notCheckable());
    const auto ofx = converter.export_(quoted, ExportFormat::ofx, ExportOptions{}, 0);
    EXPECT_THAT(std::string(ofx.begin(), ofx.end()), ::testing::Not(::testing::HasSubstr("9432.69")));

    // Balance rows of their own still give the statement's balances.
    const auto printed = converter.convert(
        csvBytes(header + "01.03.2018;Anfangssaldo;9.267,19\n" + rows + "31.03.2018;Kontostand;9.501,75\n"),
        "maerz.csv");
    EXPECT_EQ(printed.transactions.size(), 5u);
    EXPECT_EQ(printed.info.openingBalance, dec("9267.19"));
    EXPECT_EQ(printed.info.closingBalance, dec("9501.75"));
    expectBalanced(printed);
}

// A number column after the balance («…,Amount,Type,Balance,Ref») made the guard for a balance split
// over two cells take the balance rows' figures from their text, 0.00 and 0.00.
TEST(ConverterBankFilesTest, TakesABalanceRowsWholeFigureFromItsBalanceColumn) {
    const std::tuple<std::string_view, std::string_view> statements[] = {
        {"Date,Description,Amount,Type,Balance,Ref\n"
         "2024-03-01,Opening balance,0.00,TFR,1000.00,4710\n"
         "2024-03-05,Grocer,-54.50,POS,945.50,4711\n"
         "2024-03-15,Salary,150.00,BGC,1095.50,4712\n"
         "2024-03-31,Closing balance,0.00,TFR,1095.50,4713\n",
         "1095.50"},
        // The splits the guard is for: an unquoted balance whose thousands stand in the balance
        // cell, and an unquoted amount that pushes the balance out of its column.
        {"Date,Description,Amount,Balance\n"
         "2024-03-01,Balance brought forward,0.00,1,000.00\n"
         "2024-03-05,Grocer,-54.50,945.50\n"
         "2024-03-15,Salary,150.00,1,095.50\n"
         "2024-03-31,Balance carried forward,0.00,1,095.50\n",
         "1095.50"},
        {"Date,Description,Amount,Balance,Ref\n"
         "2024-03-01,Opening balance,0.00,1000.00,4710\n"
         "2024-03-05,Grocer,-54.50,945.50,4711\n"
         "2024-03-15,Salary,1150.00,2095.50,4712\n"
         "2024-03-31,Closing balance,1,000.00,2,095.50,4713\n",
         "2095.50"},
    };
    for (const auto& [csv, closing] : statements) {
        SCOPED_TRACE(csv);
        const auto result = Converter().convert(csvBytes(csv), "march.csv");
        EXPECT_EQ(result.info.openingBalance, dec("1000.00"));
        EXPECT_EQ(result.info.closingBalance, dec(closing));
        expectBalanced(result);
    }
}

// Rows after the last transaction whose only cells are a label and a figure were glued onto the last
// description («Client Brandt 1234.56») in every export. Lines that continue a description still do.
TEST(ConverterBankFilesTest, NeverGluesALabelAndItsFigureOntoTheLastDescription) {
    const std::string rows =
        "03/03/2025,Coffee House,-4.50\n"
        "10/03/2025,Client Adler,172.00\n"
        "17/03/2025,Bookshop,-12.94\n"
        "24/03/2025,Client Brandt,80.00\n";
    const std::tuple<std::string, std::string_view, std::vector<std::int64_t>> statements[] = {
        {"Date,Description,Amount\n" + rows + "Total,234.56\n", "Client Brandt", {3}},
        {"Date,Description,Amount\n" + rows + "Balance,1234.56\n", "Client Brandt", {3}},
        {"Date,Description,Amount,Currency\n" + rows + "Balance,1234.56,,EUR\n", "Client Brandt", {3}},
        {"Buchungstag;Verwendungszweck;Betrag\n03.03.2025;Kaffeehaus;-4,50\n24.03.2025;Client Brandt;80,00\n"
         "Saldo neu;1.234,56\n",
         "Client Brandt",
         {1}},
        // Description lines of the last transaction, wherever they start.
        {"Date,Description,Amount\n" + rows + ",Invoice 2025-03\n", "Client Brandt Invoice 2025-03", {3, 4}},
        {"Date,Description,Amount\n" + rows + "Note,see invoice 17.50\n",
         "Client Brandt see invoice 17.50",
         {3, 4}},
    };
    const Converter converter;
    for (const auto& [csv, description, rowIndices] : statements) {
        SCOPED_TRACE(csv);
        const auto result = converter.convert(csvBytes(csv), "march.csv");
        ASSERT_FALSE(result.transactions.empty());
        EXPECT_EQ(result.transactions.back().description, description);
        EXPECT_EQ(result.transactions.back().rowIndices, rowIndices);
        EXPECT_EQ(result.transactions.back().amount, dec("80.00"));
    }
}

// Savings accounts that print an old and a new balance ("Alter Saldo" … "Neuer Saldo", and their
// French and Dutch kin) read as cards: every deposit went out as spending, under "Balanced". A card
// that names itself keeps its flip.
TEST(ConverterBankFilesTest, ReadsAnAccountsDepositsAsMoneyInWhateverBalancePhrasesItPrints) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> amounts;
        bool card;
    } cases[] = {
        {"German savings account",
         "Sparkonto DE12 5001 0517 0648 4898 90\nAlter Saldo 1.000,00 EUR\nDatum;Verwendungszweck;Betrag\n"
         "04.03.2024;Einzahlung;200,00\n11.03.2024;Zinsgutschrift;1,25\n15.03.2024;Abhebung;-50,00\n"
         "22.03.2024;Einzahlung;200,00\n28.03.2024;Dauerauftrag;100,00\nNeuer Saldo 1.451,25 EUR\n",
         {"200.00", "1.25", "-50.00", "200.00", "100.00"},
         false},
        {"French savings book",
         "Livret A\nSolde pr\u00E9c\u00E9dent 1 000,00\nDate;Libell\u00E9;Montant\n"
         "04/03/2024;Versement;200,00\n11/03/2024;Int\u00E9r\u00EAts;1,25\n15/03/2024;Retrait;-50,00\n"
         "22/03/2024;Versement;200,00\n28/03/2024;Virement permanent;100,00\nNouveau solde 1 451,25\n",
         {"200.00", "1.25", "-50.00", "200.00", "100.00"},
         false},
        {"Dutch savings account",
         "Spaarrekening\nVorig saldo 1.000,00\nDatum;Omschrijving;Bedrag\n"
         "04-03-2024;Storting;200,00\n11-03-2024;Rente;1,25\n15-03-2024;Opname;-50,00\n"
         "22-03-2024;Storting;200,00\n28-03-2024;Periodieke overboeking;100,00\nNieuw saldo 1.451,25\n",
         {"200.00", "1.25", "-50.00", "200.00", "100.00"},
         false},
        {"German card printing spending positive",
         "Kreditkartenabrechnung\nAlter Saldo 1.000,00 EUR\nDatum;Verwendungszweck;Betrag\n"
         "04.03.2024;Hotel;200,00\n11.03.2024;Tankstelle;1,25\n15.03.2024;Zahlung;-50,00\n"
         "22.03.2024;Hotel;200,00\n28.03.2024;Buchhandlung;100,00\nNeuer Saldo 1.451,25 EUR\n",
         {"-200.00", "-1.25", "50.00", "-200.00", "-100.00"},
         true},
    };
    const Converter converter;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto result = converter.convert(csvBytes(each.text), "konto.csv");
        std::vector<platform::Decimal> expected;
        for (const std::string& amount : each.amounts) expected.push_back(dec(amount));
        EXPECT_EQ(amountsOf(result), expected) << ::testing::PrintToString(result.issues);
        EXPECT_EQ(result.mapping.invertSign, each.card);
        EXPECT_EQ(Converter::readsAsCard(result), each.card);
        EXPECT_EQ(result.info.openingBalance, dec("1000.00"));
        EXPECT_EQ(result.info.closingBalance, dec("1451.25"));
        expectBalanced(result);
    }
}

// A closing balance row whose label runs on ("Closing balance as at 31/03/2024") was read as a
// +1,095.50 transaction and the statement's closing lost. A row that only quotes a balance, or
// whose figure is no balance the rows lead to, stays a transaction.
TEST(ConverterBankFilesTest, ReadsAClosingBalanceRowWhateverWordsFollowItsLabel) {
    const std::string header = "Date,Description,Amount\n01/03/2024,Opening balance,1000.00\n";
    const std::string rows = "05/03/2024,Grocer,-54.50\n12/03/2024,Salary,200.00\n20/03/2024,Cafe,-50.00\n";
    const Converter converter;
    for (const std::string label : {"Closing balance as at 31/03/2024",
                                    "Balance carried forward to next statement",
                                    "Closing balance on your account"}) {
        SCOPED_TRACE(label);
        const auto result =
            converter.convert(csvBytes(header + rows + "31/03/2024," + label + ",1095.50\n"), "march.csv");
        EXPECT_EQ(amountsOf(result), (std::vector{dec("-54.50"), dec("200.00"), dec("-50.00")}));
        EXPECT_EQ(result.info.openingBalance, dec("1000.00"));
        EXPECT_EQ(result.info.closingBalance, dec("1095.50"));
        expectBalanced(result);
    }

    // With a balance column, the row's balance is the last row's.
    const auto withBalances = converter.convert(
        csvBytes("Date,Description,Amount,Balance\n05/03/2024,Grocer,-54.50,945.50\n"
                 "12/03/2024,Salary,200.00,1145.50\n31/03/2024,Closing balance as at 31/03/2024,1145.50,\n"),
        "march.csv");
    EXPECT_EQ(amountsOf(withBalances), (std::vector{dec("-54.50"), dec("200.00")}));
    EXPECT_EQ(withBalances.info.closingBalance, dec("1145.50"));

    // A fee whose description names the closing balance, and one quoting a balance in its text.
    const auto transactions =
        converter.convert(csvBytes(header + rows +
                                   "25/03/2024,Closing balance as at 25/03/2024 1095.50 see note,-4.00\n"
                                   "31/03/2024,Closing balance adjustment fee as "
                                   "agreed,-5.00\n31/03/2024,Closing balance,1086.50\n"),
                          "march.csv");
    EXPECT_EQ(amountsOf(transactions),
              (std::vector{dec("-54.50"), dec("200.00"), dec("-50.00"), dec("-4.00"), dec("-5.00")}));
    EXPECT_EQ(transactions.info.closingBalance, dec("1086.50"));
    expectBalanced(transactions);
}

// Money out headed "Withdrawn" (British building societies) or "Belastung" (Swiss banks) was no
// money column: the statement was off and its money out "not readable".
TEST(ConverterBankFilesTest, ReadsMoneyOutAndInAsBuildingSocietiesAndSwissBanksHeadThem) {
    const std::string_view files[] = {
        "Date,Description,Withdrawn,Paid in,Balance\n"
        "03/03/2025,Coffee House,4.50,,995.50\n"
        "10/03/2025,Client Adler,,172.00,1167.50\n"
        "17/03/2025,Bookshop,12.94,,1154.56\n"
        "24/03/2025,Client Brandt,,80.00,1234.56\n",
        "Datum;Text;Belastung;Gutschrift;Saldo\n"
        "03.03.2025;Kaffee;4.50;;995.50\n"
        "10.03.2025;Kunde Adler;;172.00;1167.50\n"
        "17.03.2025;Buchhandlung;12.94;;1154.56\n"
        "24.03.2025;Kunde Brandt;;80.00;1234.56\n",
        // The neighbour that read right already.
        "Date,Description,Paid out,Paid in,Balance\n"
        "03/03/2025,Coffee House,4.50,,995.50\n"
        "10/03/2025,Client Adler,,172.00,1167.50\n"
        "17/03/2025,Bookshop,12.94,,1154.56\n"
        "24/03/2025,Client Brandt,,80.00,1234.56\n",
    };
    for (const std::string_view csv : files) {
        SCOPED_TRACE(csv);
        const auto result = Converter().convert(csvBytes(csv), "march.csv");
        EXPECT_THAT(result.mapping.roles,
                    ::testing::ElementsAre(ColumnRole::date,
                                           ColumnRole::description,
                                           ColumnRole::debit,
                                           ColumnRole::credit,
                                           ColumnRole::balance));
        EXPECT_THAT(amountsOf(result),
                    ::testing::ElementsAre(dec("-4.50"), dec("172.00"), dec("-12.94"), dec("80.00")));
        expectBalanced(result);
    }
}
}  // namespace
}  // namespace mirovan::bank_files
