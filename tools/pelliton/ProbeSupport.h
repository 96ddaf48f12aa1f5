#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "messages/backup/SecretBuffer.h"
#include "messages/library/LibraryLocations.h"
#include "messages/library/MainExecutor.h"
#include "messages/library/PellitonLibrary.h"
#include "messages/records/Date.h"
#include "messages/sources/OpenSource.h"
#include "messages/sources/SourceDiscovery.h"
#include "platform/ThreadPool.h"

/// What the verbs of pelliton-probe share: the verb table, reading input, printing JSON and
/// describing failures.
namespace pelliton::Probe {
using Arguments = std::vector<std::string>;

/// One verb: its name, its usage line (after "pelliton-probe ") and its function, which prints
/// one JSON object and returns the exit status. It throws `UsageError` for bad usage.
struct Verb {
    std::string_view name;
    std::string_view usage;
    int (*run)(const Arguments& arguments);
};

/// Bad usage: the probe prints the usage and exits 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One table per verb family; each lives beside its verbs.
[[nodiscard]] std::span<const Verb> recordVerbs();
[[nodiscard]] std::span<const Verb> handleVerbs();
[[nodiscard]] std::span<const Verb> renderVerbs();
[[nodiscard]] std::span<const Verb> contactVerbs();
[[nodiscard]] std::span<const Verb> databaseVerbs();
[[nodiscard]] std::span<const Verb> backupVerbs();
[[nodiscard]] std::span<const Verb> openedBackupVerbs();
[[nodiscard]] std::span<const Verb> sourceVerbs();
[[nodiscard]] std::span<const Verb> libraryVerbs();
[[nodiscard]] std::span<const Verb> libraryExportVerbs();
[[nodiscard]] std::span<const Verb> exportVerbs();
[[nodiscard]] std::span<const Verb> mergeVerbs();
[[nodiscard]] std::span<const Verb> exhibitVerbs();
[[nodiscard]] std::span<const Verb> conversationVerbs();
[[nodiscard]] std::span<const Verb> facadeVerbs();
/// Every family's verbs, in the order of the usage text.
[[nodiscard]] std::vector<Verb> allVerbs();

/// Throws `UsageError` when the verb has fewer than `count` arguments.
void requireArguments(const Arguments& arguments, std::size_t count, std::string_view verb);
/// A secret (a password or a key) read straight into a wiped buffer from a file or, for "-",
/// standard input; one final line break (LF or CRLF) is not part of it. A file longer than a
/// secret is refused as holding more than `what`.
[[nodiscard]] SecretBuffer readSecret(const std::string& path, std::string_view what);
/// The bytes of FILE, or of standard input when `path` is empty or "-".
[[nodiscard]] std::string readInput(std::string_view path);

/// A discovered source opened as the library verbs open it: this computer's with `home` as its
/// home folder, a backup with the password held in `passwordFile` (read by `readSecret`) if any.
[[nodiscard]] std::shared_ptr<OpenSource> openDiscoveredSource(
    const DiscoveredSource& discovered, const std::filesystem::path& home,
    const std::optional<std::string>& passwordFile);

/// A date given as seconds since 2001; anything else, or a value that is not finite, is a usage error.
[[nodiscard]] Date secondsArgument(const std::string& text);
/// An ISO 8601 date and time, "YYYY-MM-DDTHH:MM:SS" with optional fractional seconds and then "Z"
/// or an offset "+HH:MM" / "-HH:MM", as seconds since 2001; anything else is a usage error.
[[nodiscard]] Date isoDateArgument(const std::string& text);

/// The locations named by --home, --backups (the standard backup root when absent) and --extra.
[[nodiscard]] LibraryLocations locationsOf(const std::string& home, const std::optional<std::string>& backups,
                                           const std::vector<std::string>& extra);
/// The location options of the library verbs:
/// --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... [--region R].
struct LocationOptions {
    /// Which of the options a verb takes: the three folder options, or all five.
    enum class Set { folders, all };

    std::optional<std::string> home{};
    std::optional<std::string> backups{};
    std::vector<std::string> extra{};
    /// Entry ID and password file, in the order given.
    std::vector<std::pair<std::string, std::string>> passwordFiles{};
    std::optional<std::string> region{};

    /// Takes the option at `arguments[index]` and its value, leaving `index` on the last one
    /// taken; false when it is not one of `set`. A malformed --password is a usage error.
    bool take(const Arguments& arguments, std::size_t& index, Set set);
    /// Throws `UsageError` when --home was not given.
    void requireHome() const;
    [[nodiscard]] LibraryLocations locations() const;
    /// The region given, else the locale's.
    [[nodiscard]] std::optional<std::string> regionOrLocale() const;
};

/// A `PellitonLibrary` driven from the probe's main thread: its executor runs only while the
/// probe waits for an operation.
class LibrarySession {
public:
    /// Creates the library over the options' locations, with the standard services reading
    /// handles for the options' region and then changed by `adjust`; refreshes it and unlocks
    /// each --password entry in the order given. A failed unlock is thrown.
    explicit LibrarySession(const LocationOptions& options,
                            const std::function<void(PellitonLibrary::Services&)>& adjust = {});
    ~LibrarySession();
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    [[nodiscard]] PellitonLibrary& library() { return *m_library; }
    /// Runs `start` and the executor until its completion has run; rethrows its error.
    void await(const std::function<void(PellitonLibrary::Completion)>& start);
    /// Runs `start` and the executor until its value is delivered; rethrows its error.
    template <class T>
    T await(const std::function<void(PellitonLibrary::Delivery<T>)>& start) {
        std::optional<Outcome<T>> delivered;
        start([&delivered](Outcome<T> outcome) { delivered = std::move(outcome); });
        m_executor.runUntil([&delivered] { return delivered.has_value(); });
        return delivered->take();
    }

    /// The standard services, reading handles (conversation grouping, calls) for `region`.
    [[nodiscard]] static PellitonLibrary::Services servicesFor(const std::optional<std::string>& region);

private:
    QueuedExecutor m_executor;
    platform::ThreadPool m_pool{2};
    std::shared_ptr<PellitonLibrary> m_library;
};

/// A range from --from and --to; none when neither was given.
[[nodiscard]] std::optional<OpenSource::DateRange> rangeOf(const std::optional<Date>& from,
                                                           const std::optional<Date>& to);
/// {"case", "detail", "message"}.
[[nodiscard]] nlohmann::json libraryErrorJSON(const LibraryError& error);
/// A listed source: {"id", "kind", "title", "subtitle", "isLocked", "warnings"} and its
/// "unreadableReason" when it has one.
[[nodiscard]] nlohmann::json sourceEntryJSON(const SourceEntry& entry);
/// A listed conversation: {"id", "sourceIDs", "conversation"}.
[[nodiscard]] nlohmann::json libraryConversationJSON(const LibraryConversation& conversation);

/// Prints the value as one line of compact JSON with sorted keys.
void print(const nlohmann::json& value);
/// Prints {KEY: [...]} exactly as `print` would, the `count` elements made by `element(index)`
/// and written a run at a time on the shared pool: a long list never exists as JSON values all
/// at once, and its text is made on every core. `element` is called from several threads. When
/// an element fails or the output cannot be written, the list is left unclosed, its line ended,
/// and the error passes on.
void printArray(const std::string& key, std::size_t count,
                const std::function<nlohmann::json(std::size_t index)>& element);
/// {"error": {"type", "case", "message", "path", "detail"}} for a failure, members that apply.
[[nodiscard]] nlohmann::json errorObject(const std::exception_ptr& failure);
}  // namespace pelliton::Probe
