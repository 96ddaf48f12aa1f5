#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/CallDirection.h"
#include "messages/records/Date.h"
#include "messages/records/Participant.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One entry of a call history. Identified by `id`.
struct Call {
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
}  // namespace pelliton

template <>
struct std::hash<pelliton::Call> {
    std::size_t operator()(const pelliton::Call& call) const noexcept {
        return platform::hashAll(
            call.id, call.date, call.duration, call.direction, call.participant, call.service);
    }
};
