#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace mirovan::DumpReading {
/// The dump's window of that objectName; fails the test when there is none.
const nlohmann::json& windowNamed(const nlohmann::json& dump, std::string_view objectName);
/// The window's listed widget of that objectName; fails the test when there is none.
const nlohmann::json& widgetNamed(const nlohmann::json& window, std::string_view objectName);
}  // namespace mirovan::DumpReading
