#pragma once

#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/pelliton/ProbeSupport.h"

namespace tests {
/// What a probe verb printed and returned.
struct VerbResult {
    int status = 0;
    /// The printed JSON; null when the verb printed nothing.
    nlohmann::json output;
};

/// Runs the verb as the probe does, from the probe's table, with its standard output captured.
/// Exceptions (usage errors, the library's errors) come through.
inline VerbResult runVerb(std::string_view name, const pelliton::Probe::Arguments& arguments) {
    for (const pelliton::Probe::Verb& verb : pelliton::Probe::allVerbs()) {
        if (verb.name != name) continue;
        std::ostringstream captured;
        struct Restore {
            std::streambuf* previous;
            ~Restore() { std::cout.rdbuf(previous); }
        } restore{std::cout.rdbuf(captured.rdbuf())};
        const int status = verb.run(arguments);
        std::cout.flush();
        const std::string text = captured.str();
        return {status, text.empty() ? nlohmann::json() : nlohmann::json::parse(text)};
    }
    throw std::logic_error("no probe verb named " + std::string(name));
}

/// `arguments` followed by the location options of a fake home with no backup folder, one extra
/// backup folder and the US region.
inline pelliton::Probe::Arguments withLocation(pelliton::Probe::Arguments arguments,
                                               const std::filesystem::path& home,
                                               const std::filesystem::path& noBackups,
                                               const std::filesystem::path& extra) {
    arguments.insert(arguments.end(),
                     {"--home",
                      home.string(),
                      "--backups",
                      noBackups.string(),
                      "--extra",
                      extra.string(),
                      "--region",
                      "US"});
    return arguments;
}
}  // namespace tests
