/*
 * Supplies the program's version for display and converts it to and from a JSON object with the
 * keys "version" and "build".
 */
#include "messages/bundle/PellitonVersion.h"

#include <nlohmann/json.hpp>

#include "messages/records/KeyedCoding.h"

namespace pelliton {
PellitonVersion PellitonVersion::current() {
#if defined(MIROVAN_VERSION) && defined(MIROVAN_BUILD)
    // Both macros must be defined to get here, and each must expand to something a std::string can
    // be built from, such as a string literal.
    return {MIROVAN_VERSION, MIROVAN_BUILD};
#else
    return {"development", "0"};
#endif
}

std::string PellitonVersion::description() const { return "Pelliton " + version + " (" + build + ")"; }

std::string PellitonVersion::softwareDescription() const {
    return "Pelliton " + version + " (build " + build + "), PellitonCore " + std::string(coreVersion);
}

nlohmann::json writeValue(const PellitonVersion& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "version", value.version);
    KeyedCoding::put(json, "build", value.build);
    return json;
}

// The unnamed pointer only selects this overload by type; its value is not read.
PellitonVersion readValue(const nlohmann::json& json, PellitonVersion*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return {KeyedCoding::required<std::string>(object, "version"),
            KeyedCoding::required<std::string>(object, "build")};
}
}  // namespace pelliton
