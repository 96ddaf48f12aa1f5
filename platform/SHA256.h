#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace platform::SHA256 {
using Digest = std::array<std::uint8_t, 32>;
[[nodiscard]] Digest hash(std::span<const std::uint8_t> bytes);
[[nodiscard]] Digest hash(std::string_view bytes);
/// Streams the file, so its size is not bounded by memory.
[[nodiscard]] Digest hashFile(const std::filesystem::path& path);
/// Lower-case hexadecimal.
[[nodiscard]] std::string hex(const Digest& digest);
}  // namespace platform::SHA256
