/*
 * Hands out decoded pictures so that threads wanting the same file at the same size share one
 * decode. The first caller for a key puts an unfinished future in the map under the lock, decodes
 * with the lock released, then fulfils the promise; later callers find that future and wait on it.
 * Finished decodes add their bytes to a shared total, and the least recently used go once it
 * passes the bound. A decode that throws takes its entry out again, so a later call tries afresh.
 */
#include "messages/render/PictureCache.h"

namespace pelliton {
namespace {
/// What a decoded picture holds in memory: its pixels and its JPEG encoding.
std::uint64_t heldBytes(const PageImages::EmbeddableImage& picture) {
    cairo_surface_t* surface = picture.surface.get();
    if (!surface) return 0;
    const unsigned char* jpeg = nullptr;
    unsigned long jpegLength = 0;
    cairo_surface_get_mime_data(surface, CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegLength);
    return static_cast<std::uint64_t>(cairo_image_surface_get_stride(surface)) *
               static_cast<std::uint64_t>(cairo_image_surface_get_height(surface)) +
           jpegLength;
}
}  // namespace

PageImages::EmbeddableImage PictureCache::load(const std::string& path, int maxPixelSize) {
    const std::optional<platform::FileIdentity> identity = platform::identityOf(path);
    // A path that cannot be looked at is refused by the loader; nothing to share.
    if (!identity) return PageImages::loadEmbeddableImage(path, maxPixelSize);
    const Key key{*identity, maxPixelSize};
    std::promise<PageImages::EmbeddableImage> decoded;
    {
        std::unique_lock lock(m_lock);
        if (const auto found = m_entries.find(key); found != m_entries.end()) {
            found->second.lastUse = ++m_uses;
            const std::shared_future<PageImages::EmbeddableImage> picture = found->second.picture;
            // The decoding thread needs the lock to finish, so waiting with it held would
            // deadlock. The copied future stays valid even if the entry is dropped meanwhile.
            lock.unlock();
            return picture.get();
        }
        m_entries.emplace(key, Entry{.picture = decoded.get_future().share(), .lastUse = ++m_uses});
        ++m_decodes;
    }
    try {
        PageImages::EmbeddableImage picture = PageImages::loadEmbeddableImage(path, maxPixelSize);
        {
            const std::lock_guard lock(m_lock);
            if (const auto found = m_entries.find(key); found != m_entries.end()) {
                found->second.bytes = heldBytes(picture);
                m_heldBytes += found->second.bytes;
            }
            keepWithinBound();
        }
        decoded.set_value(picture);
        return picture;
    } catch (...) {
        {
            const std::lock_guard lock(m_lock);
            m_entries.erase(key);
        }
        // Callers already waiting on the future get the same exception as this one.
        decoded.set_exception(std::current_exception());
        throw;
    }
}

std::int64_t PictureCache::decodeCount() const {
    const std::lock_guard lock(m_lock);
    return m_decodes;
}

void PictureCache::keepWithinBound() {
    // The least recently used decoded pictures go first; refusals hold nothing and stay.
    while (m_heldBytes > m_keptBytes) {
        auto oldest = m_entries.end();
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            // A running decode still counts 0 bytes, so its entry stays and later callers can join
            // it.
            if (entry->second.bytes > 0 &&
                (oldest == m_entries.end() || entry->second.lastUse < oldest->second.lastUse))
                oldest = entry;
        }
        if (oldest == m_entries.end()) return;
        m_heldBytes -= oldest->second.bytes;
        m_entries.erase(oldest);
    }
}
}  // namespace pelliton
