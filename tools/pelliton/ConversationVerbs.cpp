// The probe verbs of the library's conversation list and reading, over every readable source:
//
//   index --home H [--backups ROOT] [--extra DIR]… [--password ENTRY-ID=FILE]… [--region R]
//   conversation CONV-ID (the same options) [--from T] [--to T] [--calls]
//
// T is seconds since 2001-01-01 UTC. A password file holds the backup's password (one final line
// break is dropped).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "messages/backup/SecretBuffer.h"
#include "messages/merge/ConversationIndex.h"
#include "messages/merge/LibraryReading.h"
#include "messages/merge/OpenConversationSource.h"
#include "messages/records/KeyedCoding.h"
#include "messages/sources/OpenSource.h"
#include "messages/sources/SourceDiscovery.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
struct Options {
    std::optional<std::string> conversationID;
    std::optional<std::string> home;
    std::optional<std::string> backups;
    std::vector<std::string> extra;
    std::map<std::string, std::string> passwordFiles;  // entry ID -> file
    std::optional<std::string> region;
    std::optional<Date> from;
    std::optional<Date> to;
    bool calls = false;
};

Options parseOptions(const Arguments& arguments, bool reading) {
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--home" && hasValue) {
            options.home = arguments[++index];
        } else if (argument == "--backups" && hasValue) {
            options.backups = arguments[++index];
        } else if (argument == "--extra" && hasValue) {
            options.extra.push_back(arguments[++index]);
        } else if (argument == "--password" && hasValue) {
            const std::string& pair = arguments[++index];
            const auto equals = pair.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == pair.size())
                throw UsageError("--password takes ENTRY-ID=FILE");
            options.passwordFiles[pair.substr(0, equals)] = pair.substr(equals + 1);
        } else if (argument == "--region" && hasValue) {
            options.region = arguments[++index];
        } else if (reading && argument == "--from" && hasValue) {
            options.from = secondsArgument(arguments[++index]);
        } else if (reading && argument == "--to" && hasValue) {
            options.to = secondsArgument(arguments[++index]);
        } else if (reading && argument == "--calls") {
            options.calls = true;
        } else if (reading && !argument.starts_with("--") && !options.conversationID) {
            options.conversationID = argument;
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    if (!options.home) throw UsageError("--home is required");
    if (reading && !options.conversationID) throw UsageError("conversation takes a conversation ID");
    return options;
}

std::shared_ptr<OpenSource> openDiscovered(const DiscoveredSource& discovered, const Options& options) {
    const auto file = options.passwordFiles.find(discovered.entry.id);
    return openDiscoveredSource(
        discovered,
        *options.home,
        file == options.passwordFiles.end() ? std::nullopt : std::optional(file->second));
}

// Every readable discovered source, opened, in discovery order; what could not be discovered or
// opened is a problem.
class OpenedLibrary {
public:
    explicit OpenedLibrary(const Options& options) {
        auto found = SourceDiscovery::discover(locationsOf(*options.home, options.backups, options.extra));
        m_problems = std::move(found.problems);
        for (const auto& discovered : found.sources) {
            if (discovered.unreadable) {
                m_problems.push_back(*discovered.unreadable);
                continue;
            }
            try {
                m_opened.push_back(openDiscovered(discovered, options));
            } catch (const platform::Cancelled&) {
                throw;
            } catch (const std::exception& error) {
                m_problems.push_back(LibraryError::from(error, discovered.backup.has_value()));
                continue;
            }
            m_views.push_back(std::make_unique<OpenConversationSource>(*m_opened.back()));
        }
    }
    ~OpenedLibrary() {
        for (const auto& source : m_opened) source->close();
    }
    OpenedLibrary(const OpenedLibrary&) = delete;
    OpenedLibrary& operator=(const OpenedLibrary&) = delete;

