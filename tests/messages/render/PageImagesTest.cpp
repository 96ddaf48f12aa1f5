#include "messages/render/PageImages.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <libheif/heif.h>
#include <sys/stat.h>

#include "messages/render/detail/JPEGEncoder.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/messages/support/AnimatedGIF.h"
#include "tests/messages/support/BlankPNG.h"
#include "workbook/ExportError.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

struct TemporaryFolder {
    fs::path path = fs::path(::testing::TempDir()) / ("page-images-" + std::to_string(::getpid()));
    TemporaryFolder() { fs::create_directories(path); }
    ~TemporaryFolder() { fs::remove_all(path); }
};

struct PixDeleter {
    void operator()(Pix* pix) const noexcept { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

void write(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

/// A JPEG of the given size written by Leptonica, with an Exif segment naming `orientation`
/// spliced in after the start-of-image marker.
std::string jpegWithOrientation(int width, int height, int orientation) {
    Pix* pix = pixCreate(width, height, 32);
    pixSetAllArbitrary(pix, 0x20406000);
    // A light bar along the top edge, to see which way the picture is turned.
    pixRasterop(pix, 0, 0, width, height / 10, PIX_SET, nullptr, 0, 0);
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMemJpeg(&data, &size, pix, 90, 0);
    pixDestroy(&pix);
    std::string jpeg(reinterpret_cast<char*>(data), size);
    lept_free(data);
    return jpeg.substr(0, 2) + mirovan::fixtures::exifOrientationSegment(orientation) + jpeg.substr(2);
}

TEST(PageImagesTest, TurnsAnExifOrientedJPEGUpright) {
    // A photo is shrunk to the size drawn, then turned: every orientation brings the light bar
    // along the top edge of the stored picture to the edge it is seen on.
    enum class Edge { top, bottom, left, right };
    const struct {
        int orientation;
        Edge edge;
    } cases[] = {{1, Edge::top},
                 {2, Edge::top},
                 {3, Edge::bottom},
                 {4, Edge::bottom},
                 {5, Edge::left},
                 {6, Edge::right},
                 {7, Edge::right},
                 {8, Edge::left}};
    TemporaryFolder folder;
    for (const auto& [orientation, edge] : cases) {
        SCOPED_TRACE(orientation);
        const fs::path file = folder.path / "photo.jpg";
        write(file, jpegWithOrientation(4000, 3000, orientation));
        const bool turned = orientation >= 5;
        EXPECT_EQ(PageImages::imagePixelSize(file),
                  turned ? (PageImages::PixelSize{3000, 4000}) : (PageImages::PixelSize{4000, 3000}));
        const auto surface = PageImages::loadEmbeddableImage(file, 400).surface;
        ASSERT_TRUE(surface);
        const int width = cairo_image_surface_get_width(surface.get());
        const int height = cairo_image_surface_get_height(surface.get());
        EXPECT_EQ(width, turned ? 300 : 400);
        EXPECT_EQ(height, turned ? 400 : 300);
        const auto pixel = [&](int x, int y) {
            const auto* row = cairo_image_surface_get_data(surface.get()) +
                              y * cairo_image_surface_get_stride(surface.get());
            return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xff;
        };
        // A point just inside each edge, at its middle.
        const auto inside = [&](Edge side) {
            switch (side) {
                case Edge::top: return pixel(width / 2, 5);
                case Edge::bottom: return pixel(width / 2, height - 5);
                case Edge::left: return pixel(5, height / 2);
                case Edge::right: return pixel(width - 5, height / 2);
            }
            return 0u;
        };
        for (const Edge side : {Edge::top, Edge::bottom, Edge::left, Edge::right}) {
            if (side == edge)
                EXPECT_GT(inside(side), 200u);
            else
                EXPECT_LT(inside(side), 150u);
        }
        const unsigned char* jpeg = nullptr;
        unsigned long jpegLength = 0;
        cairo_surface_get_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegLength);
        EXPECT_GT(jpegLength, 0u);
    }
}

TEST(PageImagesTest, FlattensAPNGWithAlphaOnWhiteAndNeverEnlarges) {
    TemporaryFolder folder;
    const fs::path file = folder.path / "alpha.png";
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* context = cairo_create(source);
    cairo_set_source_rgba(context, 0, 0, 1, 1);
    cairo_rectangle(context, 0, 0, 100, 100);
    cairo_fill(context);
    cairo_destroy(context);
    cairo_surface_write_to_png(source, file.c_str());
    cairo_surface_destroy(source);

    const auto surface = PageImages::loadEmbeddableImage(file, 64).surface;
    ASSERT_TRUE(surface);
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), 64);
    EXPECT_EQ(cairo_image_surface_get_height(surface.get()), 32);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    EXPECT_EQ(pixels[16 * cairo_image_surface_get_stride(surface.get()) / 4 + 60] & 0xffffff, 0xffffffu);
    const auto small = PageImages::loadEmbeddableImage(file, 4000).surface;
    ASSERT_TRUE(small);
    EXPECT_EQ(cairo_image_surface_get_width(small.get()), 200);
}

