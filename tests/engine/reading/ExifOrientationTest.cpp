/*
 * Checks that the EXIF orientation, a number from 1 to 8, is read from image files and from a bare
 * TIFF structure, and that a picture stored in each orientation can be turned upright. Input that
 * names no usable orientation must give 1, the value for a picture that is already upright. The
 * TIFF cases share one hand-built structure, whose bytes the loop test then changes in place.
 */
#include "platform/ExifOrientation.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/reading/GreyImage.h"
#include "tests/fixtures/Fixtures.h"

namespace mirovan {
namespace {
using Bytes = std::vector<std::uint8_t>;

/// A little-endian TIFF structure whose one directory holds one entry of count 1.
Bytes littleEndianTIFF(std::uint16_t tag, std::uint16_t type, std::uint16_t value) {
    // By offset: the header fills bytes 0 to 7, the entry count 8 and 9, the entry 10 to 21 and
    // the link to the next directory 22 to 25. Tag 274 is stored as 18, 1, since 274 = 1 × 256 +
    // 18. Only the low byte of the type is written, so types must stay below 256.
    return Bytes{'I',
                 'I',
                 42,
                 0,
                 8,
                 0,
                 0,
                 0,  // header, directory at 8
                 1,
                 0,  // one entry
                 static_cast<std::uint8_t>(tag),
                 static_cast<std::uint8_t>(tag >> 8),
                 static_cast<std::uint8_t>(type),
                 0,
                 1,
                 0,
                 0,
                 0,
                 static_cast<std::uint8_t>(value),
                 static_cast<std::uint8_t>(value >> 8),
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};  // no next directory
}

TEST(ExifOrientationTest, ReadsTheOrientationOfJPEGAndPNGFiles) {
    const fixtures::Raster raster = fixtures::textRaster({"x"}, 20);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        EXPECT_EQ(platform::ExifOrientation::ofImage(fixtures::jpeg(raster, 20, orientation)), orientation);
    }
    EXPECT_EQ(platform::ExifOrientation::ofImage(fixtures::jpeg(raster, 20)), 1);
    EXPECT_EQ(platform::ExifOrientation::ofImage(fixtures::png(raster, 20)), 1);
}

TEST(ExifOrientationTest, ReadsBothByteOrdersAndRefusesOtherTagsAndValues) {
    EXPECT_EQ(platform::ExifOrientation::ofTIFFStructure(littleEndianTIFF(274, 3, 8), 0), 8);
    EXPECT_EQ(platform::ExifOrientation::ofTIFFStructure(littleEndianTIFF(274, 3, 9), 0),
              1);  // no such orientation
    EXPECT_EQ(platform::ExifOrientation::ofTIFFStructure(littleEndianTIFF(274, 4, 6), 0),
              1);  // LONG, not SHORT
    EXPECT_EQ(platform::ExifOrientation::ofTIFFStructure(littleEndianTIFF(275, 3, 6), 0), 1);  // another tag
    EXPECT_EQ(platform::ExifOrientation::ofTIFFStructure(littleEndianTIFF(274, 3, 6), 1),
              1);  // no second directory
}

TEST(ExifOrientationTest, SurvivesEveryTruncationAndADirectoryLoop) {
    const Bytes jpeg = fixtures::jpeg(fixtures::textRaster({"x"}, 20), 20, 6);
    // The fixture must be at least 64 bytes long, since a span may not be cut to more than it
    // holds. A cut before the orientation gives 1, one after it 6.
    for (std::size_t length = 0; length <= 64; ++length) {
        const int orientation = platform::ExifOrientation::ofImage(std::span(jpeg).first(length));
        EXPECT_TRUE(orientation == 1 || orientation == 6) << length;
    }
    Bytes loop = littleEndianTIFF(275, 3, 6);
    // Byte 22 is the low byte of the link, and 8 is where this directory starts. Asking for
    // directory 5000 must still come to an end.
    loop[22] = 8;  // the next directory is the same one
    EXPECT_EQ(platform::ExifOrientation::ofTIFFStructure(loop, 5000), 1);
}

TEST(ExifOrientationTest, TurnsEachOrientationUpright) {
    // The upright picture is 3 × 2 pixels numbered 1 … 6 row by row; each row of `stored`
    // is what a camera writes for that orientation.
    const std::uint8_t upright[] = {1, 2, 3, 4, 5, 6};
    const struct {
        int orientation;
        int width;
        std::vector<std::uint8_t> stored;
    } cases[] = {
        {1, 3, {1, 2, 3, 4, 5, 6}},
        {2, 3, {3, 2, 1, 6, 5, 4}},
        {3, 3, {6, 5, 4, 3, 2, 1}},
        {4, 3, {4, 5, 6, 1, 2, 3}},
        {5, 2, {1, 4, 2, 5, 3, 6}},
        {6, 2, {3, 6, 2, 5, 1, 4}},
        {7, 2, {6, 3, 5, 2, 4, 1}},
        {8, 2, {4, 1, 5, 2, 6, 3}},
    };
    for (const auto& [orientation, width, stored] : cases) {
        SCOPED_TRACE(orientation);
        // The height follows from the six pixels: 2 for a width of 3, and 3 for a width of 2.
        // Orientations 5 to 8 swap the sides. For 6 the stored rows are 3 6, 2 5 and 1 4; a
        // quarter turn clockwise reads the first column upwards as 1 2 3.
        const auto image = GreyImage::fromGreyBytes(stored.data(), width, 6 / width, width);
        ASSERT_TRUE(image);
        const auto turned = image->upright(orientation);
        ASSERT_TRUE(turned);
        ASSERT_EQ(turned->width(), 3);
        ASSERT_EQ(turned->height(), 2);
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) pixels.push_back(turned->pixel(x, y));
        }
        EXPECT_EQ(pixels, std::vector<std::uint8_t>(std::begin(upright), std::end(upright)));
    }
}
}  // namespace
}  // namespace mirovan
