/*
 * Holds the plumbing that the probe's verbs share. Input comes in through `readInput` and
 * `readSecret`, option text becomes dates and locations, and results leave as JSON through `print`
 * or, for long lists, through `printArray`, which makes the text on the thread pool but writes it
 * in order. Failures travel as exceptions until `errorObject` turns them into JSON.
 * `LibrarySession` makes the asynchronous library usable from straight-line code: it starts an
 * operation and then runs its executor until the completion has stored a result.
 */
#include "tools/pelliton/ProbeSupport.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/MessagesDatabase.h"
#include "messages/database/SQLiteReaderError.h"
#include "messages/library/LibraryError.h"
#include "messages/merge/OpenConversationSource.h"
#include "messages/records/DecodingError.h"
#include "messages/records/KeyedCoding.h"

namespace pelliton::Probe {
namespace {
// `readSecret` makes its buffer one byte larger than this, so that an input over the limit can be
// noticed.
constexpr std::size_t maxSecretBytes = 4096;

// An empty `kind` means the failure has no cases, and "case" is then left out.
nlohmann::json described(std::string_view type, std::string_view kind, std::string_view message) {
    nlohmann::json error = nlohmann::json::object();
    error["type"] = type;
    if (!kind.empty()) error["case"] = kind;
    error["message"] = message;
    return error;
}

std::string_view caseName(IPhoneBackupError::Case kind) {
    using enum IPhoneBackupError::Case;
    // There is no default label, so a compiler that checks enum switches can point out an
    // enumerator added later; the return after the switch covers values outside the enum.
    switch (kind) {
        case missingManifest: return "missingManifest";
        case invalidKeyBag: return "invalidKeyBag";
        case manifestUnreadable: return "manifestUnreadable";
        case fileNotFound: return "fileNotFound";
        case notARegularFile: return "notARegularFile";
        case missingFileData: return "missingFileData";
        case invalidFileID: return "invalidFileID";
        case fileKeyUnavailable: return "fileKeyUnavailable";
        case extractionFailed: return "extractionFailed";
        case passwordRequired: return "passwordRequired";
        case wrongPassword: return "wrongPassword";
        case closed: return "closed";
    }
    return "unknown";
}

// The argument's type picks between the two overloads, so `errorObject` calls both by the same
// name.
std::string_view caseName(SQLiteReaderError::Case kind) {
    using enum SQLiteReaderError::Case;
    switch (kind) {
        case fileNotFound: return "fileNotFound";
        case copyFailed: return "copyFailed";
        case openFailed: return "openFailed";
        case prepareFailed: return "prepareFailed";
        case stepFailed: return "stepFailed";
    }
    return "unknown";
}
}  // namespace

std::vector<Verb> allVerbs() {
    std::vector<Verb> verbs;
    // The library object's verbs come before the contact verbs: its "calls" hands a call
    // history file to theirs.
    for (const auto family : {recordVerbs(),
                              handleVerbs(),
                              facadeVerbs(),
                              contactVerbs(),
                              databaseVerbs(),
                              sourceVerbs(),
                              libraryVerbs(),
                              backupVerbs(),
                              openedBackupVerbs(),
                              renderVerbs(),
                              exportVerbs(),
                              mergeVerbs(),
                              exhibitVerbs(),
                              conversationVerbs(),
                              libraryExportVerbs()}) {
        verbs.insert(verbs.end(), family.begin(), family.end());
    }
    return verbs;
}

void requireArguments(const Arguments& arguments, std::size_t count, std::string_view verb) {
    if (arguments.size() < count) throw UsageError(std::string(verb) + " is missing arguments");
}

SecretBuffer readSecret(const std::string& path, std::string_view what) {
    const int descriptor = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw std::runtime_error("cannot open " + path + " (" + std::strerror(errno) + ")");
    // A secret of exactly the limit leaves the last byte unused; if that byte gets filled, the
    // input is too long.
    SecretBuffer buffer(maxSecretBytes + 1);
    std::size_t length = 0;
    // One read may return only part of a secret that is typed or piped, hence the loop.
    while (length < buffer.size()) {
        const ssize_t count = ::read(descriptor, buffer.bytes().data() + length, buffer.size() - length);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        length += static_cast<std::size_t>(count);
    }
    if (descriptor != STDIN_FILENO) ::close(descriptor);
    if (length > maxSecretBytes) throw std::runtime_error(path + " holds more than " + std::string(what));
    // The order matters for CRLF: the carriage return is last only once the line feed is gone. An
    // input of just a line break becomes an empty secret.
    if (length > 0 && buffer.bytes()[length - 1] == '\n') --length;
    if (length > 0 && buffer.bytes()[length - 1] == '\r') --length;
    return SecretBuffer::copyOf(buffer.bytes().first(length));
}

std::shared_ptr<OpenSource> openDiscoveredSource(const DiscoveredSource& discovered,
                                                 const std::filesystem::path& home,
                                                 const std::optional<std::string>& passwordFile) {
    // This case is settled first, so a password file given for this computer's source is never
    // opened.
    if (discovered.entry.kind.kind() == SourceEntry::Kind::Case::macMessages) {
        return SourceDiscovery::openMacSource(discovered, home);
    }
    if (!discovered.backup) throw LibraryError::sourceNotFound();
    // No password file is passed on as nullopt. That differs from an empty file, which reaches the
    // call below as a password of length zero.
    if (!passwordFile) return SourceDiscovery::openBackupSource(discovered, *discovered.backup, std::nullopt);
    // Named so that the bytes outlive the call, which gets only a view of them.
    const SecretBuffer secret = readSecret(*passwordFile, "a password");
    return SourceDiscovery::openBackupSource(
        discovered,
        *discovered.backup,
        std::string_view(reinterpret_cast<const char*>(secret.bytes().data()), secret.size()));
}

Date secondsArgument(const std::string& text) {
    double value = 0;
    // `from_chars` ignores the locale and accepts neither leading spaces nor a plus sign, so " 5"
    // and "+5" are refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing `end` with the end of the text refuses trailing characters, as in "12x". The last
    // test is needed because "inf" and "nan" parse without an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw UsageError("not a date in seconds: " + text);
    }
    return value;
}

