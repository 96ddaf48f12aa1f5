/*
 * Declares the kinds of finding an issue can report, with the text and JSON functions that carry
 * them. The list of cases at the end is kept by hand beside the enum, so a new kind needs an entry
 * in both and a text in rawValue.
 */
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// What an issue is about.
enum class IssueKind {
    // As the first case this has the value zero, and a default-constructed Issue also starts with
    // it.
    noTableFound,
    unbalanced,
    runningBalanceMismatch,
    unreadableDate,
    unreadableAmount,
    ambiguousDateOrder,
    lowConfidenceText,
    noBalancesFound,
    missingColumnRole,
    inheritedDate,
    multipleAccounts,
    pendingIgnored,
    signsFlipped
};

// The returned view points at a string literal, so it stays valid for the whole run.
[[nodiscard]] std::string_view rawValue(IssueKind kind);
/// Coded as its raw value.
void to_json(nlohmann::json& json, IssueKind value);
// nlohmann finds this pair by argument-dependent lookup; without it the library would code the
// enum as a number.
void from_json(const nlohmann::json& json, IssueKind& value);
}  // namespace mirovan

// Follows the order of the enum. The size is deduced, so the compiler does not notice a kind left
// out.
template <>
inline constexpr std::array platform::allCases<mirovan::IssueKind>{mirovan::IssueKind::noTableFound,
                                                                   mirovan::IssueKind::unbalanced,
                                                                   mirovan::IssueKind::runningBalanceMismatch,
                                                                   mirovan::IssueKind::unreadableDate,
                                                                   mirovan::IssueKind::unreadableAmount,
                                                                   mirovan::IssueKind::ambiguousDateOrder,
                                                                   mirovan::IssueKind::lowConfidenceText,
                                                                   mirovan::IssueKind::noBalancesFound,
                                                                   mirovan::IssueKind::missingColumnRole,
                                                                   mirovan::IssueKind::inheritedDate,
                                                                   mirovan::IssueKind::multipleAccounts,
                                                                   mirovan::IssueKind::pendingIgnored,
                                                                   mirovan::IssueKind::signsFlipped};
