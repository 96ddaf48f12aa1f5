/*
 * Pins down the two plain-text journals, Beancount and Ledger: first the helpers that clean
 * account names and currencies, then whole exports. An export test fills a Journal, which starts
 * as an empty statement with a fixed export time, and reads it back as text in one or both forms.
 * Most of these tests turn on balances: how the opening is dated, and whether the closing is
 * asserted or only commented on. Inside namespace mirovan a plain testing:: means the project's
 * fixtures, so gMock's names need the leading ::.
 */
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/export/Exporter.h"
#include "tests/engine/export/ExportFixtures.h"

namespace mirovan {
namespace {
using testing::day;
using ::testing::HasSubstr;
using testing::line;
using ::testing::Not;

struct Journal : testing::ExportSubject {
    // An empty argument leaves its field as it was; it doesn't clear a balance set earlier.
    Journal& balances(std::optional<std::string_view> opening, std::optional<std::string_view> closing) {
        if (opening) input.info.openingBalance = dec(*opening);
        if (closing) input.info.closingBalance = dec(*closing);
        return *this;
    }
    [[nodiscard]] std::string beancount() const { return exported(ExportFormat::beancount); }
    [[nodiscard]] std::string ledger() const { return exported(ExportFormat::ledger); }
};

// Fits only tests that set EUR and a closing balance of 120. Checked with ends_with, it also shows
// that no assertion follows the comment.
constexpr std::string_view closingComment =
    "; The statement's closing balance is 120.00 EUR, but the transactions don't add up to it,\n"
    "; so no balance assertion is written. Check the statement in Mirovan before relying on these totals.\n";

// A run of characters that aren't allowed becomes one hyphen, and none is left at the end. A
// component must begin with a capital or a digit; where upper-casing can't provide one, as with a
// hyphen or 中文, an X goes in front. An empty result means nothing usable was left.
TEST(JournalExportTest, CleansBeancountComponents) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"my checking", "My-Checking"},
        {"credit card (visa)", "Credit-Card-Visa"},
        {"-abc", "X-abc"},
        {"???", ""},
        {"über konto", "Über-Konto"},
        {"中文", "X中文"},  // no upper case to begin with
        {"2024 savings", "2024-Savings"},
        {"½ share", "Share"},    // numbers that are not decimal digits are not allowed
        {"Cafe\u0301", "Café"},  // composed, so the accent stays with its letter
    };
    for (const auto& [component, expected] : cases) {
        SCOPED_TRACE(component);
        EXPECT_EQ(Exporter::beancountComponent(component), expected);
    }
}

// A name that doesn't begin with a root takes the fallback's, so Food with Expenses:Uncategorized
// becomes Expenses:Food; with an empty fallback the root is Assets. Roots match whatever their
// letter case, and empty parts are dropped. A root alone gets the part Account, since Beancount
// wants something below the root.
TEST(JournalExportTest, BuildsBeancountAccountNames) {
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"Checking", "Assets:Bank", "Assets:Checking"},
        {"liabilities:credit card", "Assets:Bank", "Liabilities:Credit-Card"},
        {"assets", "Assets:Bank", "Assets:Account"},
        {"::", "Assets:Bank", "Assets:Bank"},
        {"", "Assets:Bank", "Assets:Bank"},
        {"Food", "Expenses:Uncategorized", "Expenses:Food"},
        {"EXPENSES::rent", "Assets:Bank", "Expenses:Rent"},
        {"Bank", "", "Assets:Bank"},
    };
    for (const auto& [name, fallback, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Exporter::beancountAccount(name, fallback), expected);
    }
}

// Characters outside the grammar are dropped before the code is judged, so US$ passes as US. EUR-
// still fails, because a hyphen is legal inside a code and isn't trimmed from its end. A code that
// is too long gives USD; it isn't cut to 24.
TEST(JournalExportTest, FollowsBeancountsCurrencyGrammar) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"US$", "US"},
        {"12", "USD"},
        {"€", "USD"},
        {"eur", "EUR"},
        {"BTC.B", "BTC.B"},
        {"EUR-", "USD"},  // must end with a capital or digit
        {"X", "USD"},     // at least two characters
        {"ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD", "USD"},  // at most 24
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Exporter::beancountCurrency(code), expected);
    }
}