namespace {
/// The number written by exactly `count` ASCII digits at `text[position]`.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count) {
    // This check lets callers ask for columns beyond the end of a short text and get no value.
    if (position + count > text.size()) return std::nullopt;
    int value = 0;
    for (const char digit : text.substr(position, count)) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

// Reads each field at its fixed column first and checks the separators afterwards, then turns the
// parts into seconds. Any mismatch gives no value, and `isoDateArgument` makes that a usage error.
std::optional<Date> isoDate(std::string_view text) {
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    // Twenty characters are the 19 up to the seconds plus at least one for the zone. The test has
    // to come before the separators and `text[19]` are indexed.
    if (!year || !month || !day || !hour || !minute || !second || text.size() < 20) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // Month and day are left to the calendar check below. A leap second written as 60 is refused.
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses days the month does not have, such as 2023-02-29, which `year_month_day` would
    // otherwise hold unnoticed.
    if (!date.ok()) return std::nullopt;

    std::size_t position = 19;
    double fraction = 0;
    if (text[position] == '.') {
        const std::size_t start = ++position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
        // A point must be followed by at least one digit.
        if (position == start) return std::nullopt;
        // The digits are parsed as a decimal of their own: ".25" becomes "0.25" and then 0.25.
        const std::string decimals = "0." + std::string(text.substr(start, position - start));
        if (std::from_chars(decimals.data(), decimals.data() + decimals.size(), fraction).ec != std::errc())
            return std::nullopt;
    }
    int offset = 0;
    const std::string_view zone = text.substr(position);
    if (zone != "Z") {
        // For a zone shorter than six characters these may have no value; the size test at the
        // head of the next condition rejects it before `zone[0]` or `zone[3]` is indexed.
        const auto offsetHours = digits(zone, 1, 2);
        const auto offsetMinutes = digits(zone, 4, 2);
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !offsetHours ||
            !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        // The sign applies to hours and minutes together: "-02:30" is -(7200 + 1800) = -9000.
        offset = (zone[0] == '-' ? -1 : 1) * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    constexpr std::int64_t secondsFrom1970To2001 = 978'307'200;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    // The offset is subtracted because local time runs ahead of UTC by it. For
    // 2001-01-01T02:30:00.5+02:30, 11323 days give 978307200, the time of day adds 9000 and the
    // offset takes 9000 away; less the constant that leaves 0, and the result is 0.5.
    const std::int64_t seconds = days * 86'400 + *hour * 3600 + *minute * 60 + *second - offset;
    // Whole seconds stay integers until here, and the fraction is added last. It counts forward
    // for dates before 2001 too, where the whole part is negative.
    return static_cast<Date>(seconds - secondsFrom1970To2001) + fraction;
}
}  // namespace

Date isoDateArgument(const std::string& text) {
    const auto date = isoDate(text);
    if (!date) throw UsageError("not an ISO 8601 date and time: " + text);
    return *date;
}

LibraryLocations locationsOf(const std::string& home, const std::optional<std::string>& backups,
                             const std::vector<std::string>& extra) {
    // The standard locations are consulted only when no backup root was given; the extra folders
    // add to the root and do not replace it.
    LibraryLocations locations{
        .homeDirectory = home,
        .backupRoot = backups ? std::filesystem::path(*backups) : LibraryLocations::standard().backupRoot};
    for (const auto& folder : extra) locations.extraBackupFolders.emplace_back(folder);
    return locations;
}

std::string readInput(std::string_view path) {
    if (path.empty() || path == "-") {
        // Stream buffer iterators take the bytes as they are, where formatted reading would skip
        // white space.
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::ifstream file{std::string(path), std::ios::binary};
    if (!file) throw std::runtime_error("cannot read " + std::string(path));
    std::ostringstream bytes;
    // An empty file sets the fail bit of `bytes`, which does no harm, as `str()` still returns the
    // empty text.
    bytes << file.rdbuf();
    return bytes.str();
}

void print(const nlohmann::json& value) { std::cout << KeyedCoding::write(value) << '\n'; }

void printArray(const std::string& key, std::size_t count,
                const std::function<nlohmann::json(std::size_t index)>& element) {
    // Runs of elements are written in order while later runs are made; a few runs per thread are
    // in flight at a time, so the text held stays small.
    static constexpr std::size_t runLength = 256;
    platform::ThreadPool& pool = platform::ThreadPool::shared();
    // The cap limits finished text waiting for its turn: with 8 threads at most 32 runs, or 8192
    // elements, are pending.
    const std::size_t inFlight = 4 * pool.threadCount();
    // Rounds up so that a partial last run counts: 600 elements give 855 / 256 = 3 runs, starting
    // at 0, 256 and 512. With no elements there are no runs, and just the opening and the closing
    // are printed.
    const std::size_t runs = (count + runLength - 1) / runLength;
    // Futures are queued in the order of their runs, so the front is always the next text to
    // write, whichever run finishes first.
    std::deque<std::future<std::string>> pending;
    std::size_t submitted = 0;
    const auto submitNext = [&] {
        const std::size_t first = submitted++ * runLength;
        // A packaged task can only be moved; holding it by shared pointer keeps the lambda given
        // to the pool copyable. `element` is captured by reference, so this function must not
        // return or throw while a run may still call it.
        auto text = std::make_shared<std::packaged_task<std::string()>>([&element, first, count] {
            std::string written;
            for (std::size_t index = first; index < std::min(first + runLength, count); ++index) {
                // The test uses the index in the whole list, not in the run, so a later run begins
                // with its own comma and the texts can be joined as they are.
                if (index > 0) written += ',';
                written += KeyedCoding::write(element(index));
            }
            return written;
        });
        // Whatever `element` throws on a pool thread is stored in this future and comes out again
        // at `get`.
        pending.push_back(text->get_future());
        (void)pool.submit([text] { (*text)(); });
    };
    // The object with an empty list, cut before the list's closing bracket.
    std::string opening = KeyedCoding::write(nlohmann::json::object({{key, nlohmann::json::array()}}));
    // Relies on compact output: {"calls":[]} loses its last two characters and becomes {"calls":[
    // here, and the last line of the function puts them back.
    opening.resize(opening.size() - 2);
    std::cout << opening;
    while (submitted < runs && pending.size() < inFlight) submitNext();
    try {
        while (!pending.empty()) {
            // Blocks until the oldest run is ready, and rethrows its exception if it failed.
            const std::string text = pending.front().get();
            pending.pop_front();
            // One run is added for each one taken out, which keeps the number in flight steady
            // until all have been submitted.
            if (submitted < runs) submitNext();
            // Output that cannot be written ends the list here, not after every run is made.
            if (!std::cout.write(text.data(), static_cast<std::streamsize>(text.size())))
                throw std::runtime_error("the output could not be written");
        }
    } catch (...) {
        // The runs still queued use `element`: they end before it goes. The run whose `get` threw
        // has given up its state already, and waiting on it would throw again.
        for (auto& run : pending) {
            if (run.valid()) run.wait();
        }
        // The list is cut off, unclosed; the error printed after it stands on a line of its own.
        std::cout << '\n';
        throw;
    }
    std::cout << "]}\n";
}

// Rethrows the failure so that the handlers can sort it by type. They are tried from top to
// bottom, so the general `std::exception` has to stay last or it would catch the others and their
// details would be lost. `failure` must hold an exception.
nlohmann::json errorObject(const std::exception_ptr& failure) {
    nlohmann::json error;
    try {
        std::rethrow_exception(failure);
    } catch (const DecodingError& decoding) {
        error = described("DecodingError", rawValue(decoding.kind()), decoding.what());
        error["path"] = decoding.codingPath();
        error["detail"] = decoding.cause();
    } catch (const IPhoneBackupError& backup) {
        error = described("IPhoneBackupError", caseName(backup.kind()), backup.what());
        // An empty detail is left out here, while the other typed errors print theirs even when
        // empty.
        if (!backup.first().empty()) error["detail"] = backup.first();
    } catch (const MessagesDatabaseError& database) {
        error = described("MessagesDatabaseError", "notAMessagesDatabase", database.what());
        error["detail"] = database.reason();
    } catch (const LibraryError& library) {
        error = described("LibraryError", rawValue(library.kind()), library.what());
        error["detail"] = library.detail();
    } catch (const SQLiteReaderError& reader) {
        error = described("SQLiteReaderError", caseName(reader.kind()), reader.what());
        error["detail"] = reader.detail();
    } catch (const std::exception& other) {
        // Without a case name the object has only "type" and "message".
        error = described("error", "", other.what());
    }
    return nlohmann::json{{"error", error}};
}

bool LocationOptions::take(const Arguments& arguments, std::size_t& index, Set set) {
    const std::string& argument = arguments[index];
    // An option in last place has no value and is not taken, so the caller sees false for it just
    // as for an unknown word.
    if (index + 1 >= arguments.size()) return false;
    const std::string& value = arguments[index + 1];
    if (argument == "--home") {
        // Giving --home, --backups or --region again replaces the earlier value, whereas --extra
        // and --password add up.
        home = value;
    } else if (argument == "--backups") {
        backups = value;
    } else if (argument == "--extra") {
        extra.push_back(value);
    } else if (set == Set::all && argument == "--password") {
        // The first equals sign divides the two: "A=dir/x=y" is entry "A" with the file "dir/x=y".
        // An entry ID containing the sign cannot be given this way, and neither side may be empty.
        const auto equals = value.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
            throw UsageError("--password takes ENTRY-ID=FILE");
        passwordFiles.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (set == Set::all && argument == "--region") {
        region = value;
    } else {
        // --password and --region also end here when the verb takes only the folder options;
        // `index` has not moved then.
        return false;
    }
    // Steps onto the value, so that the caller's own loop increment moves on to the next option.
    ++index;
    return true;
}

void LocationOptions::requireHome() const {
    if (!home) throw UsageError("--home is required");
}

LibraryLocations LocationOptions::locations() const {
    // Has to come first, because `home` is dereferenced on the next line.
    requireHome();
    return locationsOf(*home, backups, extra);
}

std::optional<std::string> LocationOptions::regionOrLocale() const {
    return region ? region : HandleIdentity::localeRegion();
}

PellitonLibrary::Services LibrarySession::servicesFor(const std::optional<std::string>& region) {
    auto services = PellitonLibrary::Services::standard();
    // The region is captured by value because the function outlives this call inside the returned
    // services.
    services.buildIndex = [region](const std::vector<std::shared_ptr<OpenSource>>& sources) {
        // A named local keeps the readers alive through the call that uses `pointersTo(readers)`.
        auto readers = readersOf(sources);
        return ConversationIndex::build(pointersTo(readers), region);
    };
    services.readCalls = [region](const std::vector<std::shared_ptr<OpenSource>>& sources,
                                  const Conversation& conversation,
                                  std::optional<OpenSource::DateRange>
                                      range) {
        auto readers = readersOf(sources);
        // Without a range both bounds are absent. A range that `rangeOf` made from one date has an
        // infinite other bound, and that is passed on as a value.
        return LibraryReading::readCalls(pointersTo(readers),
                                         conversation,
                                         range ? std::optional(range->lowerBound) : std::nullopt,
                                         range ? std::optional(range->upperBound) : std::nullopt,
                                         region);
    };
    return services;
}

LibrarySession::LibrarySession(const LocationOptions& options,
                               const std::function<void(PellitonLibrary::Services&)>& adjust) {
    // As an application starts: what killed runs left goes first, even if this one needs no copy.
    (void)PellitonLibrary::sweepStaleTemporaryFiles();
    auto services = servicesFor(options.regionOrLocale());
    // Comes after the region has been applied, so `adjust` can replace those two functions as
    // well.
    if (adjust) adjust(services);
    m_library = PellitonLibrary::create(options.locations(), m_executor, m_pool, std::move(services));
    bool refreshed = false;
    m_library->refresh([&refreshed] { refreshed = true; });
    // The callback writes to a local by reference, so the wait has to end before the constructor
    // goes on. It also puts the refresh ahead of the unlocks, which name entries by ID.
    m_executor.runUntil([&refreshed] { return refreshed; });
    for (const auto& [entryID, file] : options.passwordFiles) {
        // Read inside the loop, so each password's buffer is gone before the next file is opened.
        const SecretBuffer password = readSecret(file, "a password");
        // A failed unlock throws out of `await`, and the entries after it are not tried.
        await([&](PellitonLibrary::Completion done) {
            m_library->unlock(
                entryID,
                std::string_view(reinterpret_cast<const char*>(password.bytes().data()), password.size()),
                std::move(done));
        });
    }
}

LibrarySession::~LibrarySession() {
    // Sources close before the pool and the executor that their work used go.
    m_library->close();
    m_library.reset();
}

void LibrarySession::await(const std::function<void(PellitonLibrary::Completion)>& start) {
    // Two levels are needed: the outer optional tells whether the completion has run, the inner
    // pointer whether it failed. A null pointer stored here means success.
    std::optional<std::exception_ptr> ended;
    start([&ended](std::exception_ptr error) { ended = std::move(error); });
    m_executor.runUntil([&ended] { return ended.has_value(); });
    if (*ended) std::rethrow_exception(*ended);
}

std::optional<OpenSource::DateRange> rangeOf(const std::optional<Date>& from, const std::optional<Date>& to) {
    if (!from && !to) return std::nullopt;
    // A missing side becomes infinite: from 100 with no end gives 100 to infinity. The infinities
    // stay inside the range and never come from the command line, since `secondsArgument` refuses
    // them.
    return OpenSource::DateRange{from.value_or(-INFINITY), to.value_or(INFINITY)};
}

nlohmann::json libraryErrorJSON(const LibraryError& error) {
    return {{"case", rawValue(error.kind())}, {"detail", error.detail()}, {"message", error.what()}};
}

nlohmann::json sourceEntryJSON(const SourceEntry& entry) {
    nlohmann::json kind;
    // "isEncrypted" and the folder belong to backups alone, so the "case" member tells a reader
    // which other members to expect.
    if (entry.kind.kind() == SourceEntry::Kind::Case::macMessages) {
        kind = {{"case", "macMessages"}, {"databaseURL", entry.kind.url().string()}};
    } else {
        kind = {{"case", "iPhoneBackup"},
                {"folderURL", entry.kind.url().string()},
                {"isEncrypted", entry.kind.isEncrypted()}};
    }
    nlohmann::json json = {{"id", entry.id},
                           {"kind", kind},
                           {"title", entry.title},
                           {"subtitle", entry.subtitle},
                           {"isLocked", entry.isLocked},
                           {"warnings", entry.warnings}};
    // Present only when there is a reason, so its absence is not printed as null.
    if (entry.unreadableReason) json["unreadableReason"] = *entry.unreadableReason;
    return json;
}

nlohmann::json libraryConversationJSON(const LibraryConversation& conversation) {
    return {{"id", conversation.id},
            {"sourceIDs", conversation.sourceIDs},
            {"conversation", writeValue(conversation.conversation)}};
}
}  // namespace pelliton::Probe
