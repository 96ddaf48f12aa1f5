/*
 * Gives each service its fixed raw text; a value outside the enumerators yields an empty view.
 */
#include "messages/records/Service.h"

namespace pelliton {
std::string_view rawValue(Service service) {
    switch (service) {
        case Service::iMessage: return "iMessage";
        case Service::sms: return "SMS";
        case Service::rcs: return "RCS";
        case Service::unknown: return "unknown";
    }
    return {};
}
}  // namespace pelliton
