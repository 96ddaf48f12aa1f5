#include "tests/app/ui/DumpReading.h"

#include <gtest/gtest.h>

namespace mirovan::DumpReading {
namespace {
const nlohmann::json none = nlohmann::json::object();

const nlohmann::json& named(const nlohmann::json& list, std::string_view objectName) {
    for (const auto& entry : list) {
        // Compared as a string: comparing the JSON value builds a temporary that GCC 12 warns
        // about falsely at -O3.
        const auto& name = entry.at("objectName");
        if (name.is_string() && name.get_ref<const std::string&>() == objectName) return entry;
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
