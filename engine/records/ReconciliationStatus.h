#pragma once

#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "platform/Decimal.h"
#include "platform/HashAll.h"

namespace mirovan {
/// The verdict of the totals check; `unbalanced` carries the difference.
class ReconciliationStatus {
public:
    enum class Case { balanced, unbalanced, notCheckable };

    /// Not checkable, the verdict that claims nothing.
    ReconciliationStatus() = default;
    [[nodiscard]] static ReconciliationStatus balanced() { return ReconciliationStatus(Case::balanced, {}); }
    /// `difference` is the statement's closing balance minus the computed one.
    [[nodiscard]] static ReconciliationStatus unbalanced(platform::Decimal difference) {
        return ReconciliationStatus(Case::unbalanced, difference);
    }
    [[nodiscard]] static ReconciliationStatus notCheckable() {
        return ReconciliationStatus(Case::notCheckable, {});
    }

    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    /// The difference of an `unbalanced` status; no value for the other cases.
    [[nodiscard]] std::optional<platform::Decimal> difference() const {
        if (m_kind != Case::unbalanced) return std::nullopt;
        return m_difference;
    }

    /// Same case and, for `unbalanced`, equal differences by value.
    friend bool operator==(const ReconciliationStatus& a, const ReconciliationStatus& b) {
        return a.m_kind == b.m_kind && (a.m_kind != Case::unbalanced || a.m_difference == b.m_difference);
    }

private:
    ReconciliationStatus(Case kind, platform::Decimal difference) : m_kind(kind), m_difference(difference) {}

    Case m_kind = Case::notCheckable;
    platform::Decimal m_difference{};
};

/// Coded as an object with one key, the case name: {"unbalanced": {"difference": 2.50}}.
void to_json(nlohmann::json& json, const ReconciliationStatus& value);
void from_json(const nlohmann::json& json, ReconciliationStatus& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::ReconciliationStatus> {
    std::size_t operator()(const mirovan::ReconciliationStatus& status) const noexcept {
        return platform::hashAll(status.kind(), status.difference());
    }
};
