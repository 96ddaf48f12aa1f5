/*
 * Pins down which section a statement heading opens, by giving classifySection headings in
 * English, German and Spanish with the kind expected for each. An empty optional means that the
 * text is no section heading. The first test is a table run by one loop; the second fixes which
 * kind wins when a heading holds phrases of two kinds.
 */
#include "engine/text/SectionKind.h"

#include <optional>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

namespace mirovan {
namespace {
TEST(SectionKindTest, ClassifiesHeadings) {
    // Many rows differ from a neighbour in one respect, which shows where a rule ends.
    // "Transactions" is posted, but "Transactions for account 1234" is nothing, while a date, a
    // count or "continued" after a known phrase does no harm. "Daily ledger balances" has one word
    // inside the phrase and is daily; "Daily interest on balance" has two and is not.
    const std::tuple<std::string_view, std::optional<SectionKind>> cases[] = {
        {"Deposits and Additions", SectionKind::credits},
        {"Deposits and Additions (continued)", SectionKind::credits},
        {"Checks Paid 12/31", SectionKind::debits},
        {"Checks Paid 2 of 3", SectionKind::debits},
        {"Pending transactions as of 12/31", SectionKind::pending},
        {"Daily Balance Summary", SectionKind::daily},
        {"Purchases at merchant abroad in March", std::nullopt},
        {"Purchases and cash advances", SectionKind::debits},
        {"Interest", SectionKind::debits},
        {"Interest charges", SectionKind::ignore},
        {"Your account messages for March", SectionKind::ignore},
        {"Transactions", SectionKind::posted},
        {"Transactions for account 1234", std::nullopt},
        {"Transaction history cont.", SectionKind::posted},
        {"Vorgemerkte Umsätze", SectionKind::pending},
        {"Tägliche Salden", std::nullopt},
        {"Täglicher Saldo", SectionKind::daily},
        {"Money in continuation", SectionKind::credits},
        {"Einzahlungen und Gutschriften", SectionKind::credits},  // leading phrase
        {"Withdrawals and other subtractions continued", SectionKind::debits},
        {"one two three four five six seven eight nine ten", std::nullopt},
        {"Deposits 1 2 3 4 5 6 7 8 9", std::nullopt},  // ten words with the numbers
        {"12 31 2024", std::nullopt},
        {"", std::nullopt},
        // The same headings with and without characters outside ASCII.
        {"Deposits and Additions - continued", SectionKind::credits},
        {"Deposits and Additions \u2013 continued", SectionKind::credits},
        {"DAILY BALANCE SUMMARY", SectionKind::daily},
        {"Daily balance summary \u00b7 March", SectionKind::daily},
        {"Rewards: balance by date", SectionKind::daily},
        {"Money out", SectionKind::debits},
        {"Money out \u20ac", SectionKind::debits},
        {"Date Description Money out Money in Balance", std::nullopt},
        {"Date Description Money out Money in Balance \u20ac", std::nullopt},
        {"Page 2 of 20", std::nullopt},
        {"2024 12 31", std::nullopt},
        {"\u2013 \u2013", std::nullopt},
        // A daily-balance phrase with a word inside it; further apart the words say something else.
        {"DAILY ENDING BALANCE", SectionKind::daily},
        {"Daily ledger balances", SectionKind::daily},
        {"Saldo medio diario", SectionKind::daily},
        {"Daily closing balance", SectionKind::daily},
        {"Daily cash withdrawal balance", std::nullopt},
        {"Daily interest on balance", std::nullopt},
        {"Balance due by due date", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // The expectation below is shared by all rows, so the trace is what names the heading in a
        // failure.
        SCOPED_TRACE(text);
        EXPECT_EQ(classifySection(text), expected);
    }
}

TEST(SectionKindTest, SearchesDailyBeforePendingAndIgnore) {
    // "balance summary" (daily) and "rewards" (ignore) both occur; daily is searched first.
    EXPECT_EQ(classifySection("Rewards balance summary"), SectionKind::daily);
    // "pending" and "rewards" belong to different kinds here, and pending must be found before
    // ignore, or pending entries would be skipped under such a heading.
    EXPECT_EQ(classifySection("Pending rewards"), SectionKind::pending);
}
}  // namespace
}  // namespace mirovan
