// The probe verbs that drive the library object, each with the location options
// (--home H [--backups ROOT] [--extra DIR]… [--password ENTRY-ID=FILE]… [--region R]):
//
//   library [--add-backup-folder DIR]…
//   messages CONV-ID [--from T] [--to T] [--sources ID,…]
//   events CONV-ID [--from T] [--to T] [--sources ID,…]
//   calls CONV-ID [--from T] [--to T]   (without --home: the call history file verb)
//   attachment CONV-ID ATTACHMENT-ID --to FILE
//
// T is seconds since 2001-01-01 UTC. Each password file unlocks its entry after the first refresh.

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/records/KeyedCoding.h"
#include "tools/pelliton/Interruption.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
/// What a verb takes besides the location options.
enum class Takes { folders, range, rangeAndSources, destination };

// One struct serves all five verbs. parseOptions fills a field only when the verb's Takes value
// admits its option, so a field that does not apply stays empty instead of being reported.
struct Options {
    LocationOptions location;
    std::vector<std::string> positional;
    std::optional<Date> from;
    std::optional<Date> to;
    // Unset means --sources was not given. When set, the list holds at least one ID and no empty
    // ones, because commaSeparated throws on an empty part.
    std::optional<std::vector<std::string>> sourceIDs;
    std::optional<std::string> destination;
    std::vector<std::string> addedFolders;
};