// Two spaces or a tab end an account name in Ledger, and a semicolon can start a comment, so a run
// of these shrinks to one space; otherwise the rest of the name would be lost. No-break spaces
// count as well.
TEST(JournalExportTest, MakesLedgerAccountNamesReadable) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"Assets:Checking", "Assets:Checking"},
        {"  Assets:My  Bank;x\t", "Assets:My Bank x"},
        {"Assets:\tCard\u00A0\u00A0Visa", "Assets: Card Visa"},
        {"", "Assets:Bank"},
        {" ;\t ", "Assets:Bank"},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Exporter::ledgerAccount(name, "Assets:Bank"), expected);
    }
}

// Beancount checks a balance at the start of its day, so the opening can share 2024-03-01 with the
// first line. The closing is worked out, as none is given: 0 + 1 = 1.00, dated a day after the
// line so that the line counts. A pad would have nothing to fill, which Beancount reports as an
// error.
TEST(JournalExportTest, WritesAZeroOpeningBalanceWithoutPad) {
    Journal journal;
    journal.options.currency = "EUR";
    journal.input.transactions = {line(day(2024, 3, 1), "x", "1")};
    journal.balances("0", {});
    EXPECT_EQ(journal.beancount(),
              "option \"operating_currency\" \"EUR\"\n\n"
              "2024-02-29 open Assets:Checking EUR\n"
              "2024-02-29 open Expenses:Uncategorized\n"
              "2024-02-29 open Equity:Opening-Balances\n\n"
              "2024-03-01 balance Assets:Checking 0.00 EUR\n\n"
              "2024-03-01 * \"x\"\n"
              "  Assets:Checking  1.00 EUR\n"
              "  Expenses:Uncategorized  -1.00 EUR\n\n"
              "2024-03-02 balance Assets:Checking 1.00 EUR\n");
}

TEST(JournalExportTest, StartsWithTheFirstLineWithoutAnOpeningBalance) {
    Journal journal;
    journal.input.transactions = {line(day(2024, 3, 1), "Say \"hi\" \\o/", "-1", {}, "a\"b")};
    EXPECT_EQ(journal.beancount(),
              "option \"operating_currency\" \"USD\"\n\n"
              "2024-02-29 open Assets:Checking USD\n"
              "2024-02-29 open Expenses:Uncategorized\n\n"
              "2024-03-01 * \"Say \\\"hi\\\" \\\\o/\"\n"
              "  reference: \"a\\\"b\"\n"
              "  Assets:Checking  -1.00 USD\n"
              "  Expenses:Uncategorized  1.00 USD\n\n");
    // Ledger text has no quotes around it, so nothing is escaped here. The second posting has no
    // amount because Ledger derives it from the first.
    EXPECT_EQ(journal.ledger(),
              "; Exported by Mirovan\n\n"
              "2024-03-01 * Say \"hi\" \\o/\n"
              "    ; reference: a\"b\n"
              "    Assets:Checking    -1.00 USD\n"
              "    Expenses:Uncategorized\n\n");
}

// The line of 2024-02-27 lies before the stated period and decides the date: an opening on
// 2024-03-01 would come after money it doesn't include. The pad goes one day earlier still, since
// it must precede the balance it fills.
TEST(JournalExportTest, DatesTheOpeningByTheEarliestDay) {
    Journal journal;
    journal.input.info.periodStart = day(2024, 3, 1);
    journal.input.transactions = {line(day(2024, 3, 1), "a", "1"), line(day(2024, 2, 27), "before", "1")};
    journal.balances("100", {});
    const auto file = journal.beancount();
    EXPECT_THAT(file, HasSubstr("2024-02-26 pad Assets:Checking Equity:Opening-Balances\n"));
    EXPECT_THAT(file, HasSubstr("2024-02-27 balance Assets:Checking 100.00 USD\n"));
    EXPECT_THAT(journal.ledger(), HasSubstr("2024-02-27 * Opening balance\n"));
}