TEST(PageImagesTest, RefusesFilesThatAreNoReadablePicture) {
    TemporaryFolder folder;
    const std::pair<const char*, std::string> cases[] = {
        {"text.jpg", "just some text, not a picture"},
        {"empty.png", ""},
        {"truncated.jpg", jpegWithOrientation(64, 64, 1).substr(0, 200)},
        {"absurd-exif.jpg", jpegWithOrientation(64, 64, 200).substr(0, 40)},
        {"no-picture.gif", std::string("GIF89a\x0a\x00\x0a\x00\x00\x00\x00;", 14)},
        {"cut-in-first-picture.gif", testing::animatedGIF(64, 64, 1).substr(0, 60)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        write(folder.path / name, bytes);
        const PageImages::EmbeddableImage image = PageImages::loadEmbeddableImage(folder.path / name, 64);
        EXPECT_FALSE(image.surface);
        EXPECT_EQ(image.refusal, PageImages::ImageRefusal::unreadable);
    }
    EXPECT_FALSE(PageImages::loadEmbeddableImage(folder.path / "missing.png", 64).surface);
    EXPECT_FALSE(PageImages::imagePixelSize(folder.path / "text.jpg"));
}

TEST(PageImagesTest, RefusesPicturesTooLargeToDrawFromTheirHeaderAlone) {
    // Issue 60: a 100-megapixel PNG of a few hundred kilobytes took gigabytes to decode, once per
    // message. Its header is enough to refuse it: these files hold nothing but the header, so a
    // decode would find them unreadable. A picture over the pixel cap is refused the same way.
    // Issue 79: so is a picture with a side longer than any reader decodes, however few its
    // pixels (it was told unreadable).
    TemporaryFolder folder;
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {10'000, 10'000}, {20'000, 20'000}, {60'000'000, 1}, {1, 60'000'000}, {1'000'001, 1}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const fs::path file =
            folder.path / ("picture-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
        write(file, testing::pngHeaderOnly(width, height));
        EXPECT_EQ(PageImages::imagePixelSize(file), (PageImages::PixelSize{width, height}));
        const PageImages::EmbeddableImage image = PageImages::loadEmbeddableImage(file, 490);
        EXPECT_FALSE(image.surface);
        EXPECT_EQ(image.refusal, PageImages::ImageRefusal::tooLarge);
    }
    // A picture with the longest side the readers decode is drawn.
    const fs::path longest = folder.path / "longest.png";
    testing::writeBlankPNG(longest, PageImages::maxPictureSide, 1);
    EXPECT_TRUE(PageImages::loadEmbeddableImage(longest, 490).surface);
    // A photo of the largest size a phone takes fits the budget whole.
    EXPECT_LE(PageImages::decodeCost(PageImages::PictureDecoder::heif, 8064 * 6048, 20 << 20),
              PageImages::decodeBudgetBytes);
}

/// A small PNG of `width` x `height` opaque pixels written by Cairo.
void writePNG(const fs::path& path, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

TEST(PageImagesTest, ReadsOnlyRegularFilesWithinTheByteCap) {
    // Regression for issue 49: a picture was read whole, whatever it was, to learn its size.
    TemporaryFolder folder;
    const fs::path fifo = folder.path / "fifo.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = folder.path / "huge.png";  // sparse: a real PNG, then a hole past the cap
    writePNG(huge, 40, 20);
    fs::resize_file(huge, PageImages::maxPictureBytes + 1);
    fs::create_directory(folder.path / "folder.png");
    for (const fs::path& path : {fifo, huge, folder.path / "folder.png", fs::path("/dev/zero")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(PageImages::imagePixelSize(path));
        const PageImages::EmbeddableImage image = PageImages::loadEmbeddableImage(path, 64);
        EXPECT_FALSE(image.surface);
        // Only the picture over the byte cap is a picture, too large to draw.
        EXPECT_EQ(image.refusal,
                  path == huge ? PageImages::ImageRefusal::tooLarge : PageImages::ImageRefusal::unreadable);
        EXPECT_EQ(PageImages::exceedsPictureBytes(path), path == huge);
    }
    fs::resize_file(huge, PageImages::maxPictureBytes);
    EXPECT_EQ(PageImages::imagePixelSize(huge), (PageImages::PixelSize{40, 20}));
}

TEST(PageImagesTest, ReadsAWholeFileWhenItsHeaderLiesPastTheFirstMegabyte) {
    TemporaryFolder folder;
    // Leptonica's TIFF writer puts the image directory after the pixels, past the first megabyte.
    Pix* pix = pixCreate(800, 500, 32);
    const fs::path file = folder.path / "scan.tif";
    ASSERT_EQ(pixWrite(file.c_str(), pix, IFF_TIFF), 0);
    pixDestroy(&pix);
    const std::string bytes = read(file);
    ASSERT_EQ(bytes.substr(0, 2), "II");
    const auto directory = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[4])) |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[5])) << 8 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[6])) << 16 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[7])) << 24;
    ASSERT_GT(directory, 1u << 20);
    EXPECT_EQ(PageImages::imagePixelSize(file), (PageImages::PixelSize{800, 500}));
}

