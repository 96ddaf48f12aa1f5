#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/Date.h"
#include "messages/records/SourceKind.h"
#include "platform/Enum.h"
#include "platform/HashAll.h"

namespace pelliton {
/// Where messages came from: this Mac's Messages database or an iPhone backup.
struct SourceInfo {
    /// The keys of the keyed form, one per field, in field order.
    enum class CodingKeys { kind, label, path, deviceName, systemVersion, capturedAt, ownerHandle };

    SourceKind kind = SourceKind::macMessages;
    std::string label{};
    std::string path{};
    std::optional<std::string> deviceName{};
    std::optional<std::string> systemVersion{};
    std::optional<Date> capturedAt{};
    std::optional<std::string> ownerHandle{};
    friend bool operator==(const SourceInfo&, const SourceInfo&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const SourceInfo& value);
[[nodiscard]] SourceInfo readValue(const nlohmann::json& json, SourceInfo*);
[[nodiscard]] std::string_view rawValue(SourceInfo::CodingKeys key);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::SourceInfo::CodingKeys>{
    pelliton::SourceInfo::CodingKeys::kind,
    pelliton::SourceInfo::CodingKeys::label,
    pelliton::SourceInfo::CodingKeys::path,
    pelliton::SourceInfo::CodingKeys::deviceName,
    pelliton::SourceInfo::CodingKeys::systemVersion,
    pelliton::SourceInfo::CodingKeys::capturedAt,
    pelliton::SourceInfo::CodingKeys::ownerHandle};

template <>
struct std::hash<pelliton::SourceInfo> {
    std::size_t operator()(const pelliton::SourceInfo& info) const noexcept {
        return platform::hashAll(info.kind,
                                 info.label,
                                 info.path,
                                 info.deviceName,
                                 info.systemVersion,
                                 info.capturedAt,
                                 info.ownerHandle);
    }
};
