/*
 * Builds and checks the messages that carry file paths to a running instance, and locates the
 * socket for them. encode and decode mirror each other; messageSize needs just the nine header
 * bytes, so a receiver can learn the full length before the payload is there, and decode uses the
 * same check. Malformed or oversized input gives no value instead of a partial result.
 */
#include "app/model/InstanceMessage.h"

#include <cerrno>
#include <cstdint>

#include <QByteArray>
#include <QtGlobal>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovan::InstanceMessage {
namespace {
constexpr std::string_view magic = "MVN1";
constexpr char openKind = 'o';
constexpr char reopenKind = 'r';
constexpr std::string_view socketName = "mirovan.socket";

// A NUL inside a path would be taken for its end in the payload and split it in two.
bool isUsablePath(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

void appendLength(std::string& message, std::uint32_t length) {
    // The highest byte goes first: a length of 300 is written as 00 00 01 2c.
    for (int shift = 24; shift >= 0; shift -= 8)
        message.push_back(static_cast<char>((length >> shift) & 0xff));
}
}  // namespace

std::optional<std::string> encode(const std::vector<std::filesystem::path>& paths) {
    if (paths.size() > maximumPaths) return std::nullopt;
    std::string payload;
    for (const std::filesystem::path& path : paths) {
        if (!isUsablePath(path.native())) return std::nullopt;
        payload += path.native();
        payload.push_back('\0');
    }
    // The bound includes the header, and it keeps the payload far below the 32-bit range, so the
    // cast below loses nothing.
    if (headerSize + payload.size() > maximumSize) return std::nullopt;
    std::string message{magic};
    message.push_back(paths.empty() ? reopenKind : openKind);
    appendLength(message, static_cast<std::uint32_t>(payload.size()));
    return message + payload;
}

std::optional<std::size_t> messageSize(std::string_view header) {
    if (header.size() < headerSize || header.substr(0, magic.size()) != magic) return std::nullopt;
    if (header[4] != openKind && header[4] != reopenKind) return std::nullopt;
    std::size_t length = 0;
    // Without the unsigned cast, a byte above 0x7f could be sign-extended and spoil the length.
    // Bytes 00 00 01 2c give 1 * 256 + 44 = 300.
    for (std::size_t i = 5; i < headerSize; ++i)
        length = (length << 8) | static_cast<unsigned char>(header[i]);
    if (length > maximumSize - headerSize) return std::nullopt;
    return headerSize + length;
}

std::optional<Request> decode(std::string_view message) {
    const std::optional<std::size_t> size = messageSize(message);
    // The sizes must be equal, so both a cut-off message and one with trailing bytes are refused.
    if (!size || *size != message.size()) return std::nullopt;
    Request request{.kind = message[4] == openKind ? Request::Kind::open : Request::Kind::reopen};
    std::string_view payload = message.substr(headerSize);
    while (!payload.empty()) {
        const std::size_t end = payload.find('\0');
        if (end == std::string_view::npos) return std::nullopt;  // every path ends with its NUL
        const std::string_view path = payload.substr(0, end);
        if (!isUsablePath(path) || request.paths.size() == maximumPaths) return std::nullopt;
        request.paths.emplace_back(std::string(path));
        payload.remove_prefix(end + 1);
    }
    const bool reopen = request.kind == Request::Kind::reopen;
    // An open request must name at least one path and a reopen request none, as encode writes
    // them.
    if (reopen != request.paths.empty()) return std::nullopt;
    return request;
}

std::optional<std::filesystem::path> socketPath(const std::filesystem::path& temporaryFolder) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) return std::filesystem::path(runtime.toStdString()) / socketName;

    const std::filesystem::path folder = temporaryFolder / ("mirovan-" + std::to_string(::getuid()));
    // An existing folder is accepted here because an earlier launch may have made it; the checks
    // below decide whether it is used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat status {};
    // lstat: a symbolic link planted under that name is refused, not followed.
    if (::lstat(folder.c_str(), &status) != 0) return std::nullopt;
    // The mask includes the setuid, setgid and sticky bits, so mode 01700 is refused as well as
    // 0755.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() || (status.st_mode & 07777) != 0700)
        return std::nullopt;
    return folder / socketName;
}

bool isOwnSocket(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}
}  // namespace mirovan::InstanceMessage