TEST(PageImagesTest, EmbedsTheFlattenedPictureWhenJPEGEncodingFails) {
    TemporaryFolder folder;
    const fs::path file = folder.path / "leaf.png";
    writePNG(file, 40, 20);
    const detail::JPEGEncoder saved = detail::jpegEncoder();
    detail::jpegEncoder() = [](std::uint8_t**, std::size_t*, Pix*, int, int) { return 1; };
    const auto surface = PageImages::loadEmbeddableImage(file, 64).surface;
    detail::jpegEncoder() = saved;
    ASSERT_TRUE(surface);
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), 40);
    EXPECT_EQ(cairo_image_surface_get_height(surface.get()), 20);
    const unsigned char* jpeg = nullptr;
    unsigned long jpegLength = 0;
    cairo_surface_get_mime_data(surface.get(), CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegLength);
    EXPECT_EQ(jpeg, nullptr);
}

// Objects 0 to 7 and, in a second subsection, 9 and 10.
std::string pdfWithTable(std::string_view subsections) {
    std::string pdf = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n";
    const std::size_t xref = pdf.size();
    pdf += "xref\n";
    pdf += subsections;
    pdf += "trailer\n<< /Size 11 >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

constexpr std::string_view tableOfEight =
    "0 8\n"
    "0000000000 65535 n\r\n"
    "0000000017 00000 n\r\n"
    "0000000030 00000 n\r\n"
    "0000000000 00000 n\r\n"
    "0000000040 00000 n\r\n"
    "0000000000 00000 f\r\n"
    "0000000050 00000 n\r\n"
    "0000000000 00000 n\r\n";

TEST(PageImagesTest, RepairsInUseEntriesAtOffsetZero) {
    TemporaryFolder folder;
    const fs::path file = folder.path / "exhibit.pdf";
    const std::string original =
        pdfWithTable(std::string(tableOfEight) + "9 2\n0000000000 00000 n\r\n0000000060 00000 n\r\n");
    write(file, original);
    EXPECT_EQ(PageImages::repairCrossReferenceTable(file), 3);
    const std::string repaired = read(file);
    EXPECT_EQ(repaired.size(), original.size());
    std::string expected = original;
    for (const std::size_t object : {3u, 7u}) {
        const std::size_t at = expected.find("0 8\n") + 4 + 20 * object;
        expected.replace(at, 18, "0000000000 00001 f");
    }
    expected.replace(expected.find("9 2\n") + 4, 18, "0000000000 00001 f");
    EXPECT_EQ(repaired, expected);
}

TEST(PageImagesTest, LeavesUnrecognisedFilesByteIdentical) {
    TemporaryFolder folder;
    const std::string cases[] = {
        pdfWithTable(std::string(tableOfEight) + "9\n0000000000 00000 n\r\n"),                // count missing
        "%PDF-1.4\nxref\n0 2\n0000000000 65535 f\r\n0000000000 00000 n\r\ntrailer\n%%EOF\n",  // no startxref
        "%PDF-1.5\n1 0 obj\n<< /Type /XRef >>\nstream\nendstream\nstartxref\n9\n%%EOF\n",     // a stream
        pdfWithTable("0 2\n0000000000 65535 f\r\n0000000000 00000 n\r\n") +
            "startxref\n99999999999999999999999\n%%EOF\n",                      // digits too long for 64 bits
        pdfWithTable("0 3\n0000000000 65535 f\r\n0000000000 00000 n\r\n0000"),  // truncated entry
        pdfWithTable("0 2\n0000000000 65535 f\r\n0000000017 00000 n\r\n"),      // nothing to rewrite
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        const fs::path file = folder.path / "unknown.pdf";
        write(file, bytes);
        const auto before = fs::last_write_time(file);
        EXPECT_EQ(PageImages::repairCrossReferenceTable(file), 0);
        EXPECT_EQ(read(file), bytes);
        EXPECT_EQ(fs::last_write_time(file), before);
    }
}

TEST(PageImagesTest, ReportsAFileThatCannotBeWritten) {
    TemporaryFolder folder;
    EXPECT_THAT(
        [&] { (void)PageImages::repairCrossReferenceTable(folder.path / "missing.pdf"); },
        ::testing::Throws<workbook::ExportError>(::testing::Property(
            &workbook::ExportError::kind, ::testing::Eq(workbook::ExportError::Case::fileNotWritten))));
}
}  // namespace
}  // namespace pelliton

