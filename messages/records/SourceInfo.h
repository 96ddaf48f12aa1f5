/*
 * Describes one message source as a plain value that can be compared, hashed and carried through
 * JSON. The defaulted equality and the std::hash specialisation cover the same fields, which lets
 * the value serve as a key in unordered containers.
 */
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/Date.h"
#include "messages/records/SourceKind.h"
#include "platform/HashAll.h"

namespace pelliton {
/// Where messages came from: this Mac's Messages database or an iPhone backup.
struct SourceInfo {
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
}  // namespace pelliton

template <>
struct std::hash<pelliton::SourceInfo> {
    std::size_t operator()(const pelliton::SourceInfo& info) const noexcept {
        // Equality picks up a new field by itself, but this list does not. Hash only fields that
        // equality compares, or equal values could hash differently.
        return platform::hashAll(info.kind,
                                 info.label,
                                 info.path,
                                 info.deviceName,
                                 info.systemVersion,
                                 info.capturedAt,
                                 info.ownerHandle);
    }
};
