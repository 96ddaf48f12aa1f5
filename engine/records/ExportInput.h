#pragma once

#include <functional>
#include <vector>

#include "engine/records/StatementInfo.h"
#include "engine/records/Transaction.h"
#include "platform/HashAll.h"

namespace mirovan {
/// The statement data handed to the export writers.
struct ExportInput {
    StatementInfo info{};
    std::vector<Transaction> transactions{};
    double generatedAt = 0;  // seconds since 2001-01-01 00:00 UTC
    friend bool operator==(const ExportInput&, const ExportInput&) = default;
};
}  // namespace mirovan

template <>
struct std::hash<mirovan::ExportInput> {
    std::size_t operator()(const mirovan::ExportInput& input) const noexcept {
        return platform::hashAll(input.info, input.transactions, input.generatedAt);
    }
};