namespace pelliton {
namespace {
/// The surface's pixels, as red, green and blue packed into 0xRRGGBB.
std::vector<std::uint32_t> colours(cairo_surface_t* surface) {
    std::vector<std::uint32_t> pixels;
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) + y * stride);
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x) pixels.push_back(row[x] & 0xffffff);
    }
    return pixels;
}

/// Leptonica's pixels, flattened on white by its own pixAlphaBlendUniform when they have alpha, as
/// 0xRRGGBB: what an exhibit drew of every picture before it decoded HEIC and flattened in place.
std::vector<std::uint32_t> leptonicaColours(Pix* pix) {
    PixPointer flat(pixGetSpp(pix) == 4 ? pixAlphaBlendUniform(pix, 0xffffff00) : pixClone(pix));
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < pixGetHeight(flat.get()); ++y) {
        for (int x = 0; x < pixGetWidth(flat.get()); ++x) {
            l_int32 red = 0, green = 0, blue = 0;
            extractRGBValues(pixGetData(flat.get())[y * pixGetWpl(flat.get()) + x], &red, &green, &blue);
            pixels.push_back(static_cast<std::uint32_t>(red << 16 | green << 8 | blue));
        }
    }
    return pixels;
}

TEST(PageImagesTest, FlattensTransparencyAsLeptonicaBlendsIt) {
    // Issue 71: pictures are flattened in place, and only those with transparency; the pixels are
    // those Leptonica's blend gave, for every alpha and every sample value.
    TemporaryFolder folder;
    Pix* pix = pixCreate(256, 256, 32);
    pixSetSpp(pix, 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            l_uint32 pixel = 0;
            composeRGBAPixel(x, 255 - x, (x * 7 + y) & 255, y, &pixel);
            pixSetPixel(pix, x, y, pixel);
        }
    }
    PixPointer transparent(pix);
    PixPointer opaque(pixCopy(nullptr, pix));
    PixPointer full(pixCreate(256, 256, 8));
    pixSetAllArbitrary(full.get(), 255);
    pixSetRGBComponent(opaque.get(), full.get(), L_ALPHA_CHANNEL);
    for (const auto& [name, picture] :
         {std::pair{"transparent.png", transparent.get()}, std::pair{"opaque.png", opaque.get()}}) {
        SCOPED_TRACE(name);
        const fs::path file = folder.path / name;
        ASSERT_EQ(pixWrite(file.c_str(), picture, IFF_PNG), 0);
        PixPointer read(pixRead(file.c_str()));
        ASSERT_EQ(pixGetSpp(read.get()), 4);
        const auto surface = PageImages::loadEmbeddableImage(file, 256).surface;
        ASSERT_TRUE(surface);
        EXPECT_EQ(colours(surface.get()), leptonicaColours(read.get()));
    }
}

