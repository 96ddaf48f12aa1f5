#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelliton::probe {
/// One verb of pelliton-probe.
struct Verb {
    std::string name;
    /// The verb's line of the usage text, without "usage: pelliton-probe ".
    std::string usage;
    /// The arguments after the verb name give the JSON to print, or nothing when they do
    /// not fit the usage; failures throw (the library's errors, `platform::Cancelled`).
    std::function<std::optional<nlohmann::json>(const std::vector<std::string>& arguments)> run;
};

/// Hands the database verbs (sqlite, wal-check, timestamp) to the probe's verb table.
void registerDatabaseVerbs(const std::function<void(Verb)>& add);
}  // namespace pelliton::probe
