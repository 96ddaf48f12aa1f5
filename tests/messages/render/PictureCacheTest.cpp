#include "messages/render/PictureCache.h"

#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/workbook/TemporaryFolder.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

fs::path writePNG(const fs::path& path, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

TEST(PictureCacheTest, DecodesAFileOnceForAllItsNamesAndUses) {
    // Issue 60: a picture on 20 messages was decoded 20 times. The bundle's copies of an
    // attachment shared by many messages are hard links of one file.
    const workbook::testing::ScratchFolder folder;
    const fs::path picture = writePNG(folder.path() / "a.png", 60, 40);
    fs::create_hard_link(picture, folder.path() / "a (2).png");
    fs::create_hard_link(picture, folder.path() / "a (3).png");
    PictureCache cache;
    std::vector<PageImages::EmbeddableImage> loaded(12);
    std::vector<std::jthread> users;
    for (std::size_t index = 0; index < loaded.size(); ++index) {
        users.emplace_back([&, index] {
            const std::string name = index % 3 == 0 ? "a.png" : index % 3 == 1 ? "a (2).png" : "a (3).png";
            loaded[index] = cache.load((folder.path() / name).string(), 64);
        });
    }
    users.clear();
    EXPECT_EQ(cache.decodeCount(), 1);
    for (const PageImages::EmbeddableImage& image : loaded) {
        ASSERT_TRUE(image.surface);
        EXPECT_EQ(image.surface, loaded[0].surface);
    }

    // Another file of the same bytes, and the same file drawn at another size, are other pictures.
    fs::copy_file(picture, folder.path() / "copy.png");
    EXPECT_NE(cache.load((folder.path() / "copy.png").string(), 64).surface, loaded[0].surface);
    EXPECT_NE(cache.load(picture.string(), 32).surface, loaded[0].surface);
    EXPECT_EQ(cache.decodeCount(), 3);
}

TEST(PictureCacheTest, KeepsOnlyTheLatestPicturesWithinItsBound) {
    const workbook::testing::ScratchFolder folder;
    const fs::path first = writePNG(folder.path() / "first.png", 60, 40);
    const fs::path second = writePNG(folder.path() / "second.png", 60, 40);
    PictureCache cache(/*keptBytes=*/60 * 40 * 4 + 4096);  // room for one
    (void)cache.load(first.string(), 64);
    (void)cache.load(first.string(), 64);
    (void)cache.load(second.string(), 64);
    EXPECT_EQ(cache.decodeCount(), 2);
    (void)cache.load(first.string(), 64);  // pushed out by the second
    EXPECT_EQ(cache.decodeCount(), 3);
}
}  // namespace
}  // namespace pelliton