/// The file of the pictures encoded in `context`, which it frees.
std::string fileBytes(heif_context* context) {
    std::string bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    heif_context_write(context, &writer, &bytes);
    heif_context_free(context);
    return bytes;
}

/// A HEIC of 64 x 48 pixels in changing colours, with an alpha channel when `alpha` is set, turned
/// upright by the transforms of Exif `orientation`; `scale` times as large, with a fine texture
/// over the colours (edges in every block, as a photo has), when `scale` is above 1.
std::string colourHEIC(bool alpha, int orientation = 1, int scale = 1) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_image* image = nullptr;
    const heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    const int width = 64 * scale, height = 48 * scale;
    heif_image_create(width, height, heif_colorspace_RGB, chroma, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int samples = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = plane + y * stride + samples * x;
            const int u = x / scale, v = y / scale;
            const int texture = scale > 1 ? (x * 7 + y * 13) % 11 * 3 : 0;
            const int room = scale > 1 ? 7 : 8;  // eighths of the range left beside the texture
            pixel[0] = static_cast<std::uint8_t>(u * 4 * room / 8 + texture);
            pixel[1] = static_cast<std::uint8_t>(v * 5 * room / 8 + texture);
            pixel[2] = static_cast<std::uint8_t>(255 - u * 2 - texture);
            if (alpha) pixel[3] = static_cast<std::uint8_t>((u + v) * 2);
        }
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_context_encode_image(context, image, encoder, options, nullptr);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    return fileBytes(context);
}

/// libheif's own decode of a HEIC, as a Leptonica picture with alpha.
PixPointer libheifPixels(const std::string& bytes) {
    heif_context* context = heif_context_alloc();
    heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image* image = nullptr;
    heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    int stride = 0;
    const std::uint8_t* rgba = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    PixPointer pix(pixCreate(width, height, 32));
    pixSetSpp(pix.get(), 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel = rgba + y * stride + x * 4;
            composeRGBAPixel(
                pixel[0], pixel[1], pixel[2], pixel[3], pixGetData(pix.get()) + y * pixGetWpl(pix.get()) + x);
        }
    }
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return pix;
}

TEST(PageImagesTest, DrawsHEICColoursAsLibheifDecodesThem) {
    // Issue 71: a HEIC is shrunk straight from the pixels libheif decoded, without a copy; its
    // colours come out as they were, and transparency goes to white.
    TemporaryFolder folder;
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        const std::string bytes = colourHEIC(alpha);
        const fs::path file = folder.path / "photo.heic";
        write(file, bytes);
        const auto surface = PageImages::loadEmbeddableImage(file, 64).surface;
        ASSERT_TRUE(surface);
        PixPointer decoded = libheifPixels(bytes);
        if (!alpha) pixSetSpp(decoded.get(), 3);
        EXPECT_EQ(colours(surface.get()), leptonicaColours(decoded.get()));
    }
}

