#include "tests/app/ui/DumpReading.h"

#include <gtest/gtest.h>

namespace mirovan::DumpReading {
namespace {
const nlohmann::json none = nlohmann::json::object();

const nlohmann::json& named(const nlohmann::json& list, std::string_view objectName) {
    for (const auto& entry : list) {
        if (entry.at("objectName") == objectName) return entry;
    }
    ADD_FAILURE() << "nothing named " << objectName << " in " << list.dump();
    return none;
}
}  // namespace

const nlohmann::json& windowNamed(const nlohmann::json& dump, std::string_view objectName) {
    return named(dump.at("windows"), objectName);
}

const nlohmann::json& widgetNamed(const nlohmann::json& window, std::string_view objectName) {
    if (!window.contains("widgets")) return none;
    return named(window.at("widgets"), objectName);
}
}  // namespace mirovan::DumpReading
