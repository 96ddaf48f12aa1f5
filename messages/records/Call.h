#pragma once

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/CallDirection.h"
#include "messages/records/Date.h"
#include "messages/records/Participant.h"
#include "platform/Enum.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One entry of a call history. Identified by `id`.
struct Call {
    /// The keys of the keyed form, one per field, in field order.
    enum class CodingKeys { id, date, duration, direction, participant, service };

    std::string id{};
    Date date = 0;
    double duration = 0;  // seconds; 0 and -0 are equal
    CallDirection direction = CallDirection::incoming;
    Participant participant{};
    std::string service{};  // a display text such as "FaceTime Audio", not a `Service`
    friend bool operator==(const Call&, const Call&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const Call& value);
[[nodiscard]] Call readValue(const nlohmann::json& json, Call*);
[[nodiscard]] std::string_view rawValue(Call::CodingKeys key);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::Call::CodingKeys>{
    pelliton::Call::CodingKeys::id,
    pelliton::Call::CodingKeys::date,
    pelliton::Call::CodingKeys::duration,
    pelliton::Call::CodingKeys::direction,
    pelliton::Call::CodingKeys::participant,
    pelliton::Call::CodingKeys::service};

template <>
struct std::hash<pelliton::Call> {
    std::size_t operator()(const pelliton::Call& call) const noexcept {
        return platform::hashAll(
            call.id, call.date, call.duration, call.direction, call.participant, call.service);
    }
};