    [[nodiscard]] std::vector<ConversationSource*> sources() const {
        std::vector<ConversationSource*> sources;
        for (const auto& view : m_views) sources.push_back(view.get());
        return sources;
    }
    [[nodiscard]] ConversationSource* source(const std::string& entryID) const {
        for (const auto& view : m_views) {
            if (view->entryID() == entryID) return view.get();
        }
        throw LibraryError::sourceNotFound();
    }
    [[nodiscard]] const std::vector<LibraryError>& problems() const { return m_problems; }

private:
    std::vector<std::shared_ptr<OpenSource>> m_opened;
    std::vector<std::unique_ptr<OpenConversationSource>> m_views;
    std::vector<LibraryError> m_problems;
};

std::optional<std::string> regionOf(const Options& options) {
    return options.region ? options.region : HandleIdentity::localeRegion();
}

nlohmann::json errorsJSON(const std::vector<LibraryError>& errors) {
    nlohmann::json json = nlohmann::json::array();
    for (const auto& error : errors) {
        json.push_back(
            {{"case", rawValue(error.kind())}, {"detail", error.detail()}, {"message", error.what()}});
    }
    return json;
}

int index(const Arguments& arguments) {
    const Options options = parseOptions(arguments, false);
    const OpenedLibrary library(options);
    const auto built = ConversationIndex::build(library.sources(), regionOf(options));
    nlohmann::json conversations = nlohmann::json::array();
    for (const auto& conversation : built.conversations) {
        conversations.push_back({{"id", conversation.id},
                                 {"sourceIDs", conversation.sourceIDs},
                                 {"conversation", writeValue(conversation.conversation)}});
    }
    std::vector<LibraryError> problems = library.problems();
    problems.insert(problems.end(), built.problems.begin(), built.problems.end());
    print({{"conversations", conversations}, {"problems", errorsJSON(problems)}});
    return 0;
}

int conversation(const Arguments& arguments) {
    const Options options = parseOptions(arguments, true);
    const OpenedLibrary library(options);
    const auto region = regionOf(options);
    const auto built = ConversationIndex::build(library.sources(), region);
    const auto found = std::find_if(built.conversations.begin(),
                                    built.conversations.end(),
                                    [&](const auto& c) { return c.id == *options.conversationID; });
    if (found == built.conversations.end()) throw LibraryError::conversationNotFound();

    std::vector<LibraryReading::MemberChat> members;
    for (const auto& member : built.members.at(found->id))
        members.push_back({library.source(member.entryID), member.chatID});
    const auto read = LibraryReading::readConversation(members, options.from, options.to);

    nlohmann::json messages = nlohmann::json::array();
    for (const auto& message : read.merged.messages) messages.push_back(writeValue(message));
    nlohmann::json sources = nlohmann::json::object();
    for (const auto& [id, kinds] : read.merged.sources) {
        nlohmann::json names = nlohmann::json::array();
        for (const auto kind : kinds) names.push_back(rawValue(kind));
        sources[id] = std::move(names);
    }
    nlohmann::json aliases = nlohmann::json::object();
    for (const auto& [id, kept] : read.merged.aliases) aliases[id] = kept;
    nlohmann::json output = {{"messages", std::move(messages)},
                             {"sources", std::move(sources)},
                             {"duplicatesRemoved", read.merged.duplicatesRemoved},
                             {"aliases", std::move(aliases)},
                             {"notes", read.notes},
                             {"events", KeyedCoding::encode(read.events)},
                             {"earlierEvents", KeyedCoding::encode(read.earlierEvents)},
                             {"calls", nullptr}};
    if (options.calls) {
        std::vector<ConversationSource*> callSources;
        for (const auto& entryID : found->sourceIDs) callSources.push_back(library.source(entryID));
        const auto calls =
            LibraryReading::readCalls(callSources, found->conversation, options.from, options.to, region);
        output["calls"] = {{"calls", KeyedCoding::encode(calls.calls)},
                           {"notes", calls.notes},
                           {"failures", errorsJSON(calls.failures)},
                           {"readableSources", calls.readableSources}};
    }
    print(output);
    return 0;
}

constexpr Verb verbs[] = {
    {"index",
     "index --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... [--region R]",
     index},
    {"conversation",
     "conversation CONV-ID --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... "
     "[--region R] [--from T] [--to T] [--calls]",
     conversation},
};
}  // namespace

std::span<const Verb> conversationVerbs() { return verbs; }
}  // namespace pelliton::Probe
