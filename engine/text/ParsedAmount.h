#pragma once

#include <functional>
#include <optional>

#include "engine/text/AmountMarker.h"
#include "platform/Decimal.h"
#include "platform/HashAll.h"

namespace mirovan {
/// One amount read from text, with how it was written.
struct ParsedAmount {
    platform::Decimal value;  // negative means money out
    std::optional<AmountMarker> marker;
    bool hasFraction = false;   // a decimal separator with fraction digits was recognised
    bool explicitSign = false;  // a sign, enclosing parentheses or a CR/DR marker
    friend bool operator==(const ParsedAmount&, const ParsedAmount&) = default;
};
}  // namespace mirovan

template <>
struct std::hash<mirovan::ParsedAmount> {
    std::size_t operator()(const mirovan::ParsedAmount& amount) const noexcept {
        return platform::hashAll(amount.value, amount.marker, amount.hasFraction, amount.explicitSign);
    }
};
