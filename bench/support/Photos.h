#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <leptonica/allheaders.h>
#include <libheif/heif.h>

#include "tests/fixtures/Fixtures.h"

namespace bench {
/// A photo the benchmarks write as a phone stores it: its stored size, its format and the Exif or
/// HEIF orientation that turns it upright (6: a portrait taken with the phone upright).
struct Photo {
    enum class Format { jpeg, heic };
    int width = 4032;
    int height = 3024;
    Format format = Format::jpeg;
    int orientation = 1;
    std::uint64_t variant = 0;  // which scene: photos of different variants share no pixels

    /// A file name that tells the photo from every other.
    [[nodiscard]] std::string fileName() const {
        return "photo-" + std::to_string(width) + "x" + std::to_string(height) + "-o" +
               std::to_string(orientation) + "-" + std::to_string(variant) +
               (format == Format::heic ? ".HEIC" : ".JPG");
    }
};

namespace photo_detail {
inline std::uint64_t mix(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

/// A value between 0 and 1 at a lattice point of the scene's texture.
inline double lattice(std::uint64_t variant, std::int64_t x, std::int64_t y) {
    return static_cast<double>(mix(variant * 0x100000001B3ULL ^ mix(static_cast<std::uint64_t>(x) << 32 ^
                                                                    static_cast<std::uint64_t>(y))) >>
                               11) /
           static_cast<double>(1ULL << 53);
}

/// Interleaved RGB rows of a photo-like scene: a sky that darkens towards the ground, a few soft
/// discs of colour, texture at several scales and a fine grain, so that JPEG and HEVC spend about
/// as many bits on it as on a phone's photo (2 to 3 bits a pixel at the qualities used here).
inline void drawScene(std::uint8_t* rows, int width, int height, std::size_t stride, std::uint64_t variant) {
    const auto at = [&](int salt) { return static_cast<double>(mix(variant * 31 + salt) % 1000) / 1000.0; };
    const double sky[3] = {0.35 + 0.4 * at(1), 0.5 + 0.4 * at(2), 0.7 + 0.3 * at(3)};
    const double ground[3] = {0.2 + 0.3 * at(4), 0.25 + 0.3 * at(5), 0.1 + 0.2 * at(6)};
    struct Disc {
        double x, y, radius, colour[3];
    };
    std::vector<Disc> discs;
    for (int disc = 0; disc < 5; ++disc) {
        discs.push_back({at(10 + disc) * width,
                         at(20 + disc) * height,
                         (0.05 + 0.2 * at(30 + disc)) * std::min(width, height),
                         {at(40 + disc), at(50 + disc), at(60 + disc)}});
    }
    const double horizon = (0.4 + 0.3 * at(7)) * height;
    const auto threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::jthread> workers;
    for (unsigned part = 0; part < threads; ++part) {
        workers.emplace_back([&, part] {
            for (int y = static_cast<int>(part); y < height; y += static_cast<int>(threads)) {
                std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
                const double fall = std::clamp((y - horizon) / (0.1 * height) + 0.5, 0.0, 1.0);
                for (int x = 0; x < width; ++x) {
                    // Texture: bilinear value noise on lattices of 64 and 8 pixels.
                    double texture = 0;
                    for (const auto& [cell, weight] : {std::pair{64, 0.12}, std::pair{8, 0.05}}) {
                        const std::int64_t cx = x / cell, cy = y / cell;
                        const double fx = static_cast<double>(x % cell) / cell;
                        const double fy = static_cast<double>(y % cell) / cell;
                        const double top = lattice(variant + cell, cx, cy) * (1 - fx) +
                                           lattice(variant + cell, cx + 1, cy) * fx;
                        const double bottom = lattice(variant + cell, cx, cy + 1) * (1 - fx) +
                                              lattice(variant + cell, cx + 1, cy + 1) * fx;
                        texture += weight * ((top * (1 - fy) + bottom * fy) - 0.5);
                    }
                    const std::uint64_t grain =
                        mix(variant ^ (static_cast<std::uint64_t>(y) << 32) ^ static_cast<std::uint64_t>(x));
                    for (int channel = 0; channel < 3; ++channel) {
                        double value = sky[channel] * (1 - fall) + ground[channel] * fall;
                        for (const Disc& disc : discs) {
                            const double distance = std::hypot(x - disc.x, y - disc.y) / disc.radius;
                            if (distance < 1.2) {
                                const double cover = std::clamp((1.2 - distance) / 0.4, 0.0, 1.0);
                                value = value * (1 - cover) + disc.colour[channel] * cover;
                            }
                        }
                        value += texture * (1 + channel * 0.2);
                        value +=
                            (static_cast<double>((grain >> (channel * 8)) & 0xFF) - 127.5) / 255.0 * 0.05;
                        row[3 * x + channel] =
                            static_cast<std::uint8_t>(std::clamp(value, 0.0, 1.0) * 255.0 + 0.5);
                    }
                }
            }
        });
    }
}

inline void check(heif_error error) {
    if (error.code != heif_error_Ok) std::abort();
}
}  // namespace photo_detail

/// Writes `photo` at `path`: a JPEG at quality 90 with chroma halved both ways, as phones write
/// them, or a HEIC encoded with x265 at libheif's quality 60 (about the bits a phone's HEIC
/// spends), 4:2:0. Pixels are the same for both formats of one variant.
inline void writePhoto(const Photo& photo, const std::filesystem::path& path) {
    using namespace photo_detail;
    std::filesystem::create_directories(path.parent_path());
    if (photo.format == Photo::Format::jpeg) {
        Pix* pix = pixCreate(photo.width, photo.height, 32);
        if (!pix) std::abort();
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(photo.width) * photo.height * 3);
        drawScene(
            rows.data(), photo.width, photo.height, static_cast<std::size_t>(photo.width) * 3, photo.variant);
        for (int y = 0; y < photo.height; ++y) {
            l_uint32* line = pixGetData(pix) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(pix);
            const std::uint8_t* source = rows.data() + static_cast<std::size_t>(y) * photo.width * 3;
            for (int x = 0; x < photo.width; ++x)
                composeRGBPixel(source[3 * x], source[3 * x + 1], source[3 * x + 2], line + x);
        }
        l_uint8* data = nullptr;
        size_t size = 0;
        if (pixWriteMemJpeg(&data, &size, pix, 90, 0) != 0) std::abort();
        pixDestroy(&pix);
        std::string jpeg(reinterpret_cast<const char*>(data), size);
        lept_free(data);
        if (photo.orientation != 1)
            jpeg = jpeg.substr(0, 2) + mirovan::fixtures::exifOrientationSegment(photo.orientation) +
                   jpeg.substr(2);
        std::ofstream(path, std::ios::binary) << jpeg;
        return;
    }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    check(heif_encoder_set_lossy_quality(encoder, 60));
    check(heif_encoder_set_parameter_string(encoder, "chroma", "420"));
    // The fastest of x265's presets, so that encoding the photos takes minutes, not an hour. It
    // uses fewer of HEVC's tools than a phone's encoder, so the files decode a little faster
    // than a phone's; the export and its baseline decode the same files.
    check(heif_encoder_set_parameter_string(encoder, "preset", "ultrafast"));
    heif_image* image = nullptr;
    check(heif_image_create(
        photo.width, photo.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
    check(heif_image_add_plane(image, heif_channel_interleaved, photo.width, photo.height, 8));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    drawScene(plane, photo.width, photo.height, static_cast<std::size_t>(stride), photo.variant);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(photo.orientation);
    check(heif_context_encode_image(context, image, encoder, options, nullptr));
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    check(heif_context_write_to_file(context, path.c_str()));
    heif_context_free(context);
}

/// Where photos are kept between runs ($XDG_CACHE_HOME, else ~/.cache): a few hundred take
/// minutes to encode. The folder's name changes with the way they are drawn and encoded.
inline std::filesystem::path keptPhotosFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path root = cache && *cache ? std::filesystem::path(cache)
                                       : home && *home ? std::filesystem::path(home) / ".cache"
                                                       : std::filesystem::temp_directory_path();
    return root / "mirovan-bench-photos-1";
}

/// Writes each photo into the kept folder when it is not there yet, on several threads.
inline void keepPhotos(const std::vector<Photo>& photos) {
    namespace fs = std::filesystem;
    const fs::path kept = keptPhotosFolder();
    fs::create_directories(kept);
    std::atomic<std::size_t> next = 0;
    std::vector<std::jthread> writers;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency() / 2);
    for (unsigned thread = 0; thread < threads; ++thread) {
        writers.emplace_back([&] {
            for (std::size_t index = next++; index < photos.size(); index = next++) {
                const Photo& photo = photos[index];
                const fs::path file = kept / photo.fileName();
                if (fs::exists(file)) continue;
                // Written beside and renamed, so a run stopped half-way leaves no half photo.
                const fs::path partial = kept / (photo.fileName() + ".partial-" + std::to_string(index));
                writePhoto(photo, partial);
                fs::rename(partial, file);
            }
        });
    }
}

/// Copies a kept photo to `path`: a copy of its own, as the library takes no attachment file with
/// a second hard link.
inline void placePhoto(const Photo& photo, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(keptPhotosFolder() / photo.fileName(), path);
}

/// Copies each photo to its path, written into the kept folder first when it is not there yet.
inline void placePhotos(const std::vector<std::pair<Photo, std::filesystem::path>>& photos) {
    std::vector<Photo> wanted;
    for (const auto& [photo, path] : photos) wanted.push_back(photo);
    keepPhotos(wanted);
    for (const auto& [photo, path] : photos) placePhoto(photo, path);
}
}  // namespace bench
