#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "messages/render/PageImages.h"
#include "platform/FileIdentity.h"

namespace pelliton {
/// The pictures of one render, each decoded once for the size it is drawn at. Uses of one file
/// share the decode, told by the file's identity, so that the hard-linked copies of an
/// attachment shared by many messages count as one; the pictures decoded last are kept for
/// later pages up to `keptBytes`. Safe to use from many threads at once.
class PictureCache {
public:
    /// Decoded pictures kept for later pages, about 60 at the largest size a bubble draws.
    static constexpr std::uint64_t defaultKeptBytes = std::uint64_t{64} << 20;

    explicit PictureCache(std::uint64_t keptBytes = defaultKeptBytes) : m_keptBytes(keptBytes) {}
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    /// `PageImages::loadEmbeddableImage` of the file, or its earlier result for the same file
    /// and size; a use that comes while the file is being decoded waits for that decode.
    [[nodiscard]] PageImages::EmbeddableImage load(const std::string& path, int maxPixelSize);
    /// How many files were decoded (or refused) so far.
    [[nodiscard]] std::int64_t decodeCount() const;

private:
    using Key = std::pair<platform::FileIdentity, int>;  // the file and the largest side asked for
    struct Entry {
        std::shared_future<PageImages::EmbeddableImage> picture;
        std::uint64_t lastUse = 0;
        std::uint64_t bytes = 0;  // of a finished decode; 0 while it runs or for a refusal
    };
    void keepWithinBound();

    std::uint64_t m_keptBytes;
    mutable std::mutex m_lock;
    std::map<Key, Entry> m_entries;
    std::uint64_t m_uses = 0;
    std::uint64_t m_heldBytes = 0;
    std::int64_t m_decodes = 0;
};
}  // namespace pelliton
