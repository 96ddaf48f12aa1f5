#include "app/model/TxRowsIndex.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/Formatters.h"
#include "app/model/ReviewRows.h"
#include "tests/support/Decimals.h"

namespace mirovan {
namespace {
std::shared_ptr<const ConversionResult> statement() {
    auto result = std::make_shared<ConversionResult>();
    const char* const payees[] = {"Shop Corner", "Shopping Mall", "Bookshop", "Caf\u00e9 Shop", "Rent"};
    for (std::int64_t id = 0; id < 40; ++id) {
        result->transactions.push_back(
            Transaction{.id = 100 + id,
                        .date = {2024, 1 + (id * 7) % 12, 1 + id % 5},
                        .description = std::string(payees[id % 5]) + " " + std::to_string(id),
                        .amount = dec("-" + std::to_string(id * 13 % 50) + ".25")});
    }
    return result;
}

std::vector<std::int64_t> idsAt(const TxRowsIndex& index, const std::vector<std::uint32_t>& positions) {
    std::vector<std::int64_t> ids;
    for (const std::uint32_t position : positions) ids.push_back(index.transaction(position).id);
    return ids;
}

// Each answer is what a fresh search of all lines gives, however the query and the order got there:
// the remembered last answer may only narrow a query that contains its own, in the same order.
TEST(TxRowsIndexTest, EveryAnswerIsAFreshSearchsAnswer) {
    const auto result = statement();
    const TxRowsIndex index(result);
    const std::pair<std::string, TxSort> steps[] = {
        {"", TxSort::statement},
        {"s", TxSort::statement},
        {"sh", TxSort::statement},
        {"shop", TxSort::statement},
        {"shop 2", TxSort::statement},  // narrows
        {"shop", TxSort::statement},    // widens again
        {"ho", TxSort::statement},      // shorter, not an extension
        {"hop", TxSort::dateDescending},
        {"hop 1", TxSort::dateDescending},
        {"hop 1", TxSort::dateAscending},  // the same query in another order
        {"  HOP 1 ", TxSort::dateAscending},
        {"caf\u00e9", TxSort::statement},
        {"cafe\u0301 shop", TxSort::statement},  // canonically equivalent, and longer
        {"-12.25", TxSort::statement},
        {"nothing", TxSort::statement},
        {"nothing at all", TxSort::statement},
        {"", TxSort::dateDescending},
    };
    for (const auto& [query, sort] : steps) {
        SCOPED_TRACE(query + " " + std::string(rawValue(sort)));
        std::vector<std::int64_t> expected;
        for (const Transaction& tx : filteredSortedRows(result->transactions, nullptr, query, sort))
            expected.push_back(tx.id);
        EXPECT_EQ(idsAt(index, index.shown(query, sort)), expected);
    }
}
// The search text writes dates and two-digit amounts without the general formatters; it must read
// exactly as they do.
TEST(TxRowsIndexTest, SearchTextsWriteDatesAndAmountsAsTheFormattersDo) {
    const std::pair<LocalDate, std::string> cases[] = {
        {{2024, 3, 9}, "-1234567.25"},
        {{12, 1, 1}, "0.05"},
        {{2024, 12, 31}, "-0.50"},
        {{1999, 10, 10}, "999.99"},
        {{2000, 2, 29}, "1000.00"},
        {{2024, 1, 2}, "-100000.10"},
        {{2024, 1, 2}, "12.5"},  // another scale goes the general way
        {{2024, 1, 2}, "-7"},
    };
    for (const auto& [date, amount] : cases) {
        SCOPED_TRACE(amount);
        const Transaction tx{.id = 1, .date = date, .description = "Caf\u00c9 \u00c4", .amount = dec(amount)};
        const std::string separator = "\x01";
        EXPECT_EQ(searchBlobs(std::vector<Transaction>{tx}).front(),
                  "caf\u00e9 \u00e4" + separator + date.isoText() + separator + moneyFormatter(tx.amount) +
                      separator + tx.amount.toString() + separator);
    }
}
}  // namespace
}  // namespace mirovan
