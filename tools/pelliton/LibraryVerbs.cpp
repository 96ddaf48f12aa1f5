// The probe verbs of source discovery and opened sources:
//
//   discover --home H [--backups ROOT] [--extra DIR]…
//   source ENTRY-ID --home H [--backups ROOT] [--extra DIR]… [--password-file F]
//          [--chat CHAT-ID [--from T] [--to T]] [--calls] [--fingerprints]
//
// T is seconds since 2001-01-01 UTC.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "messages/backup/SecretBuffer.h"
#include "messages/bundle/SourceFingerprint.h"
#include "messages/records/KeyedCoding.h"
#include "messages/sources/OpenSource.h"
#include "messages/sources/SourceDiscovery.h"
#include "platform/Files.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// Shared by both verbs. For discover only location is ever filled, because parseOptions admits the
// other options only when a source is to be opened.
struct Options {
    std::optional<std::string> entryID;
    LocationOptions location;
    std::optional<std::string> passwordFile;
    std::optional<std::string> chat;
    std::optional<Date> from;
    std::optional<Date> to;
    bool calls = false;
    bool fingerprints = false;
};

// With opening false, for discover, every branch but the last is closed, so anything that is not a
// location option throws. With opening true the options of source are admitted, along with exactly
// one bare argument, the entry ID.
Options parseOptions(const Arguments& arguments, bool opening) {
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        // Asks for the folders set, where the library verbs ask for all: a password for source
        // comes through --password-file instead.
        if (options.location.take(arguments, index, LocationOptions::Set::folders)) continue;
        if (opening && argument == "--password-file" && hasValue) {
            options.passwordFile = arguments[++index];
        } else if (opening && argument == "--chat" && hasValue) {
            options.chat = arguments[++index];
        } else if (opening && argument == "--from" && hasValue) {
            options.from = secondsArgument(arguments[++index]);
        } else if (opening && argument == "--to" && hasValue) {
            options.to = secondsArgument(arguments[++index]);
        } else if (opening && argument == "--calls") {
            options.calls = true;
        } else if (opening && argument == "--fingerprints") {
            options.fingerprints = true;
        } else if (opening && !argument.starts_with("--") && !options.entryID) {
            options.entryID = argument;
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    options.location.requireHome();
    if (opening && !options.entryID) throw UsageError("source takes an entry ID");
    // The range is used only by readChat, so without --chat it would be silently ignored; it is
    // refused instead.
    if ((options.from || options.to) && !options.chat) throw UsageError("--from and --to need --chat");
    return options;
}

// The backup and unreadable keys are left out when there is nothing to report, so readers must
// test for them and not expect null.
nlohmann::json discoveredJSON(const DiscoveredSource& source) {
    nlohmann::json json = {{"entry", sourceEntryJSON(source.entry)}, {"fingerprint", source.fingerprint}};
    if (source.backup) json["backup"] = writeValue(*source.backup);
    if (source.unreadable) json["unreadable"] = libraryErrorJSON(*source.unreadable);
    return json;
}

// Sources that cannot be read and problems met on the way become entries in the report rather than
// exceptions, so the verb still returns 0 with them.
int discover(const Arguments& arguments) {
    const Options options = parseOptions(arguments, false);
    const auto result = SourceDiscovery::discover(options.location.locations());
    nlohmann::json sources = nlohmann::json::array();
    for (const auto& source : result.sources) sources.push_back(discoveredJSON(source));
    nlohmann::json problems = nlohmann::json::array();
    for (const auto& problem : result.problems) problems.push_back(libraryErrorJSON(problem));
    print({{"sources", sources}, {"accessDenied", result.accessDenied}, {"problems", problems}});
    return 0;
}

// Dereferencing home relies on requireHome having run in parseOptions. The password file may be
// unset and is passed on that way.
std::shared_ptr<OpenSource> openDiscovered(const DiscoveredSource& discovered, const Options& options) {
    return openDiscoveredSource(discovered, *options.location.home, options.passwordFile);
}

// Runs discovery afresh, picks the entry by its ID, opens it, and gathers the requested parts into
// one JSON object that is printed after the source is closed.
int source(const Arguments& arguments) {
    const Options options = parseOptions(arguments, true);
    const auto found = SourceDiscovery::discover(options.location.locations());
    // Points into found.sources, so found must stay alive and unchanged while this is used. The
    // loop has to bind by reference: the address of a copy would dangle after each pass.
    const DiscoveredSource* discovered = nullptr;
    for (const auto& source : found.sources) {
        if (source.entry.id == *options.entryID) discovered = &source;
    }
    // The order matters: the null test guards the dereference on the next line, and a source that
    // discovery marked unreadable throws its recorded error before any attempt to open it.
    if (!discovered) throw LibraryError::sourceNotFound();
    if (discovered->unreadable) throw *discovered->unreadable;
    const auto opened = openDiscovered(*discovered, options);

    nlohmann::json warnings = nlohmann::json::array();
    for (const auto& warning : opened->warnings()) warnings.push_back(libraryErrorJSON(warning));
    nlohmann::json output = {{"entryID", opened->entryID()},
                             {"warnings", warnings},
                             {"readIssues", opened->readIssues()},
                             {"conversations", KeyedCoding::encode(opened->source().conversations())}};
    // The chat, calls and fingerprints keys exist only when their option was given, which tells
    // "not asked for" from "asked for and empty".
    if (options.chat) {
        const auto contents = opened->readChat(*options.chat, rangeOf(options.from, options.to));
        output["chat"] = {{"messages", KeyedCoding::encode(contents.messages)},
                          {"undated", contents.undated},
                          {"events", KeyedCoding::encode(contents.events)},
                          {"earlierEvents", KeyedCoding::encode(contents.earlierEvents)},
                          {"oversized", contents.oversized}};
    }
    if (options.calls) {
        // The counts of skipped records and invalid durations go out beside the calls, so a short
        // list can be told from an incomplete reading.
        const auto reading = opened->readCalls();
        output["calls"] = {{"calls", KeyedCoding::encode(reading.calls)},
                           {"skippedRecords", reading.skippedRecords},
                           {"invalidDurations", reading.invalidDurations}};
    }
    // This has to come before close, as the last thing asked of the opened source. The JSON object
    // owns its values, so printing it afterwards needs nothing from the source.
    if (options.fingerprints) output["fingerprints"] = KeyedCoding::encode(opened->sourceFingerprints());
    opened->close();
    print(output);
    return 0;
}

// Both rows lead to the same parseOptions, which tells them apart by its opening flag.
constexpr Verb verbs[] = {
    {"discover", "discover --home H [--backups ROOT] [--extra DIR]...", discover},
    {"source",
     "source ENTRY-ID --home H [--backups ROOT] [--extra DIR]... [--password-file F] [--chat CHAT-ID [--from "
     "T] "
     "[--to T]] [--calls] [--fingerprints]",
     source},
};
}  // namespace

// The span refers to the static array above and stays valid for the whole run.
std::span<const Verb> libraryVerbs() { return verbs; }
}  // namespace pelliton::Probe
