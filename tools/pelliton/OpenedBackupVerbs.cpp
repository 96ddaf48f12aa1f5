// The probe verbs of backup folders: scanning a folder of backups, opening one, extracting a file
// and reading its address book. The backup password is read from a file or, for "-", from
// standard input, never from the command line, and never printed.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "messages/backup/BackupContacts.h"
#include "messages/backup/BackupLocator.h"
#include "messages/backup/IPhoneBackup.h"
#include "messages/backup/SecretBuffer.h"
#include "messages/records/KeyedCoding.h"
#include "platform/SHA256.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
namespace fs = std::filesystem;
// The limit counts a final line break too, since the length is checked before the break is
// removed.
constexpr std::size_t maxPasswordBytes = 4096;

// Checks a minimum only: further words are left for the option lookups. Each verb calls it before
// indexing `arguments`, which has no bounds check of its own. Calls inside this unnamed namespace
// find this function before the one of the same name in ProbeSupport.h.
void requireArguments(const Arguments& arguments, std::size_t count, std::string_view verb) {
    if (arguments.size() < count) throw UsageError(std::string(verb) + " is missing arguments");
}

/// Every value that follows `option`.
std::vector<std::string> optionValues(const Arguments& arguments, std::string_view option) {
    std::vector<std::string> values;
    // The bound leaves room for a value, so an option that is the very last word has none and is
    // passed over.
    for (std::size_t index = 0; index + 1 < arguments.size(); ++index) {
        // The inner increment steps over the value, so a value that looks like the option is not
        // read as one: `--handle --handle` gives the single value "--handle".
        if (arguments[index] == option) values.push_back(arguments[++index]);
    }
    return values;
}

// The last one given wins: `--to A --to B` yields B.
std::optional<std::string> optionValue(const Arguments& arguments, std::string_view option) {
    auto values = optionValues(arguments, option);
    if (values.empty()) return std::nullopt;
    return values.back();
}

/// The password, straight into a wiped buffer; one final line break is not part of it.
SecretBuffer readPassword(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from being passed on to a program this process might start.
    const int descriptor = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw std::runtime_error("cannot open " + path + " (" + std::strerror(errno) + ")");
    // The one byte beyond the limit is what shows that a file is too long: a file of 4096 bytes
    // leaves it unused, a longer one fills it and is refused below without being read to its end.
    SecretBuffer buffer(maxPasswordBytes + 1);
    std::size_t length = 0;
    // A pipe or terminal may deliver the text in pieces, so reading goes on until the input ends
    // or the buffer is full.
    while (length < buffer.size()) {
        const ssize_t count = ::read(descriptor, buffer.bytes().data() + length, buffer.size() - length);
        // A signal that interrupts the read before it got any bytes is not the end of the input.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        length += static_cast<std::size_t>(count);
    }
    // Standard input was not opened here, so it is left open.
    if (descriptor != STDIN_FILENO) ::close(descriptor);
    if (length > maxPasswordBytes) throw std::runtime_error(path + " holds more than a password");
    // The line feed goes first and the carriage return second, which handles both endings:
    // "pw\r\n" shrinks from 4 bytes to 3 and then 2. Just one break is removed, so "pw\n\n" keeps
    // its first line feed.
    if (length > 0 && buffer.bytes()[length - 1] == '\n') --length;
    if (length > 0 && buffer.bytes()[length - 1] == '\r') --length;
    // The copy has exactly the password's length, so callers can use its size() as it is.
    return SecretBuffer::copyOf(buffer.bytes().first(length));
}

/// Opens the backup; with --password-file an encrypted one is unlocked.
std::unique_ptr<IPhoneBackup> openBackup(const Arguments& arguments) {
    // Callers must have checked that there is a first argument.
    std::unique_ptr<IPhoneBackup> backup = IPhoneBackup::init(arguments[0]);
    // The password file is not read for a backup that is not encrypted. An encrypted one without
    // the option is returned still locked, and the verbs go on with it in that state.
    if (const auto file = optionValue(arguments, "--password-file"); file && backup->isEncrypted()) {
        // The view passed to `unlock` does not own its bytes, so this buffer has to live until the
        // call returns.
        const SecretBuffer password = readPassword(*file);
        backup->unlock(
            std::string_view(reinterpret_cast<const char*>(password.bytes().data()), password.size()));
    }
    return backup;
}

