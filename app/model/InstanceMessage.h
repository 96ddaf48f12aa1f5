#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a later launch tells the running instance over its socket, and where that socket lives.
// A message is the magic "MVN1", one kind byte ('o' open, 'r' reopen), the payload's length as
// four big-endian bytes, then each absolute path followed by a NUL byte.
namespace mirovan::InstanceMessage {
inline constexpr std::size_t headerSize = 9;
inline constexpr std::size_t maximumSize = 1024 * 1024;
inline constexpr std::size_t maximumPaths = 10'000;

/// An open request with its files, or a reopen request (no files).
struct Request {
    enum class Kind { open, reopen };
    Kind kind = Kind::reopen;
    std::vector<std::filesystem::path> paths{};
    friend bool operator==(const Request&, const Request&) = default;
};

/// The message of a request: an open request with files, else a reopen request. No value when it
/// would break a bound or a path is not absolute.
[[nodiscard]] std::optional<std::string> encode(const std::vector<std::filesystem::path>& paths);

/// The whole message's size read from its header; no value when the header is malformed or
/// announces more than `maximumSize`.
[[nodiscard]] std::optional<std::size_t> messageSize(std::string_view header);

/// The request of one whole message; no value for anything malformed.
[[nodiscard]] std::optional<Request> decode(std::string_view message);

/// The socket's path: `$XDG_RUNTIME_DIR/mirovan.socket`, else `mirovan.socket` in the folder
/// `mirovan-<uid>` of `temporaryFolder`, created 0700 and used only while it is a real folder of
/// this user with mode 0700. No value when no safe place exists.
[[nodiscard]] std::optional<std::filesystem::path> socketPath(const std::filesystem::path& temporaryFolder);

/// True when `path` is a socket (not followed through a link) owned by this user: only such a
/// leftover of a crash may be removed.
[[nodiscard]] bool isOwnSocket(const std::filesystem::path& path);
}  // namespace mirovan::InstanceMessage
