#include "messages/sources/SourceDiscovery.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include <sys/stat.h>
#include <sys/utsname.h>

#include "messages/database/SafeFile.h"
#include "messages/library/LibraryText.h"
#include "platform/Files.h"
#include "platform/SHA256.h"

namespace pelliton::SourceDiscovery {
namespace {
constexpr std::string_view notARegularFileReason = "chat.db is not a regular file";

/// The shortest text that reads back as the same double, with at least one decimal.
std::string secondsText(double seconds) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(buffer.data(), end) : "0.0";
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

/// Leading decimal digits of `text`, moving it past them.
std::string_view leadingNumber(std::string_view& text) {
    std::size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    const std::string_view number = text.substr(0, count);
    text.remove_prefix(count);
    return number;
}

void discoverThisComputer(const LibraryLocations& locations, DiscoveryResult& result) {
    const std::filesystem::path database = locations.homeDirectory / "Library/Messages/chat.db";
    SourceEntry entry{.id = "mac",
                      .kind = SourceEntry::Kind::macMessages(database),
                      .title = std::string(LibraryText::ThisComputer::messagesTitle),
                      .subtitle = macOSLabel()};
    switch (databaseStatus(database)) {
        case DatabaseStatus::readable: {
            std::filesystem::path wal = database;
            wal += "-wal";
            result.sources.push_back(
                {.entry = std::move(entry), .fingerprint = fileSignatures({database, wal})});
            return;
        }
        case DatabaseStatus::missing: return;
        case DatabaseStatus::accessDenied: result.accessDenied = true; return;
        case DatabaseStatus::notARegularFile:
            entry.unreadableReason = std::string(notARegularFileReason);
            result.sources.push_back(
                {.entry = std::move(entry),
                 .fingerprint = "unreadable",
                 .unreadable = LibraryError::messagesUnreadable(std::string(notARegularFileReason))});
            return;
    }
}
}  // namespace

DiscoveryResult discover(const LibraryLocations& locations) {
    DiscoveryResult result;
    discoverThisComputer(locations, result);
    return result;
}

DatabaseStatus databaseStatus(const std::filesystem::path& url) {
    switch (SafeFile::kind(url)) {
        case SafeFile::Kind::missing: return DatabaseStatus::missing;
        case SafeFile::Kind::directory:
        case SafeFile::Kind::other: return DatabaseStatus::notARegularFile;
        case SafeFile::Kind::notPermitted: return DatabaseStatus::accessDenied;
        case SafeFile::Kind::regularFile: break;
    }
    try {
        (void)SafeFile::openForReading(url);
        return DatabaseStatus::readable;
    } catch (const SafeFileError& error) {
        if (error.kind() == SafeFileError::Case::notARegularFile) return DatabaseStatus::notARegularFile;
        if (error.kind() != SafeFileError::Case::cannotOpen) return DatabaseStatus::readable;
        if (error.code() == EPERM || error.code() == EACCES) return DatabaseStatus::accessDenied;
        if (error.code() == ENOENT || error.code() == ENOTDIR) return DatabaseStatus::missing;
        // Says nothing of existence or permission: listed, and opening reports the real error.
        return DatabaseStatus::readable;
    } catch (const platform::FileError& error) {
        if (error.kind() == platform::FileError::Kind::notFound) return DatabaseStatus::missing;
        if (error.kind() == platform::FileError::Kind::permissionDenied) return DatabaseStatus::accessDenied;
        return DatabaseStatus::readable;
    }
}

std::string fileSignature(const std::filesystem::path& url) {
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0) return "0.0:-1";
    const double modified =
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    return secondsText(modified) + ":" + std::to_string(static_cast<std::int64_t>(status.st_size));
}

std::string fileSignatures(const std::vector<std::filesystem::path>& urls) {
    std::string text;
    for (std::size_t index = 0; index < urls.size(); ++index) {
        if (index > 0) text += ",";
        text += fileSignature(urls[index]);
    }
    return text;
}

std::string backupEntryID(std::string_view text) {
    const std::string digest = platform::SHA256::hex(platform::SHA256::hash(text));
    return "backup-" + digest.substr(0, 12);
}

std::optional<std::string> runningSystemVersion() {
    utsname system{};
    if (::uname(&system) != 0) return std::nullopt;
    std::string_view release = system.release;
    const std::string_view major = leadingNumber(release);
    if (major.empty()) return std::nullopt;
    std::string_view minor;
    if (release.starts_with('.')) {
        release.remove_prefix(1);
        minor = leadingNumber(release);
    }
    return std::string(major) + "." + std::string(minor.empty() ? "0" : minor);
}

std::string macOSLabel() {
    std::string label(LibraryText::ThisComputer::systemName);
    if (const auto version = runningSystemVersion()) label += " " + *version;
    return label;
}
}  // namespace pelliton::SourceDiscovery