/// A row without its wrapped key's bytes.
nlohmann::json entryJSON(const BackupFileEntry& entry) {
    // The key shows up only as a yes or no, which keeps its bytes out of the printed output.
    nlohmann::json json{{"fileID", entry.fileID},
                        {"domain", entry.domain},
                        {"relativePath", entry.relativePath},
                        {"flags", entry.flags},
                        {"hasEncryptionKey", entry.encryptionKey.has_value()}};
    // Values the row lacks are left out of the object instead of being printed as null.
    if (entry.size) json["size"] = *entry.size;
    if (entry.protectionClass) json["protectionClass"] = *entry.protectionClass;
    return json;
}

int backups(const Arguments& arguments) {
    requireArguments(arguments, 1, "backups");
    const BackupScan scan = BackupLocator(arguments[0]).scan();
    nlohmann::json damaged = nlohmann::json::array();
    // A damaged backup is part of the result, with its reason, and does not change the exit
    // status.
    for (const auto& entry : scan.damaged)
        damaged.push_back({{"id", entry.id}, {"url", entry.url.absoluteString()}, {"reason", entry.reason}});
    print(nlohmann::json{{"backups", KeyedCoding::encode(scan.backups)}, {"damaged", damaged}});
    return 0;
}

int backup(const Arguments& arguments) {
    requireArguments(arguments, 1, "backup");
    const auto opened = openBackup(arguments);
    nlohmann::json result{{"summary", KeyedCoding::encode(opened->summary())},
                          {"unlocked", opened->isUnlocked()}};
    // Rows are looked up only in an unlocked backup. A missing "smsDatabase" therefore has two
    // meanings, and "unlocked" tells them apart: false means it was not looked for, true that
    // there is no such row.
    if (opened->isUnlocked()) {
        const BackupPath& sms = BackupPath::smsDatabase;
        if (const auto entry = opened->entry(sms.domain, sms.relativePath))
            result["smsDatabase"] = entryJSON(*entry);
    }
    print(result);
    return 0;
}

int backupFile(const Arguments& arguments) {
    requireArguments(arguments, 3, "backup-file");
    const auto opened = openBackup(arguments);
    const fs::path url = opened->extractedURL(arguments[1], arguments[2]);
    nlohmann::json companions = nlohmann::json::array();
    // SQLite keeps a database's write-ahead log and shared memory beside it under the same name
    // plus these suffixes, so for "sms.db" this looks for "sms.db-wal" and "sms.db-shm" next to
    // the extracted file.
    for (const std::string suffix : {"-wal", "-shm"}) {
        if (fs::exists(url.string() + suffix)) companions.push_back(url.filename().string() + suffix);
    }
    // Size and hash are taken from the extracted file itself, not from the backup's row for it.
    nlohmann::json result{{"bytes", fs::file_size(url)},
                          {"sha256", platform::SHA256::hex(platform::SHA256::hashFile(url))},
                          {"companions", companions}};
    if (const auto destination = optionValue(arguments, "--to")) {
        const auto entry = opened->entry(arguments[1], arguments[2]);
        // With no row for the file the export is not tried and "exported" is false; without --to
        // the member is absent.
        result["exported"] = entry && opened->exportAttachment(*entry, *destination);
    }
    print(result);
    return 0;
}

int backupContacts(const Arguments& arguments) {
    requireArguments(arguments, 1, "backup-contacts");
    const auto opened = openBackup(arguments);
    const BackupContacts contacts = BackupContacts::loadFromBackup(*opened);
    nlohmann::json lookups = nlohmann::json::object();
    // A handle given twice yields one member, as object keys are unique.
    for (const auto& handle : optionValues(arguments, "--handle")) lookups[handle] = contacts.names(handle);
    print(nlohmann::json{{"names", contacts.namesByHandle()}, {"lookups", lookups}});
    return 0;
}

constexpr Verb verbs[] = {
    {"backups", "backups ROOT", backups},
    {"backup", "backup DIR [--password-file F]", backup},
    {"backup-file", "backup-file DIR DOMAIN PATH [--password-file F] [--to FILE]", backupFile},
    {"backup-contacts", "backup-contacts DIR [--password-file F] [--handle H]...", backupContacts},
};
}  // namespace

std::span<const Verb> openedBackupVerbs() { return verbs; }
}  // namespace pelliton::Probe
