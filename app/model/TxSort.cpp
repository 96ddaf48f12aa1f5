/*
 * Gives each sort order its text name, and an empty view for a value outside the enum.
 */
#include "app/model/TxSort.h"

namespace mirovan {
std::string_view rawValue(TxSort sort) {
    switch (sort) {
        case TxSort::statement: return "statement";
        case TxSort::dateAscending: return "dateAscending";
        case TxSort::dateDescending: return "dateDescending";
    }
    return {};
}
}  // namespace mirovan
