/*
 * Answers which transactions match a search, as positions in a chosen order. shown starts from a
 * cached order, or from its last answer when the new query can only narrow it, and tests each
 * candidate's search text. The const methods fill the mutable caches, so calls on one index must
 * not overlap between threads.
 */
#include "app/model/TxRowsIndex.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "app/model/ReviewRows.h"

namespace mirovan {
namespace {
// Must stay below the size of m_orders, which it indexes.
std::size_t slot(TxSort sort) {
    switch (sort) {
        case TxSort::statement: return 0;
        case TxSort::dateAscending: return 1;
        case TxSort::dateDescending: return 2;
    }
    return 0;
}
}  // namespace

// The flagged ids are read through m_result, which is declared first and so already set; `result`
// itself has been moved from.
TxRowsIndex::TxRowsIndex(std::shared_ptr<const ConversionResult> result)
    : m_result(std::move(result)), m_flagged(flaggedTransactionIDs(*m_result)) {}

const std::vector<std::uint32_t>& TxRowsIndex::order(TxSort sort) const {
    std::optional<std::vector<std::uint32_t>>& cached = m_orders[slot(sort)];
    if (cached) return *cached;
    const auto& transactions = m_result->transactions;
    std::vector<std::uint32_t> positions(transactions.size());
    std::iota(positions.begin(), positions.end(), 0U);
    // Stable, so equal dates keep the statement's order.
    if (sort == TxSort::dateAscending) {
        std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
            return transactions[a].date < transactions[b].date;
        });
    } else if (sort == TxSort::dateDescending) {
        std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
            return transactions[b].date < transactions[a].date;
        });
    }
    return cached.emplace(std::move(positions));
}

std::vector<std::uint32_t> TxRowsIndex::shown(std::string_view query, TxSort sort) const {
    std::string needle = searchNeedle(query);
    if (needle.empty()) return order(sort);
    // Typing on at the end of a word keeps only lines the shorter query kept.
    const bool narrows = m_last && m_last->sort == sort && needle.find(m_last->needle) != std::string::npos;
    // Going from "cof" to "coffee" searches only the lines kept for "cof", since a text with the
    // longer word also has the shorter.
    const std::vector<std::uint32_t>& candidates = narrows ? m_last->positions : order(sort);
    if (!m_blobs) m_blobs = searchBlobs(m_result->transactions);
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    std::vector<std::uint32_t> kept;
    for (const std::uint32_t position : candidates) {
        const std::string& blob = (*m_blobs)[position];
        if (std::search(blob.begin(), blob.end(), searcher) != blob.end()) kept.push_back(position);
    }
    // Replaced only after the loop: `candidates` may refer to the old answer, and the searcher
    // holds iterators into `needle`.
    m_last = LastAnswer{.needle = std::move(needle), .sort = sort, .positions = kept};
    return kept;
}
}  // namespace mirovan
