/*
 * Gives each call direction its text form; a value outside the three enumerators yields an empty
 * view.
 */
#include "messages/records/CallDirection.h"

namespace pelliton {
std::string_view rawValue(CallDirection direction) {
    switch (direction) {
        case CallDirection::incoming: return "incoming";
        case CallDirection::outgoing: return "outgoing";
        case CallDirection::missed: return "missed";
    }
    return {};
}
}  // namespace pelliton
