#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/HashAll.h"

namespace pelliton {
/// The software version an export names.
struct PellitonVersion {
    /// The fixed version of the core library.
    static constexpr std::string_view coreVersion = "1.0.0";

    std::string version{};  // the marketing version
    std::string build{};

    /// The program's version and build as the build sets them (MIROVAN_VERSION and MIROVAN_BUILD);
    /// "development" and "0" only when compiled without them.
    [[nodiscard]] static PellitonVersion current();
    /// "Pelliton 1.2 (34)".
    [[nodiscard]] std::string description() const;
    /// "Pelliton 1.2 (build 34), PellitonCore 1.0.0".
    [[nodiscard]] std::string softwareDescription() const;

    friend bool operator==(const PellitonVersion&, const PellitonVersion&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const PellitonVersion& value);
/// Both "version" and "build" are required.
[[nodiscard]] PellitonVersion readValue(const nlohmann::json& json, PellitonVersion*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::PellitonVersion> {
    std::size_t operator()(const pelliton::PellitonVersion& value) const noexcept {
        return platform::hashAll(value.version, value.build);
    }
};
