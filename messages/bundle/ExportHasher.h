#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SHA256.h"

/// The one place an export computes SHA-256 digests, always written as 64 lower-case
/// hexadecimal digits.
namespace pelliton::ExportHasher {
/// Feeds exactly these bytes into a running computation.
void update(std::span<const std::uint8_t> bytes, platform::SHA256::Hasher& hasher);
/// One two-digit lower-case text per digest byte; callers join them without separator.
[[nodiscard]] std::vector<std::string> hex(const platform::SHA256::Digest& digest);
[[nodiscard]] std::string sha256Hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string sha256Hex(std::string_view bytes);
/// Streams the file in chunks of `chunkSize` bytes; throws `platform::FileError` when it cannot
/// be opened (a FIFO, a device or a folder included) or read.
[[nodiscard]] std::string fileSHA256(const std::filesystem::path& url);

inline constexpr std::size_t chunkSize = 1048576;
}  // namespace pelliton::ExportHasher
