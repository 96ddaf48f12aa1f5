#pragma once

#include <functional>
#include <iosfwd>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/ExtractedDocument.h"
#include "engine/records/Issue.h"
#include "engine/records/LayoutMapping.h"
#include "engine/records/Reconciliation.h"
#include "engine/records/StatementInfo.h"
#include "engine/records/StatementTable.h"
#include "engine/records/Transaction.h"
#include "platform/HashAll.h"

namespace mirovan {
/// Everything the engine returns for one file.
struct ConversionResult {
    ExtractedDocument document{};
    StatementTable table{};
    LayoutMapping mapping{};
    StatementInfo info{};
    std::vector<Transaction> transactions{};  // in parser order
    Reconciliation reconciliation{};
    std::vector<Issue> issues{};
    bool usedSavedLayout = false;  // the mapping came from the saved layouts
    friend bool operator==(const ConversionResult&, const ConversionResult&) = default;
};

void to_json(nlohmann::json& json, const ConversionResult& value);
void from_json(const nlohmann::json& json, ConversionResult& value);
/// Writes the text `KeyedCoding::write` makes of the result's JSON, a page at a time.
void writeJSON(std::ostream& stream, const ConversionResult& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::ConversionResult> {
    std::size_t operator()(const mirovan::ConversionResult& result) const noexcept {
        return platform::hashAll(result.document,
                                 result.table,
                                 result.mapping,
                                 result.info,
                                 result.transactions,
                                 result.reconciliation,
                                 result.issues,
                                 result.usedSavedLayout);
    }
};
