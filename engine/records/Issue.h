#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/IssueKind.h"
#include "engine/records/IssueSeverity.h"
#include "platform/HashAll.h"

namespace mirovan {
/// One finding shown to the user.
struct Issue {
    IssueKind kind = IssueKind::noTableFound;
    IssueSeverity severity = IssueSeverity::info;
    std::string message{};
    std::optional<std::int64_t> transactionID{};  // the id of the transaction it is about
    std::optional<std::int64_t> rowIndex{};       // the position of the table row it is about
    friend bool operator==(const Issue&, const Issue&) = default;
};

void to_json(nlohmann::json& json, const Issue& value);
void from_json(const nlohmann::json& json, Issue& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::Issue> {
    std::size_t operator()(const mirovan::Issue& issue) const noexcept {
        return platform::hashAll(
            issue.kind, issue.severity, issue.message, issue.transactionID, issue.rowIndex);
    }
};
