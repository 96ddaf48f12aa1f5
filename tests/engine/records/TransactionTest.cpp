/*
 * Checks that transactions compare and hash their amounts by value, whatever the trailing zeros.
 */
#include "engine/records/Transaction.h"

#include <gtest/gtest.h>

#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

using namespace mirovan;

TEST(TransactionTest, EqualsAndHashesAmountsByValue) {
    const Transaction transaction{.id = 1, .date = {2024, 1, 2}, .amount = dec("1.5"), .balance = dec("10")};
    Transaction other = transaction;
    other.amount = dec("1.50");
    other.balance = dec("10.00");
    EXPECT_EQ(other, transaction);
    EXPECT_EQ(std::hash<Transaction>{}(other), std::hash<Transaction>{}(transaction));
    // An absent balance is unequal to a balance of 10.
    other.balance.reset();
    EXPECT_NE(other, transaction);
}