// Splits on commas and refuses empty parts instead of skipping them. "a,b" finds the comma at 1,
// stores "a", restarts at 2, finds no further comma and returns {"a", "b"}. An empty text, ",a",
// "a,,b" and "a," all throw.
std::vector<std::string> commaSeparated(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto comma = text.find(',', start);
        // For the last part comma is npos, and npos - start is still larger than what remains, so
        // substr stops at the end of the text. After a trailing comma start equals the text's
        // size, which substr allows: it gives an empty part, and the next line throws.
        const std::string part = text.substr(start, comma - start);
        if (part.empty()) throw UsageError("--sources takes entry IDs separated by commas");
        parts.push_back(part);
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// Parses the command line for one verb: takes decides which options are admitted, positionalCount
// how many bare arguments. Anything else throws UsageError at the first argument that does not
// fit; the checks for what is missing run after the loop, so options and bare arguments may come
// in any order.
Options parseOptions(const Arguments& arguments, std::string_view verb, std::size_t positionalCount,
                     Takes takes) {
    Options options;
    const bool ranged = takes == Takes::range || takes == Takes::rangeAndSources;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // An option that needs a value but stands last matches none of its branches and ends as
        // "unexpected argument". The value itself is not inspected: whatever follows the option is
        // consumed, even if it begins with "--".
        const bool hasValue = index + 1 < arguments.size();
        // The location options are offered each argument first, so an option name they accept
        // never reaches the branches below.
        if (options.location.take(arguments, index, LocationOptions::Set::all)) continue;
        // The name --to has two meanings, told apart by takes: the end of the range for ranged
        // verbs, the output file for attachment. The two conditions exclude each other, so the
        // order of these branches does not matter. Repeating a single-valued option keeps the last
        // value, while --add-backup-folder accumulates.
        if (ranged && argument == "--from" && hasValue) {
            options.from = secondsArgument(arguments[++index]);
        } else if (ranged && argument == "--to" && hasValue) {
            options.to = secondsArgument(arguments[++index]);
        } else if (takes == Takes::rangeAndSources && argument == "--sources" && hasValue) {
            options.sourceIDs = commaSeparated(arguments[++index]);
        } else if (takes == Takes::destination && argument == "--to" && hasValue) {
            options.destination = arguments[++index];
        } else if (takes == Takes::folders && argument == "--add-backup-folder" && hasValue) {
            options.addedFolders.push_back(arguments[++index]);
        } else if (!argument.starts_with("--") && options.positional.size() < positionalCount) {
            options.positional.push_back(argument);
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    options.location.requireHome();
    // The loop only stops surplus bare arguments. The verbs index positional[0] and positional[1]
    // without a check of their own, so they depend on the count being enforced here.
    requireArguments(options.positional, positionalCount, verb);
    // attachment dereferences destination without testing it, so its absence has to be caught
    // here.
    if (takes == Takes::destination && !options.destination)
        throw UsageError(std::string(verb) + " needs --to");
    return options;
}

// Opens the session, adds the requested folders one after another, and only then reads the
// library's state into a single report.
int library(const Arguments& arguments) {
    const Options options = parseOptions(arguments, "library", 0, Takes::folders);
    LibrarySession session(options.location);
    PellitonLibrary& library = session.library();
    // Each folder is added as an application adds it, and its refresh is awaited.
    for (const std::string& folder : options.addedFolders) {
        // addBackupFolder's callback carries no argument, while await hands out a Completion that
        // takes one, so the inner lambda passes null to it. Completion is moved into that lambda
        // because the callback may run after the outer one has returned.
        session.await([&](PellitonLibrary::Completion done) {
            library.addBackupFolder(folder, [done = std::move(done)] { done(nullptr); });
        });
    }
    // Everything from here on is read after the last folder's callback, so the report shows the
    // state with all the added folders in place.
    nlohmann::json folders = nlohmann::json::array();
    for (const auto& folder : library.locations().extraBackupFolders) folders.push_back(folder.string());
    nlohmann::json sources = nlohmann::json::array();
    for (const auto& entry : library.sources().get()) sources.push_back(sourceEntryJSON(entry));
    nlohmann::json conversations = nlohmann::json::array();
    for (const auto& conversation : library.conversations().get())
        conversations.push_back(libraryConversationJSON(conversation));
    // An empty lastError is printed as JSON null, so the key is present in every report.
    const auto& lastError = library.lastError().get();
    print({{"sources", std::move(sources)},
           {"conversations", std::move(conversations)},
           {"accessStatus", rawValue(library.accessStatus().get())},
           {"lastError", lastError ? libraryErrorJSON(*lastError) : nlohmann::json()},
           {"hasRefreshed", library.hasRefreshed().get()},
           {"warnings", library.warnings()},
           {"extraBackupFolders", std::move(folders)}});
    return 0;
}

// Turns the callback interface into a blocking call: await supplies the Delivery that the library
// completes with the messages, and the verb continues once it has them. An absent range or source
// list is passed on as it is, not replaced by a default here.
int messages(const Arguments& arguments) {
    const Options options = parseOptions(arguments, "messages", 1, Takes::rangeAndSources);
    LibrarySession session(options.location);
    const auto messages =
        session.await<std::vector<Message>>([&](PellitonLibrary::Delivery<std::vector<Message>> done) {
            session.library().messages(options.positional[0],
                                       rangeOf(options.from, options.to),
                                       options.sourceIDs,
                                       {},
                                       std::move(done));
        });
    // Hands over the count and an encoder by index, so no JSON array of all the messages is built
    // here, unlike in events and calls.
    printArray(
        "messages", messages.size(), [&messages](std::size_t index) { return writeValue(messages[index]); });
    return 0;
}

// Follows the same path as messages, with the same options, but encodes the whole vector in one
// step before printing.
int events(const Arguments& arguments) {
    const Options options = parseOptions(arguments, "events", 1, Takes::rangeAndSources);
    LibrarySession session(options.location);
    const auto events = session.await<std::vector<ConversationEvent>>(
        [&](PellitonLibrary::Delivery<std::vector<ConversationEvent>> done) {
            session.library().events(options.positional[0],
                                     rangeOf(options.from, options.to),
                                     options.sourceIDs,
                                     {},
                                     std::move(done));
        });
    print({{"events", KeyedCoding::encode(events)}});
    return 0;
}

// The calls come from every open source's call history, so there is no --sources. Without --home
// the arguments are those of the older verb that reads one call history file.
int calls(const Arguments& arguments) {
    // Looks for the exact text --home anywhere, before any parsing, so the older verb gets the
    // arguments untouched and applies its own rules to them.
    if (std::find(arguments.begin(), arguments.end(), "--home") == arguments.end()) {
        // The older verb is found by name in its table. Were it not listed there, control would
        // fall through to the parsing below, which insists on --home.
        for (const Verb& verb : contactVerbs()) {
            if (verb.name == "calls") return verb.run(arguments);
        }
    }
    // Takes::range makes --sources an unexpected argument here.
    const Options options = parseOptions(arguments, "calls", 1, Takes::range);
    LibrarySession session(options.location);
    const auto calls =
        session.await<std::vector<Call>>([&](PellitonLibrary::Delivery<std::vector<Call>> done) {
            // The token is stopped by the first SIGINT or SIGTERM once Interruption::install has
            // run; without install it never is.
            session.library().calls(options.positional[0],
                                    rangeOf(options.from, options.to),
                                    Interruption::token(),
                                    std::move(done));
        });
    print({{"calls", KeyedCoding::encode(calls)}});
    return 0;
}

// Finds the attachment by reading the conversation's messages with neither range nor source filter
// and scanning their attachments for the ID, since the verb is given no message to start from.
int attachment(const Arguments& arguments) {
    const Options options = parseOptions(arguments, "attachment", 2, Takes::destination);
    LibrarySession session(options.location);
    const auto messages =
        session.await<std::vector<Message>>([&](PellitonLibrary::Delivery<std::vector<Message>> done) {
            session.library().messages(
                options.positional[0], std::nullopt, std::nullopt, Interruption::token(), std::move(done));
        });
    for (const auto& message : messages) {
        for (const auto& attached : message.attachments) {
            // The first attachment with this ID wins: the return below ends both loops, so a later
            // one with the same ID is not copied.
            if (attached.id != options.positional[1]) continue;
            // A copy that returns false is not an error of the verb: it prints "written": false
            // and still returns 0, so a caller has to read the field.
            const bool written = session.library().copyAttachment(attached, *options.destination);
            print({{"written", written}});
            return 0;
        }
    }
    // Reached when no message carries the ID, which includes a conversation without messages. The
    // arguments were well formed, hence a runtime error and not a UsageError.
    throw std::runtime_error("the conversation has no attachment " + options.positional[1]);
}

// Each row gives the name, the usage text and the function to run. The usage text is written by
// hand, so a change to the options in parseOptions has to be repeated here.
constexpr Verb verbs[] = {
    {"library",
     "library --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... [--region R] "
     "[--add-backup-folder DIR]...",
     library},
    {"messages",
     "messages CONV-ID --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... [--region R] "
     "[--from T] [--to T] [--sources ID,...]",
     messages},
    {"events",
     "events CONV-ID --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... [--region R] "
     "[--from T] [--to T] [--sources ID,...]",
     events},
    {"calls",
     "calls CONV-ID --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... [--region R] "
     "[--from T] [--to T]",
     calls},
    {"attachment",
     "attachment CONV-ID ATTACHMENT-ID --to FILE --home H [--backups ROOT] [--extra DIR]... "
     "[--password ENTRY-ID=FILE]... [--region R]",
     attachment},
};
}  // namespace

// The span points into the constexpr array above, which has static storage, so callers may keep it
// for the life of the program.
std::span<const Verb> facadeVerbs() { return verbs; }
}  // namespace pelliton::Probe