TEST(PageImagesTest, ReadsHEIC) {
    TemporaryFolder folder;
    mirovan::fixtures::Raster raster{
        .width = 120, .height = 80, .grey = std::vector<std::uint8_t>(120 * 80, 128)};
    const auto bytes = mirovan::fixtures::heic(raster);
    const fs::path file = folder.path / "photo.heic";
    write(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    EXPECT_EQ(PageImages::imagePixelSize(file), (PageImages::PixelSize{120, 80}));
    const auto surface = PageImages::loadEmbeddableImage(file, 30).surface;
    ASSERT_TRUE(surface);
    EXPECT_EQ(cairo_image_surface_get_width(surface.get()), 30);
    EXPECT_EQ(cairo_image_surface_get_height(surface.get()), 20);
}
TEST(PageImagesTest, DrawsTheFirstPictureOfAnAnimatedGIFAndDecodesNoOther) {
    // Issue 79: every picture of an animated GIF was decoded to draw the first (150 pictures of
    // 3,000 x 3,000 took 1.4 GB and 82 s), its header too. Only the first is read now, so pictures
    // after it that are cut off or damaged do not matter; the first picture draws as it did.
    TemporaryFolder folder;
    const std::string single = testing::animatedGIF(90, 60, 1);
    const std::string animated = testing::animatedGIF(90, 60, 6);
    const std::size_t firstEnds = single.size() - 1;  // before the trailer
    std::string damaged = animated;
    for (std::size_t at = firstEnds + 20; at < damaged.size(); at += 7) damaged[at] = '\xff';
    write(folder.path / "single.gif", single);
    const auto expected = PageImages::loadEmbeddableImage(folder.path / "single.gif", 90).surface;
    ASSERT_TRUE(expected);
    // The first picture's band is red, the later ones' blue.
    EXPECT_EQ(colours(expected.get())[30 * 90 + 45], 0xff0000u);
    const std::pair<const char*, std::string> cases[] = {
        {"animated.gif", animated},
        {"later-damaged.gif", damaged},
        {"cut-in-second-picture.gif", animated.substr(0, firstEnds + 40)},
        {"no-trailer.gif", single.substr(0, firstEnds)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        write(folder.path / name, bytes);
        EXPECT_EQ(PageImages::imagePixelSize(folder.path / name), (PageImages::PixelSize{90, 60}));
        const auto surface = PageImages::loadEmbeddableImage(folder.path / name, 90).surface;
        ASSERT_TRUE(surface);
        EXPECT_EQ(colours(surface.get()), colours(expected.get()));
    }
}

/// How far the samples of `surface` are from those of `whole` averaged over boxes of `reduction` x
/// `reduction` pixels: the largest difference and the mean one, in levels of 255.
std::pair<int, double> differenceFromAveraged(Pix* whole, cairo_surface_t* surface, int reduction) {
    const int wholeWidth = pixGetWidth(whole);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const std::vector<std::uint32_t> wholeColours = leptonicaColours(whole);
    const std::vector<std::uint32_t> drawn = colours(surface);
    int largest = 0;
    double total = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (const int shift : {0, 8, 16}) {
                int sum = 0;
                for (int row = y * reduction; row < (y + 1) * reduction; ++row) {
                    for (int column = x * reduction; column < (x + 1) * reduction; ++column) {
                        const auto at = static_cast<std::size_t>(row * wholeWidth + column);
                        sum += static_cast<int>(wholeColours[at] >> shift & 0xff);
                    }
                }
                const int count = reduction * reduction;
                const int average = (sum + count / 2) / count;
                const int shown =
                    static_cast<int>(drawn[static_cast<std::size_t>(y * width + x)] >> shift & 0xff);
                largest = std::max(largest, std::abs(shown - average));
                total += std::abs(shown - average);
            }
        }
    }
    return {largest, total / (3.0 * width * height)};
}

/// `heic` drawn at 32 pixels, against libheif's whole decode of it: `differenceFromAveraged` over
/// boxes of `reduction`, into `difference`; the worst there is where it is not drawn at that reduction.
void drawnAgainstLibheif(const std::string& heic, int reduction, std::pair<int, double>& difference) {
    difference = {255, 255.0};
    TemporaryFolder folder;
    const fs::path file = folder.path / "photo.heic";
    write(file, heic);
    const PixPointer whole = libheifPixels(heic);
    const auto surface = PageImages::loadEmbeddableImage(file, 32).surface;
    ASSERT_TRUE(surface);
    ASSERT_EQ(cairo_image_surface_get_width(surface.get()), pixGetWidth(whole.get()) / reduction);
    ASSERT_EQ(cairo_image_surface_get_height(surface.get()), pixGetHeight(whole.get()) / reduction);
    difference = differenceFromAveraged(whole.get(), surface.get(), reduction);
}

TEST(PageImagesTest, ShrinksAHEICOnItsPlanesAsLibheifColoursAndTurnsItWhole) {
    // A HEIC drawn at half its size or less is shrunk on its YCbCr planes before they
    // become colour (libheif made colour of the whole picture, in buffers of its own, to be shrunk
    // after), then turned and mirrored as the file says, straight from libde265's planes. Its
    // colours are those of libheif's whole picture, turned by libheif, averaged, within rounding.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        std::pair<int, double> difference;
        drawnAgainstLibheif(colourHEIC(false, orientation), 2, difference);
        EXPECT_LE(difference.first, 2);
    }
}

