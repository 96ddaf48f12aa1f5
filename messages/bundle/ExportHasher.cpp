/*
 * Computes SHA-256 digests of bytes in memory or of a file on disk through platform::SHA256, with
 * both sha256Hex overloads ending in the same update and finish steps.
 */
#include "messages/bundle/ExportHasher.h"

namespace pelliton::ExportHasher {
void update(std::span<const std::uint8_t> bytes, platform::SHA256::Hasher& hasher) { hasher.update(bytes); }

std::vector<std::string> hex(const platform::SHA256::Digest& digest) {
    const std::string text = platform::SHA256::hex(digest);
    std::vector<std::string> parts;
    parts.reserve(digest.size());
    // Two digits belong to each digest byte, so the 64 digits of a 32-byte digest become 32 parts.
    for (std::size_t index = 0; index < text.size(); index += 2) parts.push_back(text.substr(index, 2));
    return parts;
}

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    platform::SHA256::Hasher hasher;
    update(bytes, hasher);
    return platform::SHA256::hex(hasher.finish());
}

std::string sha256Hex(std::string_view bytes) {
    return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string fileSHA256(const std::filesystem::path& url) {
    return platform::SHA256::hex(platform::SHA256::hashFile(url, chunkSize));
}
}  // namespace pelliton::ExportHasher
