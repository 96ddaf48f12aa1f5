/*
 * Maps issue kinds to the text that stands for them in JSON, and reads that text back through the
 * shared raw value rules.
 */
#include "engine/records/IssueKind.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
std::string_view rawValue(IssueKind kind) {
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // without its text.
    switch (kind) {
        case IssueKind::noTableFound: return "noTableFound";
        case IssueKind::unbalanced: return "unbalanced";
        case IssueKind::runningBalanceMismatch: return "runningBalanceMismatch";
        case IssueKind::unreadableDate: return "unreadableDate";
        case IssueKind::unreadableAmount: return "unreadableAmount";
        case IssueKind::ambiguousDateOrder: return "ambiguousDateOrder";
        case IssueKind::lowConfidenceText: return "lowConfidenceText";
        case IssueKind::noBalancesFound: return "noBalancesFound";
        case IssueKind::missingColumnRole: return "missingColumnRole";
        case IssueKind::inheritedDate: return "inheritedDate";
        case IssueKind::multipleAccounts: return "multipleAccounts";
        case IssueKind::pendingIgnored: return "pendingIgnored";
        case IssueKind::signsFlipped: return "signsFlipped";
    }
    // Reached only by a number cast to the enum that matches no case; the result is then empty.
    return {};
}

void to_json(nlohmann::json& json, IssueKind value) { json = KeyedCoding::encode(value); }

void from_json(const nlohmann::json& json, IssueKind& value) {
    // Unknown text throws a DecodingError and leaves value unchanged.
    value = KeyedCoding::decodeRaw<IssueKind>(json);
}
}  // namespace mirovan
