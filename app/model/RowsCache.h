#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/model/TxSort.h"
#include "engine/records/Transaction.h"

namespace mirovan {
/// A memo of the transactions list's derived data, keyed by the file's version, the search and the sort.
/// Nothing creates one: the list computes its rows afresh each time it is built.
class RowsCache {
public:
    struct Key {
        std::int64_t version = 0;
        std::string search{};
        TxSort sort = TxSort::statement;
        friend bool operator==(const Key&, const Key&) = default;
    };

    std::optional<Key> key{};
    std::vector<Transaction> rowsValue{};
    std::optional<std::int64_t> blobsVersion{};
    std::vector<std::string> blobs{};
    std::optional<std::int64_t> flaggedVersion{};
    std::unordered_set<std::int64_t> flaggedValue{};
    std::int64_t computeCount = 0;
};
}  // namespace mirovan
