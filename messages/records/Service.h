#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace pelliton {
/// The service that carried a message; raw values are case-sensitive ("SMS", not "sms").
enum class Service { iMessage, sms, rcs, unknown };

[[nodiscard]] std::string_view rawValue(Service service);
}  // namespace pelliton

// Only for `platform::fromRaw`; the library offers no list of all services.
template <>
inline constexpr std::array platform::allCases<pelliton::Service>{
    pelliton::Service::iMessage, pelliton::Service::sms, pelliton::Service::rcs, pelliton::Service::unknown};
