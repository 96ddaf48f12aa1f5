#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/conversion/Converter.h"
#include "engine/reading/Extractor.h"
#include "engine/reading/RecognitionQueue.h"
#include "tests/fixtures/Scans.h"
#include "tests/fixtures/StatementPDF.h"
#include "tests/support/ProgressReports.h"
#include "tests/support/RecordPrinters.h"

// Statements printed, then scanned at 200 dpi: the recognised reading must come out as the
// text PDF's does, however many workers recognise the pages.
namespace mirovan {
namespace {
using fixtures::Bytes;

constexpr double scanDPI = 200;

struct Line {
    std::string date;
    std::string description;
    long cents = 0;
};

// Day, space and short month: the space is about as wide as a narrow letter, and "mrt" or "a"
// are shorter than a capital, so word boxes tight to the ink cut such dates in two.
const std::vector<Line>& dayMonthLines() {
    static const std::vector<Line> lines = {
        {"3 mrt", "Overboeking van reserve", -4520},
        {"12 mrt", "Salaris ACME bv", 250000},
        {"2 apr", "Huur maart", -120000},
        {"15 mei", "Energie van ons c.s.", -8999},
        {"21 jun", "Terugboeking usance", 1250},
        {"4 jul", "Boekhandel aan zee", -2375},
        {"19 aug", "Tankstation Almere", -6110},
        {"9 okt", "Restaurant Zwaan", -5440},
        {"28 nov", "zorg naar uw nummer", -13850},
        {"7 d\u00E9c", "Cadeau Winkel Lyon", -3200},
    };
    return lines;
}

fixtures::StatementLayout dayMonthStatement(std::size_t rowsPerPage) {
    fixtures::StatementLayout layout;
    layout.pageHeight = 360;
    layout.points = 9;
    layout.lineStep = 15;
    layout.rowsPerPage = rowsPerPage;
    layout.title = {
        "Northbank Current Account", "Statement period 01.03.2024 - 31.12.2024", "Opening balance 1,000.00"};
    layout.columns = {
        {"Date", 40, false}, {"Description", 100, false}, {"Amount", 420, true}, {"Balance", 540, true}};
    long balance = 100000;
    for (const Line& line : dayMonthLines()) {
        balance += line.cents;
        layout.rows.push_back({.cells = {line.date,
                                         line.description,
                                         fixtures::amountText(line.cents),
                                         fixtures::amountText(balance)},
                               .wrapped = {}});
    }
    layout.closing = {"Closing balance " + fixtures::amountText(balance)};
    return layout;
}

/// What a reading of the statement must give whatever the source: date, description, amount
/// and balance of each transaction.
std::vector<std::string> transactionsOf(const ConversionResult& result) {
    std::vector<std::string> lines;
    for (const Transaction& transaction : result.transactions) {
        lines.push_back(transaction.date.isoText() + " | " + transaction.description + " | " +
                        transaction.amount.toString() + " | " +
                        (transaction.balance ? transaction.balance->toString() : ""));
    }
    return lines;
}

/// The date, amount and balance of each transaction.
std::vector<std::string> moneyOf(const ConversionResult& result) {
    std::vector<std::string> lines;
    for (const Transaction& transaction : result.transactions) {
        lines.push_back(transaction.date.isoText() + " | " + transaction.amount.toString() + " | " +
                        (transaction.balance ? transaction.balance->toString() : ""));
    }
    return lines;
}

TEST(ScannedStatementTest, ReadsDayAndShortMonthDatesAsTheTextPDFDoes) {
    // Issue 19: recognised words take their line's height, so "3 mrt" stays one date.
    const fixtures::StatementLayout layout = dayMonthStatement(40);
    const ConversionResult text = Converter().convert(fixtures::statementPDF(layout), "statement.pdf");
    ASSERT_EQ(text.transactions.size(), dayMonthLines().size()) << ::testing::PrintToString(text.issues);
    ASSERT_EQ(text.reconciliation.status, ReconciliationStatus::balanced());

    const ConversionResult scanned =
        Converter().convert(fixtures::scannedStatementPDF(layout, scanDPI), "scan.pdf");
    EXPECT_EQ(scanned.document.kind, DocumentKind::scannedPDF);
    EXPECT_EQ(transactionsOf(scanned), transactionsOf(text)) << ::testing::PrintToString(scanned.issues);
    EXPECT_EQ(scanned.reconciliation, text.reconciliation);
}

/// `layout` with its lines in `font` at `points`, `lineStep` apart.
fixtures::StatementLayout printedIn(fixtures::StatementLayout layout, std::string font, double points,
                                    double lineStep) {
    layout.font = std::move(font);
    layout.points = points;
    layout.lineStep = lineStep;
    return layout;
}

/// Every fourth row of `layout` with a second description line.
fixtures::StatementLayout withWrappedRows(fixtures::StatementLayout layout) {
    for (std::size_t row = 0; row < layout.rows.size(); row += 4)
        layout.rows[row].wrapped = {"REF " + std::to_string(4200 + row)};
    return layout;
}

TEST(ScannedStatementTest, ReadsCleanScansRowByRowAsTheTextPDF) {
    // Issue 59: a clean scan lost up to half the rows of a page: recognised words, boxed tight
    // to their ink, cut dates such as "01 Mar 2024" in two. One or two pages of each layout.
    const struct {
        const char* name;
        fixtures::StatementLayout layout;
        double dpi;
    } cases[] = {
        {"current account, 10 pt, 40 rows a page", fixtures::currentAccountStatement(40), 300},
        {"dates far from descriptions, 9 pt, 41 rows a page", fixtures::wideDateStatement(41), 200},
        {"serif, 8 pt, money out and in",
         printedIn(fixtures::sampleStatement(30), "DejaVu Serif", 8, 12),
         200},
        {"condensed, 9 pt, dense",
         printedIn(fixtures::currentAccountStatement(40), "DejaVu Sans Condensed", 9, 12.5),
         300},
        {"11 pt with wrapped descriptions",
         withWrappedRows(printedIn(fixtures::wideDateStatement(24), "Noto Sans", 11, 17)),
         200},
    };
    for (const auto& [name, layout, dpi] : cases) {
        SCOPED_TRACE(name);
        const Bytes textPDF = fixtures::statementPDF(layout);
        const ConversionResult text = Converter().convert(textPDF, "statement.pdf");
        ASSERT_EQ(text.transactions.size(), layout.rows.size()) << ::testing::PrintToString(text.issues);
        ASSERT_EQ(text.reconciliation.status, ReconciliationStatus::balanced());

        const ConversionResult scanned = Converter().convert(fixtures::scanOf(textPDF, dpi), "scan.pdf");
        EXPECT_EQ(scanned.document.kind, DocumentKind::scannedPDF);
        EXPECT_EQ(transactionsOf(scanned), transactionsOf(text)) << ::testing::PrintToString(scanned.issues);
        EXPECT_EQ(scanned.reconciliation, text.reconciliation);
    }
}

TEST(ScannedStatementTest, ReadsASpeckledScanAsTheTextPDF) {
    // Issue 59: dust between the columns, read as characters, stacked up in the gaps of the
    // table and joined columns, or left marks in dates, descriptions and amounts.
    const fixtures::StatementLayout layout = fixtures::wideDateStatement(123);
    const Bytes textPDF = fixtures::statementPDF(layout);
    const ConversionResult text = Converter().convert(textPDF, "statement.pdf");
    ASSERT_EQ(text.transactions.size(), layout.rows.size()) << ::testing::PrintToString(text.issues);

    const fixtures::Specks dust{.perSquareInch = 2, .seed = 1, .clearance = 0.1};
    const ConversionResult scanned = Converter().convert(fixtures::scanOf(textPDF, 200, dust), "scan.pdf");
    ASSERT_EQ(scanned.document.pages.size(), 3U);
    EXPECT_EQ(transactionsOf(scanned), transactionsOf(text)) << ::testing::PrintToString(scanned.issues);
    EXPECT_EQ(scanned.reconciliation, text.reconciliation);
}

TEST(ScannedStatementTest, ReadsEveryRowOfAPhotoOrAJPEGScanAsTheTextPDF) {
    // Every row's date, amount and balance must come out as printed; how many descriptions a
    // photo keeps whole is measured by the scan comparison.
    const struct {
        const char* name;
        fixtures::StatementLayout layout;
        fixtures::Capture capture;
    } cases[] = {
        // A phone's picture of a page, turned 1.5 degrees, with noise, as a JPEG: a line drifts by
        // more than its own height across the page, and rows of neighbouring lines were joined
        // and lost.
        {"tilted photo",
         withWrappedRows(fixtures::currentAccountStatement(24)),
         {.dpi = 300, .tiltDegrees = 1.5, .noise = 4, .seed = 7, .jpegQuality = 70}},
        // A JPEG leaves faint specks around thin print, read as marks: digits misread, a minus as
        // "=", rows lost.
        {"fixed-width 9 pt, JPEG 75",
         printedIn(fixtures::wideDateStatement(41), "Nimbus Mono PS", 9, 13.5),
         {.dpi = 300, .jpegQuality = 75}},
        {"fixed-width 8 pt, JPEG 75",
         printedIn(fixtures::wideDateStatement(41), "Nimbus Mono PS", 8, 12),
         {.dpi = 300, .jpegQuality = 75}},
    };
    for (const auto& [name, layout, capture] : cases) {
        SCOPED_TRACE(name);
        const Bytes textPDF = fixtures::statementPDF(layout);
        const ConversionResult text = Converter().convert(textPDF, "statement.pdf");
        ASSERT_EQ(text.transactions.size(), layout.rows.size()) << ::testing::PrintToString(text.issues);
        ASSERT_EQ(text.reconciliation.status, ReconciliationStatus::balanced());

        const ConversionResult scanned =
            Converter().convert(fixtures::capturedScanOf(textPDF, capture), "photo.pdf");
        EXPECT_EQ(scanned.document.kind, DocumentKind::scannedPDF);
        EXPECT_EQ(moneyOf(scanned), moneyOf(text)) << ::testing::PrintToString(scanned.issues);
        EXPECT_EQ(scanned.reconciliation, text.reconciliation);
    }
}

/// A card statement at 8.5 points: dates without the year ("13/07"), small amounts ("2.51"),
/// the year in the statement period and the balance owed above and below the table.
fixtures::StatementLayout smallPrintCardStatement() {
    static const std::vector<std::string> merchants = {"COFFEE CORNER",
                                                       "CITY PARKING",
                                                       "NEWSAGENT 24",
                                                       "BAKERY ROSE",
                                                       "METRO TICKETS",
                                                       "FRUIT STALL",
                                                       "BOOKSHOP 12",
                                                       "PHARMACY WEST",
                                                       "SNACK BAR",
                                                       "LAUNDRY 7"};
    fixtures::StatementLayout layout;
    layout.points = 8.5;
    layout.lineStep = 13;
    layout.title = {
        "Northbank Visa Classic", "Statement period 01/07/2024 - 31/07/2024", "Previous balance 412.87"};
    layout.columns = {{"Date", 40, false}, {"Description", 90, false}, {"Amount", 400, true}};
    long owed = 41287;
    for (std::size_t index = 0; index < 30; ++index) {
        const long cents = 105 + static_cast<long>(index * 7919 % 2400);
        owed += cents;
        const std::string day = std::string(index < 9 ? "0" : "") + std::to_string(index + 1);
        layout.rows.push_back(
            {.cells = {day + "/07", merchants[index % merchants.size()], fixtures::amountText(cents)}});
    }
    layout.closing = {"New balance " + fixtures::amountText(owed)};
    return layout;
}

TEST(ScannedStatementTest, ReadsPagesScannedAt200DpiAtATiltAsTheTextPDF) {
    // An office scanner's 200 dpi with the page laid a degree and a half askew: small print is a few pixels
    // high, and each row drifts across the page.
    const struct {
        const char* name;
        fixtures::StatementLayout layout;
    } cases[] = {
        {"card, 8.5 pt, dates without the year, small amounts", smallPrintCardStatement()},
        {"current account, 10 pt", fixtures::currentAccountStatement(40)},
    };
    for (const auto& [name, layout] : cases) {
        SCOPED_TRACE(name);
        const Bytes textPDF = fixtures::statementPDF(layout);
        const ConversionResult text = Converter().convert(textPDF, "statement.pdf");
        ASSERT_EQ(text.transactions.size(), layout.rows.size()) << ::testing::PrintToString(text.issues);
        ASSERT_EQ(text.reconciliation.status, ReconciliationStatus::balanced());

        const ConversionResult scanned = Converter().convert(
            fixtures::capturedScanOf(textPDF, {.dpi = 200, .tiltDegrees = 1.5}), "scan.pdf");
        EXPECT_EQ(transactionsOf(scanned), transactionsOf(text)) << ::testing::PrintToString(scanned.issues);
        EXPECT_EQ(scanned.reconciliation, text.reconciliation);
    }
}

TEST(ScannedStatementTest, ReadsAGrainyScanAt200DpiAsTheTextPDF) {
    // An office scanner's grain, a pixel in 60 set to a random grey and blurred a little, leaves
    // grey specks beside the figures that were read as stops, colons, digits and minus signs.
    const fixtures::StatementLayout layout = fixtures::wideDateStatement(82);
    const Bytes textPDF = fixtures::statementPDF(layout);
    const ConversionResult text = Converter().convert(textPDF, "statement.pdf");
    ASSERT_EQ(text.transactions.size(), layout.rows.size()) << ::testing::PrintToString(text.issues);

    const ConversionResult scanned = Converter().convert(
        fixtures::capturedScanOf(textPDF, {.dpi = 200, .grain = 1.0 / 60, .blur = fixtures::Blur::slight}),
        "scan.pdf");
    EXPECT_EQ(transactionsOf(scanned), transactionsOf(text)) << ::testing::PrintToString(scanned.issues);
    EXPECT_EQ(scanned.reconciliation, text.reconciliation);
}

/// A German statement in a fixed-width font whose debit and credit columns hold a figure on
/// a few rows only, cents mostly, between the descriptions and the balances.
/// Converts `layout` drawn as a text PDF, which must read whole and balance, and a 300-dpi scan of
/// it, which must read as the text PDF does.
void expectScanReadsAsTheTextPDF(const fixtures::StatementLayout& layout) {
    const Bytes textPDF = fixtures::statementPDF(layout);
    const ConversionResult text = Converter().convert(textPDF, "statement.pdf");
    ASSERT_EQ(text.transactions.size(), layout.rows.size()) << ::testing::PrintToString(text.issues);
    ASSERT_EQ(text.reconciliation.status, ReconciliationStatus::balanced());

    const ConversionResult scanned = Converter().convert(fixtures::scanOf(textPDF, 300), "scan.pdf");
    EXPECT_EQ(transactionsOf(scanned), transactionsOf(text)) << ::testing::PrintToString(scanned.issues);
    EXPECT_EQ(scanned.reconciliation, text.reconciliation);
}

fixtures::StatementLayout sparseDebitAndCreditStatement() {
    fixtures::StatementLayout layout;
    layout.font = "Nimbus Mono PS";
    layout.points = 9;
    layout.lineStep = 13.5;
    layout.title = {
        "Demo Bank plc", "Kontonummer: 815604537", "Anfangssaldo " + fixtures::amountText(2234747)};
    layout.columns = {{"Buchungstag", 40, false},
                      {"Verwendungszweck", 125, false},
                      {"Soll", 345, true},
                      {"Haben", 420, true},
                      {"Kontostand", 565, true}};
    const struct {
        const char* date;
        const char* description;
        long cents;
    } lines[] = {
        {"02/04/2024", "ATM WITHDRAWAL 1.234", -1},
        {"02/04/2024", "Chq 011706", -60},
        {"07/04/2024", "Loyer REF 205448293927", -1},
        {"09/04/2024", "RETRAIT DAB", -1},
        {"09/04/2024", "Gutschrift", 300},
        {"12/04/2024", "DirectDebitCouncilTax8861", -1700},
        {"14/04/2024", "Gehalt Loyer", 1},
        {"16/04/2024", "PRLV SEPA", 5000},
    };
    long balance = 2234747;
    for (const auto& [date, description, cents] : lines) {
        balance += cents;
        const std::string amount = fixtures::amountText(cents < 0 ? -cents : cents);
        layout.rows.push_back({.cells = {date,
                                         description,
                                         cents < 0 ? amount : "",
                                         cents < 0 ? "" : amount,
                                         fixtures::amountText(balance)}});
    }
    layout.closing = {"Endsaldo " + fixtures::amountText(balance)};
    layout.pageFooter = false;
    return layout;
}

TEST(ScannedStatementTest, ReadsAColumnOfFewFiguresBetweenWiderOnes) {
    // Issue 69: on generated statements of this shape the recogniser's layout analysis dropped
    // such a column whole, its heading with it, and every row of the scan was left without an
    // amount. This drawing is read whole either way; it keeps the layout read end to end.
    const fixtures::StatementLayout layout = sparseDebitAndCreditStatement();
    expectScanReadsAsTheTextPDF(layout);
}

TEST(ScannedStatementTest, ReadsADashSetCloseBeforeItsFigureAsItsSign) {
    // A dash set close before a figure may be boxed with the figure's first digit and read as
    // that digit alone: the debit came out a credit.
    const struct {
        const char* name;
        const char* dash;
        const char* font;
    } cases[] = {
        {"en dash, serif", "\u2013", "Nimbus Roman"},
        {"minus sign, serif", "\u2212", "Nimbus Roman"},
        {"hyphen, sans", "-", "Nimbus Sans"},
    };
    for (const auto& [name, dash, font] : cases) {
        SCOPED_TRACE(name);
        fixtures::StatementLayout layout = printedIn(fixtures::wideDateStatement(30), font, 10, 15);
        for (fixtures::StatementRow& row : layout.rows) {
            for (std::string& cell : row.cells) {
                if (cell.starts_with('-')) cell.replace(0, 1, dash);
            }
        }
        expectScanReadsAsTheTextPDF(layout);
    }
}

/// `cents` as a French statement prints it: a sign set a space apart, groups of three parted by
/// spaces and a decimal comma ("- 7 558,96").
std::string frenchFigure(long cents) {
    std::string digits = std::to_string(std::abs(cents) / 100);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), " ");
    const long hundredths = std::abs(cents) % 100;
    return (cents < 0 ? "- " : "") + digits + (hundredths < 10 ? ",0" : ",") + std::to_string(hundredths);
}