TEST(JournalExportTest, DatesAnUndatedBeancountOpeningByTheExportDay) {
    Journal journal;
    journal.balances("100", {});
    EXPECT_EQ(journal.beancount(),
              "option \"operating_currency\" \"USD\"\n\n"
              "2024-04-01 open Assets:Checking USD\n"
              "2024-04-01 open Expenses:Uncategorized\n"
              "2024-04-01 open Equity:Opening-Balances\n\n"
              "2024-04-01 pad Assets:Checking Equity:Opening-Balances\n"
              "2024-04-02 balance Assets:Checking 100.00 USD\n\n");
    // Without a period start or a line Ledger gets no opening entry, so only the header is left.
    EXPECT_EQ(journal.ledger(), "; Exported by Mirovan\n\n");
}

TEST(JournalExportTest, WritesNamesForEmptyDescriptions) {
    Journal journal;
    journal.input.transactions = {line(day(2024, 3, 1), " \n", "1")};
    EXPECT_THAT(journal.beancount(), HasSubstr("2024-03-01 * \"\"\n"));
    EXPECT_THAT(journal.ledger(), HasSubstr("2024-03-01 * (no description)\n"));
}

// 100 + 5 = 105, not 120. The opening is asserted all the same; only the closing gives way to a
// comment, since a false assertion makes the journal fail its check.
TEST(JournalExportTest, CommentsOnAClosingBalanceTheLinesDoNotReach) {
    Journal journal;
    journal.options.currency = "EUR";
    journal.input.transactions = {line(day(2024, 3, 1), "x", "5")};
    journal.balances("100", "120");
    const auto beancount = journal.beancount();
    EXPECT_THAT(beancount, HasSubstr("2024-03-01 balance Assets:Checking 100.00 EUR\n"));
    EXPECT_TRUE(beancount.ends_with(closingComment));
    const auto ledger = journal.ledger();
    EXPECT_THAT(ledger, HasSubstr("    Assets:Checking    100.00 EUR = 100.00 EUR\n"));
    EXPECT_TRUE(ledger.ends_with(closingComment));
}

TEST(JournalExportTest, AssertsACardClosingBalanceOnlyWhenTheLinesReachIt) {
    // Regression for issue #11: with no opening balance the journal starts at zero.
    Journal journal;
    // Replaces all the options, so the currency has to be set afterwards.
    journal.options = testing::options(AccountKind::creditCard);
    journal.options.currency = "EUR";
    journal.input.transactions = {line(day(2024, 3, 1), "x", "-30")};
    journal.balances({}, "120");
    EXPECT_TRUE(journal.beancount().ends_with(closingComment));
    EXPECT_TRUE(journal.ledger().ends_with(closingComment));

    // Now 0 - 30 reaches the closing balance. Beancount needs the next day for its check, while
    // Ledger checks in file order, so an entry of 0 after the last line is enough, even on the
    // same date.
    journal.input.info.closingBalance = dec("-30");
    EXPECT_TRUE(journal.beancount().ends_with("2024-03-02 balance Assets:Checking -30.00 EUR\n"));
    EXPECT_TRUE(
        journal.ledger().ends_with("2024-03-01 * Closing balance\n"
                                   "    Assets:Checking    0 EUR = -30.00 EUR\n"
                                   "    Equity:Reconciliation\n"));
}

TEST(JournalExportTest, WritesThirdDecimalsSoTheClosingAssertionHolds) {
    // Issue 81 (after issue #11): exactly 100 + 0.005 + 0.005 = 100.01, and so it is written.
    Journal journal;
    journal.options.currency = "EUR";
    // Rounded to cents, each line would be 0.00 or 0.01 and the total 100.00 or 100.02, so the
    // assertion of 100.01 would fail.
    journal.input.transactions = {line(day(2024, 3, 1), "a", "0.005"), line(day(2024, 3, 2), "b", "0.005")};
    journal.balances("100", "100.01");
    EXPECT_THAT(journal.beancount(), HasSubstr("  Assets:Checking  0.005 EUR\n"));
    EXPECT_THAT(journal.beancount(), HasSubstr("2024-03-03 balance Assets:Checking 100.010 EUR\n"));
    EXPECT_THAT(journal.ledger(), HasSubstr("    Assets:Checking    0.005 EUR\n"));
    EXPECT_THAT(journal.ledger(), HasSubstr("    Assets:Checking    0 EUR = 100.010 EUR\n"));
}

