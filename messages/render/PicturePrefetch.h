#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "messages/render/PictureCache.h"
#include "platform/ThreadPool.h"

namespace pelliton {
/// Decodes the pictures of the pages ahead of the one being drawn, a few at a time on the pool,
/// into the render's picture cache, where the drawer then finds them. A page is prepared only a
/// few batches ahead, and a photo can take half a second to decode: without this, drawing stops
/// at each such photo while most of the pool has nothing to do.
class PicturePrefetch {
public:
    /// One picture drawn on a page, at the size the drawer decodes it at.
    struct Use {
        std::int64_t page = 0;  // counted from 0
        std::string path{};
        int pixelSize = 0;
    };
    /// Pictures decoded ahead of the drawing at the most: about 30 MB at their drawn size, within
    /// what the cache keeps, so none is dropped before its page is drawn.
    static constexpr std::size_t ahead = 48;

    /// `uses` in page order; at most `parallel` decodes run at once.
    PicturePrefetch(std::shared_ptr<PictureCache> pictures, platform::ThreadPool& pool, std::vector<Use> uses,
                    std::size_t parallel);
    /// Adds a use on a page after those of every use so far, as the layout finds it: its
    /// decode may begin before the drawing does.
    void add(Use use);
    /// Decodes not yet begun are not begun.
    ~PicturePrefetch();
    PicturePrefetch(const PicturePrefetch&) = delete;
    PicturePrefetch& operator=(const PicturePrefetch&) = delete;

    /// Tells that the pages up to `page` are drawn (-1: none yet): decodes begin for the next
    /// `ahead` pictures after them.
    void drawnThrough(std::int64_t page);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
}  // namespace pelliton