TEST(ScannedStatementTest, ReadsASignSetASpaceBeforeItsFigure) {
    // French figures, the sign a space before the figure and its groups parted by spaces: each
    // word's box widened over its ink ("7" of "- 7 558,96" boxed from its stem elsewhere), the
    // sign still reads as the figure's and the groups as one figure.
    fixtures::StatementLayout layout;
    layout.font = "DejaVu Sans";
    layout.points = 10;
    layout.lineStep = 15;
    layout.columns = {
        {"DATE", 40, false}, {"LIBELLE", 135, false}, {"MONTANT", 414, true}, {"SOLDE", 573, true}};
    const struct {
        const char* date;
        const char* description;
        long cents;
    } rows[] = {
        {"02/01/2023", "TESCO STORES Compra tarjeta", 1},
        {"04/01/2023", "DirectDebitCouncilTax", 1},
        {"05/01/2023", "Prelievo", -6'769},
        {"06/01/2023", "RETRAIT DAB ATM WITHDRAWAL", -755'896},
        {"08/01/2023", "TRANSFER TO 08/01", -3'400},
        {"10/01/2023", "INTEREST", -1},
        {"12/01/2023", "Sous-total", 1},
        {"12/01/2023", "DIRECT DEBIT Uberweisung", -1},
    };
    const long opening = 4'776'349;
    long balance = opening;
    for (const auto& [date, description, cents] : rows) {
        balance += cents;
        layout.rows.push_back(
            {.cells = {date, description, frenchFigure(cents), frenchFigure(balance)}, .wrapped = {}});
    }
    layout.title = {"Demo Bank", "Solde initial " + frenchFigure(opening)};
    layout.closing = {"Solde final " + frenchFigure(balance)};
    expectScanReadsAsTheTextPDF(layout);
}

TEST(ScannedStatementTest, ReadsTwelvePageStatementsAsTheTextPDF) {
    const struct {
        const char* name;
        fixtures::ScannedStatement (*scan)();
    } cases[] = {
        // Issue 69: a clean scan of a layout drawn for no earlier test ("02 Nov", Details, Money out,
        // Money in, Balance) lost rows from its fifth page on and did not balance. The "J" of "TO J
        // BLOGGS" read as "|" in this face on such rows.
        {"dated without the year", &fixtures::twelvePageDetailsScan},
        // Read a line at a time across the page, one page ran the initial of "TO J BLOGGS" into its
        // words ("TOJBLOGGS") and read the blank before a word as marks ("~=SALARY").
        {"current account", &fixtures::twelvePageCurrentAccountScan},
    };
    for (const auto& [name, scan] : cases) {
        SCOPED_TRACE(name);
        const fixtures::ScannedStatement statement = scan();
        const ConversionResult text = Converter().convert(statement.textPDF, "statement.pdf");
        ASSERT_EQ(text.transactions.size(), 470U) << ::testing::PrintToString(text.issues);
        ASSERT_EQ(text.reconciliation.status, ReconciliationStatus::balanced());

        const ConversionResult scanned = Converter().convert(statement.scan, "scan.pdf");
        ASSERT_EQ(scanned.document.pages.size(), 12U);
        EXPECT_EQ(transactionsOf(scanned), transactionsOf(text)) << ::testing::PrintToString(scanned.issues);
        EXPECT_EQ(scanned.reconciliation, text.reconciliation);
    }
}

TEST(ScannedStatementTest, ReadsAnItalianScanWhoseFirstPageIsMostlyNamesAsTheTextPDF) {
    // Issue 69: a first page of names and figures taught English alone, and the second page, read
    // in English, gave "199771" for "199,71" without reading poorly on the whole.
    const fixtures::ScannedStatement statement = fixtures::twoPageItalianScan();
    const ConversionResult text = Converter().convert(statement.textPDF, "statement.pdf");
    ASSERT_EQ(text.transactions.size(), 60U) << ::testing::PrintToString(text.issues);
    ASSERT_EQ(text.reconciliation.status, ReconciliationStatus::balanced());

    const ConversionResult scanned = Converter().convert(statement.scan, "scan.pdf");
    EXPECT_EQ(transactionsOf(scanned), transactionsOf(text)) << ::testing::PrintToString(scanned.issues);
    EXPECT_EQ(scanned.reconciliation, text.reconciliation);
    ASSERT_GT(scanned.transactions.size(), 37U);
    EXPECT_EQ(scanned.transactions[37].amount.toString(), "-199.71");
}

TEST(ScannedStatementTest, RecognisesThePagesAlikeOnOneWorkerAndOnFour) {
    // Issue 69: which page teaches the document its languages no longer depends on which reaches
    // a recogniser first, so every number of workers reads the pages alike, every time.
    const Bytes scan = fixtures::scannedStatementPDF(dayMonthStatement(4), scanDPI);
    const auto convert = [&](std::size_t workers, std::vector<ConversionProgress>& reports) {
        const RecognitionWorkers chosen(workers);
        return Converter().convert(
            scan, "scan.pdf", [&](const ConversionProgress& report) { reports.push_back(report); });
    };
    std::vector<ConversionProgress> oneWorkerReports;
    std::vector<ConversionProgress> fourWorkerReports;
    const nlohmann::json oneWorker = convert(1, oneWorkerReports);
    const nlohmann::json fourWorkers = convert(4, fourWorkerReports);
    EXPECT_EQ(fourWorkers.dump(), oneWorker.dump());
    for (const std::size_t workers : {2, 3, 8, 3}) {
        SCOPED_TRACE(workers);
        std::vector<ConversionProgress> ignored;
        EXPECT_EQ(nlohmann::json(convert(workers, ignored)).dump(), oneWorker.dump());
    }

    // One page at a time: each page is announced as the pages before it are done, and its
    // recognition moves the fraction on towards the next page's.
    using Phase = ConversionProgress::Phase;
    EXPECT_THAT(announcements(oneWorkerReports),
                testing::ElementsAre(ConversionProgress{Phase::reading, 1, 3, 0.0},
                                     ConversionProgress{Phase::recognizing, 1, 3, 0.3 / 3},
                                     ConversionProgress{Phase::reading, 2, 3, 1.0 / 3},
                                     ConversionProgress{Phase::recognizing, 2, 3, 1.3 / 3},
                                     ConversionProgress{Phase::reading, 3, 3, 2.0 / 3},
                                     ConversionProgress{Phase::recognizing, 3, 3, 2.3 / 3},
                                     ConversionProgress{Phase::analyzing, 3, 3, 0.95}));
    // The analysis starts at its own fixed fraction, so only extraction's reports are compared.
    for (std::size_t i = 1; i + 1 < oneWorkerReports.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(oneWorkerReports[i]));
        EXPECT_GT(oneWorkerReports[i].fraction, oneWorkerReports[i - 1].fraction);
        EXPECT_EQ(oneWorkerReports[i].pagesDone, std::nullopt);
    }
    EXPECT_GT(oneWorkerReports.size(), announcements(oneWorkerReports).size() + 3);

    // Pages at once: the fraction counts the pages recognised ahead as well, so it never falls
    // back, and from the first page's recognition on the reports say how many pages are done.
    ASSERT_EQ(fourWorkerReports.back(), (ConversionProgress{Phase::analyzing, 3, 3, 0.95}));
    std::int64_t pagesDone = 0;
    for (std::size_t i = 1; i + 1 < fourWorkerReports.size(); ++i) {
        const ConversionProgress& report = fourWorkerReports[i];
        SCOPED_TRACE(testing::PrintToString(report));
        EXPECT_GE(report.fraction, fourWorkerReports[i - 1].fraction);
        ASSERT_TRUE(report.pagesDone.has_value());
        EXPECT_GE(*report.pagesDone, std::max(pagesDone, report.page - 1));
        EXPECT_LE(*report.pagesDone, 3);
        pagesDone = *report.pagesDone;
    }
}
}  // namespace
}  // namespace mirovan