TEST(JournalExportTest, OpensEachBeancountAccountOnce) {
    // Regression for issue #11.
    Journal journal;
    journal.input.transactions = {line(day(2024, 3, 1), "x", "1")};
    journal.balances("1", "2");
    // Cleaned for Beancount, this is the very account the opening pad uses, and opening an account
    // twice is an error there.
    journal.options.counterAccount = "equity: opening balances";
    const auto file = journal.beancount();
    // find and rfind would also agree if both found nothing, so the presence of the text is
    // checked first.
    EXPECT_NE(file.find("open Equity:Opening-Balances"), std::string::npos);
    EXPECT_EQ(file.find("open Equity:Opening-Balances"), file.rfind("open Equity:Opening-Balances"));

    journal.options.counterAccount = journal.options.accountName;
    const auto same = journal.beancount();
    EXPECT_EQ(same.find("open Assets:Checking"), same.rfind("open Assets:Checking"));
    // Booked against itself the account stays at its opening balance, so 2 cannot be asserted.
    EXPECT_THAT(same, HasSubstr("closing balance is 2.00 USD"));
    EXPECT_THAT(journal.ledger(), HasSubstr("closing balance is 2.00 USD"));
}

TEST(JournalExportTest, LeavesOutALedgerOpeningItCannotDate) {
    // Without a period start and lines there is no opening entry, so the journal stays at zero.
    Journal journal;
    // The period end is enough to date the Beancount opening, but not the Ledger one.
    journal.input.info.periodEnd = day(2024, 3, 31);
    journal.balances("100", "100");
    EXPECT_EQ(journal.ledger(),
              "; Exported by Mirovan\n\n"
              "; The statement's closing balance is 100.00 USD, but the transactions don't add up to it,\n"
              "; so no balance assertion is written. Check the statement in Mirovan before relying on these "
              "totals.\n");
    // Regression for issue #11: dated by the export day, the opening came after the closing assertion.
    EXPECT_THAT(journal.beancount(),
                HasSubstr("2024-03-30 pad Assets:Checking Equity:Opening-Balances\n"
                          "2024-03-31 balance Assets:Checking 100.00 USD\n"));
    EXPECT_TRUE(journal.beancount().ends_with("2024-04-01 balance Assets:Checking 100.00 USD\n"));
}

TEST(JournalExportTest, UsesCleanLedgerNamesAndQuotesOddCommodities) {
    Journal journal;
    journal.options.accountName = " Assets:My  Bank; ";
    journal.options.counterAccount = "\t";
    // Ledger needs quotes around a commodity with such a character; Beancount has no quoted form
    // and gets the cleaned US.
    journal.options.currency = "US$";
    journal.input.transactions = {line(day(2024, 3, 1), "x", "1")};
    EXPECT_EQ(journal.ledger(),
              "; Exported by Mirovan\n\n"
              "2024-03-01 * x\n"
              "    Assets:My Bank    1.00 \"US$\"\n"
              "    Expenses:Uncategorized\n\n");
    EXPECT_THAT(journal.beancount(), HasSubstr("  Assets:My-Bank  1.00 US\n"));
    EXPECT_THAT(journal.beancount(), Not(HasSubstr("\"US$\"")));
}
// A posting must stay on one line whatever the currency holds. Control characters inside it become
// a space, those at its ends vanish, and the result is upper-cased and quoted. A quote would end
// the quoted commodity early, so it is dropped, and if nothing remains USD is used.
TEST(JournalExportTest, KeepsControlCharactersOfTheCurrencyOutOfLedgerLines) {
    // The length 4 is passed because the literal would otherwise be read only up to its NUL, as E.
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"EUR\n2024-01-01 * Injected", "\"EUR 2024-01-01 * INJECTED\""},
        {"EU\rR", "\"EU R\""},
        {std::string_view("E\0UR", 4), "\"E UR\""},
        {"\x1B[31mEUR", "\"[31MEUR\""},
        {"\n\"\n", "USD"},
    };
    for (const auto& [currency, commodity] : cases) {
        SCOPED_TRACE(currency);
        Journal journal;
        journal.options.currency = std::string(currency);
        journal.input.transactions = {line(day(2024, 3, 1), "x", "1")};
        EXPECT_EQ(journal.ledger(),
                  "; Exported by Mirovan\n\n"
                  "2024-03-01 * x\n"
                  "    Assets:Checking    1.00 " +
                      std::string(commodity) +
                      "\n"
                      "    Expenses:Uncategorized\n\n");
    }
}
}  // namespace
}  // namespace mirovan
