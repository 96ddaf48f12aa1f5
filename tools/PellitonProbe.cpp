// A developer tool: runs the message library on records and files and prints JSON, so the
// library can be checked from outside. Each verb prints one JSON object with sorted keys; a
// failure prints {"error": {…}} and exits 1; bad usage exits 2; Ctrl+C or SIGTERM stops the
// operation, removes what it half made and exits 128 + the signal's number.

#include <algorithm>
#include <array>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "messages/database/TemporaryStorage.h"
#include "platform/Cancellation.h"
#include "platform/HeapTop.h"
#include "tools/pelliton/Interruption.h"
#include "tools/pelliton/ProbeSupport.h"

namespace {
using pelliton::Probe::Verb;

int usage(const std::vector<Verb>& verbs, std::string_view problem) {
    if (!problem.empty()) std::cerr << "pelliton-probe: " << problem << '\n';
    std::string_view lead = "usage: ";
    for (const Verb& verb : verbs) {
        std::cerr << lead << "pelliton-probe " << verb.usage << '\n';
        lead = "       ";
    }
    return 2;
}

/// The verb's exit status; bad usage 2, a failure 1 with its JSON printed.
int runVerb(int argc, char** argv) {
    const std::vector<Verb> verbs = pelliton::Probe::allVerbs();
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
        } catch (const platform::Cancelled&) {
            // Stopped by a signal, main says so; nothing else stops a verb.
            if (!pelliton::Probe::Interruption::signal())
                pelliton::Probe::print(pelliton::Probe::errorObject(std::current_exception()));
            return 1;
        } catch (const std::exception&) {
            pelliton::Probe::print(pelliton::Probe::errorObject(std::current_exception()));
            return 1;
        }
    }
    return usage(verbs, "unknown verb: " + std::string(name));
}
}  // namespace

int main(int argc, char** argv) {
    // Reading a conversation takes and frees many small blocks on several threads at once.
    platform::keepHeapTop();
    // An export decodes its photos on every core: a file of a few megabytes, a decoder's planes and
    // tables of up to 12 MB each (a 12-megapixel HEIC), then the picture drawn, a few hundred
    // kilobytes. From the heaps, a thread's blocks serve its next photo; mapped one by one, each
    // was faulted in afresh, about a tenth of the export's processor time. 32 MB is the most glibc
    // would raise the threshold to by itself; larger blocks are mapped and given back at once.
    platform::mapBlocksFrom(32 << 20);
    // libde265 frees a 12-megapixel HEIC's planes and tables at once, over 32 MB: given back at
    // each free, they were faulted in again for the thread's next photo: a tenth of an export of
    // photos where page faults are dear, nothing where they are cheap. Up to 48 MB is kept at each
    // heap's top, no more than 384 MB over all cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    platform::keepFreedTopUpTo(static_cast<int>(std::min<unsigned>(48u << 20, (384u << 20) / cores)));
    // Before any thread starts, so that every thread leaves the signals to the one that waits.
    pelliton::Probe::Interruption::install();
    const int status = runVerb(argc, argv);
    // The run's private working copies go with it; a killed run's go at the next session's start.
    pelliton::TemporaryStorage::endSession();
    if (const int signal = pelliton::Probe::Interruption::signal()) {
        std::cerr << "pelliton-probe: interrupted\n";
        return 128 + signal;
    }
    return status;
}
