// A developer tool: runs the message library on records and files and prints JSON, so the
// library can be checked from outside. Each verb prints one JSON object with sorted keys; a
// failure prints {"error": {…}} and exits 1; bad usage exits 2.

#include <array>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "tools/pelliton/ProbeSupport.h"

namespace {
using pelliton::Probe::Verb;

std::vector<Verb> allVerbs() {
    std::vector<Verb> verbs;
    for (const auto family :
         {pelliton::Probe::recordVerbs(), pelliton::Probe::handleVerbs(), pelliton::Probe::renderVerbs()}) {
        verbs.insert(verbs.end(), family.begin(), family.end());
    }
    return verbs;
}

int usage(const std::vector<Verb>& verbs, std::string_view problem) {
    if (!problem.empty()) std::cerr << "pelliton-probe: " << problem << '\n';
    std::string_view lead = "usage: ";
    for (const Verb& verb : verbs) {
        std::cerr << lead << "pelliton-probe " << verb.usage << '\n';
        lead = "       ";
    }
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    const std::vector<Verb> verbs = allVerbs();
    if (argc < 2) return usage(verbs, "");
    const std::string_view name = argv[1];
    const pelliton::Probe::Arguments arguments(argv + 2, argv + argc);
    for (const Verb& verb : verbs) {
        if (verb.name != name) continue;
        try {
            const int status = verb.run(arguments);
            // A full disk or a closed pipe must not pass for success.
            if (!std::cout.flush()) return 1;
            return status;
        } catch (const pelliton::Probe::UsageError& error) {
            return usage(verbs, error.what());
        } catch (const std::exception&) {
            pelliton::Probe::print(pelliton::Probe::errorObject(std::current_exception()));
            return 1;
        }
    }
    return usage(verbs, "unknown verb: " + std::string(name));
}
