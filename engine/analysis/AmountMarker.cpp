/*
 * Maps an amount marker to its lowercase name, or an empty view for values outside the
 * enumeration.
 */
#include "engine/analysis/AmountMarker.h"

namespace mirovan {
std::string_view rawValue(AmountMarker marker) {
    switch (marker) {
        case AmountMarker::credit: return "credit";
        case AmountMarker::debit: return "debit";
    }
    return {};
}
}  // namespace mirovan
