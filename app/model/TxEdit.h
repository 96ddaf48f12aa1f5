#pragma once

#include <optional>
#include <string>

#include "engine/records/LocalDate.h"
#include "platform/Decimal.h"

namespace mirovan {
/// The user's correction of one transaction; an absent field leaves the engine's value in force.
struct TxEdit {
    std::optional<LocalDate> date{};
    std::optional<std::string> description{};
    std::optional<platform::Decimal> amount{};  // signed as entered, money in positive

    /// True when no field is present: such an edit means no edit.
    [[nodiscard]] bool isEmpty() const { return !date && !description && !amount; }
    friend bool operator==(const TxEdit&, const TxEdit&) = default;
};
}  // namespace mirovan
