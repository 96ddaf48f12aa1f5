#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "messages/records/Date.h"

namespace pelliton::testing {
/// 2024-03-02 12:00:00 UTC: the instant the export tests date their messages from.
inline constexpr Date noon = 731'073'600;

/// The whole file as text; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}
}  // namespace pelliton::testing
