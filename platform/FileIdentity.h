#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {
/// What tells one file from another, and a file from itself once changed: its device and
/// inode (hard links to one file are the same file), size and modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

/// The identity of the file at `path`, links followed; none when it cannot be looked at.
[[nodiscard]] std::optional<FileIdentity> identityOf(const std::filesystem::path& path);
/// The identity of an open file; none when `fstat` fails.
[[nodiscard]] std::optional<FileIdentity> identityOf(int descriptor);
}  // namespace platform
