// The probe verbs of the library's conversation list and reading, through the library object:
//
//   index --home H [--backups ROOT] [--extra DIR]… [--password ENTRY-ID=FILE]… [--region R]
//   conversation CONV-ID (the same options) [--from T] [--to T] [--calls]
//
// T is seconds since 2001-01-01 UTC. A password file holds the backup's password (one final line
// break is dropped); each one unlocks its entry after the first refresh.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "messages/merge/ConversationIndex.h"
#include "messages/merge/LibraryReading.h"
#include "messages/records/KeyedCoding.h"
#include "messages/sources/OpenSource.h"
#include "messages/sources/SourceDiscovery.h"
#include "platform/Cancellation.h"
#include "tools/pelliton/Interruption.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// Filled by parseOptions for both verbs. For the index verb everything but the location keeps its
// default, because the parser takes the other options only when reading.
struct Options {
    std::optional<std::string> conversationID;
    LocationOptions location;
    std::optional<Date> from;
    std::optional<Date> to;
    bool calls = false;
};

// One parser serves both verbs. With `reading` false only location options are accepted, so "index
// --calls" or a stray conversation ID ends in the usage error.
Options parseOptions(const Arguments& arguments, bool reading) {
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        // The location options get the first look at each argument, and only what they turn down
        // reaches the tests below.
        if (options.location.take(arguments, index, LocationOptions::Set::all)) continue;
        if (reading && argument == "--from" && hasValue) {
            options.from = secondsArgument(arguments[++index]);
        } else if (reading && argument == "--to" && hasValue) {
            options.to = secondsArgument(arguments[++index]);
        } else if (reading && argument == "--calls") {
            options.calls = true;
        } else if (reading && !argument.starts_with("--") && !options.conversationID) {
            // Only the first plain argument becomes the ID; a second one finds it set and is
            // refused.
            options.conversationID = argument;
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    // Required options are checked after the loop, since they may stand anywhere on the command
    // line.
    options.location.requireHome();
    if (reading && !options.conversationID) throw UsageError("conversation takes a conversation ID");
    return options;
}

nlohmann::json errorsJSON(const std::vector<LibraryError>& errors) {
    // Starts as an array, so that a list without errors prints [] and not null.
    nlohmann::json json = nlohmann::json::array();
    for (const auto& error : errors) json.push_back(libraryErrorJSON(error));
    return json;
}

// What the library met on its way and does not publish as a list: the discovery's problems, each
// source's opening failure and the index's problems. The services record them as they run.
class ProblemRecorder {
public:
    // Wraps each service in a lambda that first captures the service as it was. The capture is
    // made before the assignment, so the wrapper calls the former function and not itself. The
    // wrappers hold a pointer to this recorder, which therefore has to outlive their last call,
    // and watch has to run before the services whose problems are wanted.
    void watch(PellitonLibrary::Services& services) {
        services.discover = [this, discover = services.discover](const LibraryLocations& locations) {
            auto found = discover(locations);
            // The lock is taken after the discovery has run, so its work doesn't hold up a caller
            // of problems. The result replaces the previous one, and problems then speaks of the
            // latest discovery only.
            const std::lock_guard lock(m_mutex);
            m_discovery = found;
            return found;
        };
        services.openMacSource = [this, open = services.openMacSource](const DiscoveredSource& discovered,
                                                                       const std::filesystem::path& home) {
            // The inner lambda may capture by reference because recorded calls it before
            // returning.
            return recorded(discovered, [&] { return open(discovered, home); });
        };
        services.openBackupSource = [this, open = services.openBackupSource](
                                        const DiscoveredSource& discovered,
                                        const BackupSummary& summary,
                                        std::optional<std::string_view>
                                            password) {
            return recorded(discovered, [&] { return open(discovered, summary, password); });
        };
        services.buildIndex =
            [this, build = services.buildIndex](const std::vector<std::shared_ptr<OpenSource>>& sources) {
                auto index = build(sources);
                const std::lock_guard lock(m_mutex);
                // Replaced, not appended to: a problem that a later build no longer meets
                // disappears from the output.
                m_indexProblems = index.problems;
                return index;
            };
    }

    /// In the order the library met them: discovery, each source in discovery order (an
    /// encrypted backup left locked needs its password), then the last index build.
    [[nodiscard]] std::vector<LibraryError> problems(const std::vector<SourceEntry>& listed) {
        // Held to the end, so that the discovery, the failures and the index problems are read
        // without a service changing them in between.
        const std::lock_guard lock(m_mutex);
        std::vector<LibraryError> problems = m_discovery.problems;
        for (const auto& discovered : m_discovery.sources) {
            // The lock state comes from the caller's list, matched by id, and not from the
            // discovery, which may date from before an unlock. A source absent from the list can't
            // count as locked, but its opening failure is still reported.
            const auto entry = std::find_if(listed.begin(), listed.end(), [&](const SourceEntry& each) {
                return each.id == discovered.entry.id;
            });
            // The order of the tests gives a source at most one problem. Unreadable comes before
            // locked, and locked before a recorded failure: a locked backup with a stored opening
            // failure adds just the password error.
            if (discovered.unreadable) {
                problems.push_back(*discovered.unreadable);
            } else if (entry != listed.end() && entry->isLocked) {
                problems.push_back(LibraryError::passwordRequired());
            } else if (const auto failure = m_openFailures.find(discovered.entry.id);
                       failure != m_openFailures.end()) {
                problems.push_back(failure->second);
            }
        }
        problems.insert(problems.end(), m_indexProblems.begin(), m_indexProblems.end());
        return problems;
    }

private:
    // Runs one opening and notes how it ended. The library still gets the same pointer or the same
    // exception, so watching doesn't change what it does next.
    template <class Open>
    std::shared_ptr<OpenSource> recorded(const DiscoveredSource& discovered, Open open) {
        try {
            auto opened = open();
            const std::lock_guard lock(m_mutex);
            // A success wipes the failure of an earlier attempt. A source that fails once and
            // opens on the next try reports nothing.
            m_openFailures.erase(discovered.entry.id);
            return opened;
        } catch (const platform::Cancelled&) {
            // Stands before the general handler so that a cancelled opening is passed on without
            // being noted as a failure of the source.
            throw;
        } catch (const std::exception& error) {
            const std::lock_guard lock(m_mutex);
            // The latest failure replaces an earlier one for the same id. The second argument of
            // from tells whether the source is a backup.
            m_openFailures.insert_or_assign(discovered.entry.id,
                                            LibraryError::from(error, discovered.backup.has_value()));
            // A bare throw passes on the original exception with its own type, not a sliced
            // std::exception.
            throw;
        }
    }

    // Guards the three fields below, which the wrapped services write and problems reads, possibly
    // on different threads.
    std::mutex m_mutex;
    DiscoveryResult m_discovery;
    // Keyed by the id of the source's entry. The map's own order doesn't show, because problems
    // walks the discovered sources and looks each one up.
    std::map<std::string, LibraryError> m_openFailures;
    std::vector<LibraryError> m_indexProblems;
};

int index(const Arguments& arguments) {
    const Options options = parseOptions(arguments, false);
    // Declared before the session and so destroyed after it: the session's services hold a pointer
    // to the recorder.
    ProblemRecorder recorder;
    LibrarySession session(options.location,
                           [&recorder](PellitonLibrary::Services& services) { recorder.watch(services); });
    nlohmann::json conversations = nlohmann::json::array();
    for (const auto& conversation : session.library().conversations().get())
        conversations.push_back(libraryConversationJSON(conversation));
    // Asked for after the conversations have been fetched, with the source list as it stands now,
    // which supplies the lock states.
    const auto problems = recorder.problems(session.library().sources().get());
    print({{"conversations", conversations}, {"problems", errorsJSON(problems)}});
    return 0;
}

// The whole reads behind the library's messages and calls, which return only their lists.
struct WholeReads {
    // Guards the two reads below. The services store them and the accessors copy them out under
    // it.
    std::mutex mutex;
    // Empty until a conversation read has finished; a later one replaces it. A read that throws
    // leaves the value as it was.
    std::optional<LibraryReading::ConversationRead> conversation;
    std::optional<LibraryReading::CallsRead> calls;

    // Wraps the two reading services in the way ProblemRecorder does: capture the former function,
    // then assign the wrapper. This object must likewise outlive the services.
    void watch(PellitonLibrary::Services& services) {
        services.readConversation = [this, read = services.readConversation](
                                        const std::vector<PellitonLibrary::MemberChat>& chats,
                                        std::optional<OpenSource::DateRange>
                                            range) {
            auto whole = read(chats, range);
            const std::lock_guard lock(mutex);
            // Stored before the result goes back to the library, so the read is already here when
            // the delivery that follows from it arrives.
            conversation = whole;
            return whole;
        };
        services.readCalls = [this, read = services.readCalls](
                                 const std::vector<std::shared_ptr<OpenSource>>& sources,
                                 const Conversation& record,
                                 std::optional<OpenSource::DateRange>
                                     range) {
            auto whole = read(sources, record, range);
            const std::lock_guard lock(mutex);
            calls = whole;
            return whole;
        };
    }
    // Returns a copy made under the lock, which the caller can use without holding it.
    [[nodiscard]] std::optional<LibraryReading::ConversationRead> conversationRead() {
        const std::lock_guard lock(mutex);
        return conversation;
    }
    [[nodiscard]] std::optional<LibraryReading::CallsRead> callsRead() {
        const std::lock_guard lock(mutex);
        return calls;
    }
};

int conversation(const Arguments& arguments) {
    const Options options = parseOptions(arguments, true);
    // Before the session for the same reason as the recorder in index: the wrappers point to it
    // until the session is gone.
    WholeReads reads;
    LibrarySession session(options.location,
                           [&reads](PellitonLibrary::Services& services) { reads.watch(services); });
    PellitonLibrary& library = session.library();
    // One range for messages and calls, so both parts of the output cover the same period.
    const auto range = rangeOf(options.from, options.to);
    (void)session.await<std::vector<Message>>([&](PellitonLibrary::Delivery<std::vector<Message>> done) {
        // The ID can be dereferenced without a test, because parseOptions throws when a reading
        // has none.
        library.messages(
            *options.conversationID, range, std::nullopt, Interruption::token(), std::move(done));
    });
    // The awaited list is dropped in favour of the recorded read, which also carries the sources,
    // aliases, notes and events printed below.
    const auto read = *reads.conversationRead();

    nlohmann::json messages = nlohmann::json::array();
    for (const auto& message : read.merged.messages) messages.push_back(writeValue(message));
    nlohmann::json sources = nlohmann::json::object();
    // An id maps to an array of raw kind values, so one with two kinds prints two strings.
    for (const auto& [id, kinds] : read.merged.sources) {
        nlohmann::json names = nlohmann::json::array();
        for (const auto kind : kinds) names.push_back(rawValue(kind));
        sources[id] = std::move(names);
    }
    nlohmann::json aliases = nlohmann::json::object();
    for (const auto& [id, kept] : read.merged.aliases) aliases[id] = kept;
    // "calls" is there from the start as null, which tells "not asked for" apart from an object
    // with an empty list.
    nlohmann::json output = {{"messages", std::move(messages)},
                             {"sources", std::move(sources)},
                             {"duplicatesRemoved", read.merged.duplicatesRemoved},
                             {"aliases", std::move(aliases)},
                             {"notes", read.notes},
                             {"events", KeyedCoding::encode(read.events)},
                             {"earlierEvents", KeyedCoding::encode(read.earlierEvents)},
                             {"calls", nullptr}};
    if (options.calls) {
        try {
            (void)session.await<std::vector<Call>>([&](PellitonLibrary::Delivery<std::vector<Call>> done) {
                library.calls(*options.conversationID, range, Interruption::token(), std::move(done));
            });
        } catch (const LibraryError&) {
            // Every call history failed: the library ends with the first failure, the probe
            // shows them all.
            if (!reads.callsRead()) throw;
        }
        const auto calls = *reads.callsRead();
        // Takes the place of the null. Notes and failures stand beside the calls, so a partial
        // result shows which histories are absent from it.
        output["calls"] = {{"calls", KeyedCoding::encode(calls.calls)},
                           {"notes", calls.notes},
                           {"failures", errorsJSON(calls.failures)},
                           {"readableSources", calls.readableSources}};
    }
    print(output);
    return 0;
}
// The usage text of each verb repeats the shared location options, because both verbs hand them to
// the same parser.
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

// Points into the static table above, so the caller owns nothing and may keep the span.
std::span<const Verb> conversationVerbs() { return verbs; }
}  // namespace pelliton::Probe
