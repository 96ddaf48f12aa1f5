#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::SHA256 {
using Digest = std::array<std::uint8_t, 32>;
[[nodiscard]] Digest hash(std::span<const std::uint8_t> bytes);
[[nodiscard]] Digest hash(std::string_view bytes);
/// Streams the file in reads of `chunkSize` bytes, so its size is not bounded by memory.
[[nodiscard]] Digest hashFile(const std::filesystem::path& path, std::size_t chunkSize = 65536);
/// Lower-case hexadecimal.
[[nodiscard]] std::string hex(const Digest& digest);

/// A running computation fed piece by piece, for bytes that pass through once (a copy).
class Hasher {
public:
    Hasher();
    ~Hasher();
    Hasher(Hasher&&) noexcept;
    Hasher& operator=(Hasher&&) noexcept;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    /// The digest of everything fed so far; the hasher then starts again from no bytes.
    [[nodiscard]] Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};
}  // namespace platform::SHA256