TEST(PageImagesTest, ShrinksAHEICToAnEighthWithoutItsInLoopFiltersAndLooksTheSame) {
    // Shrunk to an eighth, a photo is decoded without the deblocking and sample offset filters:
    // the averaged boxes hide what they change. A textured picture, with edges in every block,
    // stays within a few levels of libheif's filtered decode averaged, and within one on average.
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE(orientation);
        std::pair<int, double> difference;
        drawnAgainstLibheif(colourHEIC(false, orientation, 4), 8, difference);
        const auto [largest, mean] = difference;
        EXPECT_LE(largest, 4);
        EXPECT_LE(mean, 1.0);
    }
}

/// `colourHEIC` with a thumbnail of `thumbnailSide` pixels on its longer side, made from a plain red
/// picture of the same size, so that a picture drawn from the thumbnail shows it.
std::string colourHEICWithRedThumbnail(int thumbnailSide) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    const auto picture = [](bool red) {
        heif_image* image = nullptr;
        heif_image_create(64, 48, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, 64, 48, 8);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* pixel = plane + y * stride + 3 * x;
                pixel[0] = red ? 255 : static_cast<std::uint8_t>(x * 4);
                pixel[1] = red ? 0 : static_cast<std::uint8_t>(y * 5);
                pixel[2] = red ? 0 : static_cast<std::uint8_t>(255 - x * 2);
            }
        }
        return image;
    };
    heif_image* photo = picture(false);
    heif_image* red = picture(true);
    heif_image_handle* handle = nullptr;
    heif_context_encode_image(context, photo, encoder, nullptr, &handle);
    heif_context_encode_thumbnail(context, red, handle, encoder, nullptr, thumbnailSide, nullptr);
    heif_image_handle_release(handle);
    heif_image_release(red);
    heif_image_release(photo);
    heif_encoder_release(encoder);
    return fileBytes(context);
}

TEST(PageImagesTest, DrawsAHEICFromAStoredThumbnailThatCoversTheDrawnSize) {
    // A photo that carries a smaller picture of itself is drawn from that picture when
    // it still covers the size drawn, and from the photo when it does not.
    TemporaryFolder folder;
    const fs::path file = folder.path / "photo.heic";
    write(file, colourHEICWithRedThumbnail(32));
    const std::uint32_t red = 0xff0000;
    const auto isRed = [red](std::uint32_t colour) {
        for (const int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>(colour >> shift & 0xff) - static_cast<int>(red >> shift & 0xff)) >
                8)
                return false;
        }
        return true;
    };
    struct Case {
        int drawn;
        int width, height;
        bool fromThumbnail;
    };
    for (const Case& drawn : {Case{32, 32, 24, true}, Case{16, 16, 12, true}, Case{40, 40, 30, false}}) {
        SCOPED_TRACE(drawn.drawn);
        const auto surface = PageImages::loadEmbeddableImage(file, drawn.drawn).surface;
        ASSERT_TRUE(surface);
        EXPECT_EQ(cairo_image_surface_get_width(surface.get()), drawn.width);
        EXPECT_EQ(cairo_image_surface_get_height(surface.get()), drawn.height);
        const std::vector<std::uint32_t> shown = colours(surface.get());
        EXPECT_EQ(std::all_of(shown.begin(), shown.end(), isRed), drawn.fromThumbnail);
    }
}

TEST(PageImagesTest, RefusesAHEICWhosePictureDataIsCutOrDamaged) {
    // The picture's data is found by walking the file's boxes: data that stops short, or a length
    // inside it that runs past its end, gives the placeholder, never a read past the bytes.
    TemporaryFolder folder;
    const std::string heic = colourHEIC(false, 6);
    std::string overlong = heic;
    // The first NAL unit of the picture's data (after 'mdat') claims far more bytes than follow.
    const std::size_t data = overlong.find("mdat") + 4;
    ASSERT_NE(data, std::string::npos + 4);
    overlong.replace(data, 4, std::string("\x7f\xff\xff\xff", 4));
    const std::pair<const char*, std::string> cases[] = {
        {"cut.heic", heic.substr(0, heic.size() - 40)},
        {"overlong-unit.heic", overlong},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        write(folder.path / name, bytes);
        const PageImages::EmbeddableImage image = PageImages::loadEmbeddableImage(folder.path / name, 32);
        EXPECT_FALSE(image.surface);
        EXPECT_EQ(image.refusal, PageImages::ImageRefusal::unreadable);
    }
}
}  // namespace
}  // namespace pelliton
