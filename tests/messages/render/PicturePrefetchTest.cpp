#include "messages/render/PicturePrefetch.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/workbook/TemporaryFolder.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

/// Small PNGs of their own, one a page.
std::vector<PicturePrefetch::Use> pictureUses(const fs::path& folder, std::size_t count) {
    std::vector<PicturePrefetch::Use> uses;
    for (std::size_t index = 0; index < count; ++index) {
        const fs::path path = folder / ("p" + std::to_string(index) + ".png");
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 6);
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        uses.push_back({.page = static_cast<std::int64_t>(index), .path = path.string(), .pixelSize = 16});
    }
    return uses;
}

/// Waits, up to a bound far above any decode of these pictures, for `count` decodes.
bool decodedAtLeast(const PictureCache& cache, std::int64_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (cache.decodeCount() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(PicturePrefetchTest, DecodesUsesAddedBeforeTheDrawingUpToAheadOfIt) {
    // The measuring pass adds the uses of each page it lays out, before a page is drawn: their
    // decodes begin at once, but never more than `ahead` past the pages drawn.
    const workbook::testing::ScratchFolder folder;
    const std::vector<PicturePrefetch::Use> uses = pictureUses(folder.path(), PicturePrefetch::ahead + 2);
    for (const bool drawOne : {false, true}) {
        SCOPED_TRACE(drawOne ? "first page drawn" : "nothing drawn");
        const auto cache = std::make_shared<PictureCache>();
        {
            platform::ThreadPool pool(3);
            std::optional<PicturePrefetch> prefetch(
                std::in_place, cache, pool, std::vector<PicturePrefetch::Use>{}, 3);
            prefetch->drawnThrough(-1);
            for (const PicturePrefetch::Use& use : uses) prefetch->add(use);
            if (drawOne) prefetch->drawnThrough(0);
            const auto allowed = static_cast<std::int64_t>(PicturePrefetch::ahead) + (drawOne ? 1 : 0);
            ASSERT_TRUE(decodedAtLeast(*cache, allowed));
            prefetch.reset();  // begins nothing more; the pool finishes what runs
        }
        EXPECT_EQ(cache->decodeCount(),
                  static_cast<std::int64_t>(PicturePrefetch::ahead) + (drawOne ? 1 : 0));
    }
}

TEST(PicturePrefetchTest, DecodesUsesGivenAtTheStartAndAddedLaterInOneRow) {
    // Uses given to the constructor and added afterwards are one list in page order.
    const workbook::testing::ScratchFolder folder;
    std::vector<PicturePrefetch::Use> uses = pictureUses(folder.path(), 4);
    const auto cache = std::make_shared<PictureCache>();
    platform::ThreadPool pool(2);
    PicturePrefetch prefetch(cache, pool, {uses[0], uses[1]}, 2);
    prefetch.drawnThrough(-1);
    prefetch.add(uses[2]);
    prefetch.add(uses[3]);
    ASSERT_TRUE(decodedAtLeast(*cache, 4));
    for (const PicturePrefetch::Use& use : uses) EXPECT_TRUE(cache->load(use.path, use.pixelSize).surface);
    EXPECT_EQ(cache->decodeCount(), 4);
}
}  // namespace
}  // namespace pelliton
