#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/Date.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One earlier text of an edited or unsent message.
struct MessageVersion {
    std::optional<Date> date{};  // none when the source records no time for it
    std::string text{};
    friend bool operator==(const MessageVersion&, const MessageVersion&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const MessageVersion& value);
[[nodiscard]] MessageVersion readValue(const nlohmann::json& json, MessageVersion*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::MessageVersion> {
    std::size_t operator()(const pelliton::MessageVersion& version) const noexcept {
        return platform::hashAll(version.date, version.text);
    }
};
