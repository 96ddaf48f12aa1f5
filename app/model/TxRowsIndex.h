#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/model/TxSort.h"
#include "engine/records/ConversionResult.h"

namespace mirovan {
/// What the transactions list needs of one result, made once per result: the flagged lines and, when
/// first needed, the search text of every line and each sort order. A keystroke then only picks
/// positions; no line is copied.
class TxRowsIndex {
public:
    explicit TxRowsIndex(std::shared_ptr<const ConversionResult> result);

    [[nodiscard]] const ConversionResult& result() const { return *m_result; }
    [[nodiscard]] const std::shared_ptr<const ConversionResult>& sharedResult() const { return m_result; }
    [[nodiscard]] const Transaction& transaction(std::uint32_t position) const {
        return m_result->transactions[position];
    }
    /// The lines whose search text contains `query` (trimmed, lower-cased, compared by canonical
    /// equivalence) as positions into the result's transactions, in the order `sort` asks.
    [[nodiscard]] std::vector<std::uint32_t> shown(std::string_view query, TxSort sort) const;
    [[nodiscard]] const std::unordered_set<std::int64_t>& flagged() const { return m_flagged; }

private:
    [[nodiscard]] const std::vector<std::uint32_t>& order(TxSort sort) const;

    std::shared_ptr<const ConversionResult> m_result;
    std::unordered_set<std::int64_t> m_flagged;
    mutable std::optional<std::vector<std::string>> m_blobs;
    mutable std::array<std::optional<std::vector<std::uint32_t>>, 3> m_orders;
    /// The last answer: a longer query that contains its query only narrows it.
    struct LastAnswer {
        std::string needle;
        TxSort sort = TxSort::statement;
        std::vector<std::uint32_t> positions;
    };
    mutable std::optional<LastAnswer> m_last;
};
}  // namespace mirovan
