#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/Date.h"
#include "platform/Enum.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One earlier text of an edited or unsent message.
struct MessageVersion {
    /// The keys of the keyed form, one per field, in field order.
    enum class CodingKeys { date, text };

    std::optional<Date> date{};  // none when the source records no time for it
    std::string text{};
    friend bool operator==(const MessageVersion&, const MessageVersion&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const MessageVersion& value);
[[nodiscard]] MessageVersion readValue(const nlohmann::json& json, MessageVersion*);
[[nodiscard]] std::string_view rawValue(MessageVersion::CodingKeys key);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::MessageVersion::CodingKeys>{
    pelliton::MessageVersion::CodingKeys::date, pelliton::MessageVersion::CodingKeys::text};

template <>
struct std::hash<pelliton::MessageVersion> {
    std::size_t operator()(const pelliton::MessageVersion& version) const noexcept {
        return platform::hashAll(version.date, version.text);
    }
};
