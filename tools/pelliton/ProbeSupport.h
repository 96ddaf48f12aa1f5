#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "messages/backup/SecretBuffer.h"
#include "messages/library/LibraryLocations.h"
#include "messages/records/Date.h"
#include "messages/sources/OpenSource.h"
#include "messages/sources/SourceDiscovery.h"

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
/// Prints the value as one line of compact JSON with sorted keys.
void print(const nlohmann::json& value);
/// {"error": {"type", "case", "message", "path", "detail"}} for a failure, members that apply.
[[nodiscard]] nlohmann::json errorObject(const std::exception_ptr& failure);
}  // namespace pelliton::Probe
