#include "tools/pelliton/ProbeSupport.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "messages/backup/IPhoneBackupError.h"
#include "messages/database/MessagesDatabase.h"
#include "messages/database/SQLiteReaderError.h"
#include "messages/library/LibraryError.h"
#include "messages/records/DecodingError.h"
#include "messages/records/KeyedCoding.h"

namespace pelliton::Probe {
namespace {
constexpr std::size_t maxSecretBytes = 4096;

nlohmann::json described(std::string_view type, std::string_view kind, std::string_view message) {
    nlohmann::json error = nlohmann::json::object();
    error["type"] = type;
    if (!kind.empty()) error["case"] = kind;
    error["message"] = message;
    return error;
}

std::string_view caseName(IPhoneBackupError::Case kind) {
    using enum IPhoneBackupError::Case;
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
    for (const auto family : {recordVerbs(),
                              handleVerbs(),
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
    SecretBuffer buffer(maxSecretBytes + 1);
    std::size_t length = 0;
    while (length < buffer.size()) {
        const ssize_t count = ::read(descriptor, buffer.bytes().data() + length, buffer.size() - length);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        length += static_cast<std::size_t>(count);
    }
    if (descriptor != STDIN_FILENO) ::close(descriptor);
    if (length > maxSecretBytes) throw std::runtime_error(path + " holds more than " + std::string(what));
    if (length > 0 && buffer.bytes()[length - 1] == '\n') --length;
    if (length > 0 && buffer.bytes()[length - 1] == '\r') --length;
    return SecretBuffer::copyOf(buffer.bytes().first(length));
}

std::shared_ptr<OpenSource> openDiscoveredSource(const DiscoveredSource& discovered,
                                                 const std::filesystem::path& home,
                                                 const std::optional<std::string>& passwordFile) {
    if (discovered.entry.kind.kind() == SourceEntry::Kind::Case::macMessages) {
        return SourceDiscovery::openMacSource(discovered, home);
    }
    if (!discovered.backup) throw LibraryError::sourceNotFound();
    if (!passwordFile) return SourceDiscovery::openBackupSource(discovered, *discovered.backup, std::nullopt);
    const SecretBuffer secret = readSecret(*passwordFile, "a password");
    return SourceDiscovery::openBackupSource(
        discovered,
        *discovered.backup,
        std::string_view(reinterpret_cast<const char*>(secret.bytes().data()), secret.size()));
}

Date secondsArgument(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw UsageError("not a date in seconds: " + text);
    }
    return value;
}

LibraryLocations locationsOf(const std::string& home, const std::optional<std::string>& backups,
                             const std::vector<std::string>& extra) {
    LibraryLocations locations{
        .homeDirectory = home,
        .backupRoot = backups ? std::filesystem::path(*backups) : LibraryLocations::standard().backupRoot};
    for (const auto& folder : extra) locations.extraBackupFolders.emplace_back(folder);
    return locations;
}

std::string readInput(std::string_view path) {
    if (path.empty() || path == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::ifstream file{std::string(path), std::ios::binary};
    if (!file) throw std::runtime_error("cannot read " + std::string(path));
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void print(const nlohmann::json& value) { std::cout << KeyedCoding::write(value) << '\n'; }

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
        error = described("error", "", other.what());
    }
    return nlohmann::json{{"error", error}};
}
}  // namespace pelliton::Probe
