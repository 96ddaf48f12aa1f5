#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include <leptonica/allheaders.h>

namespace pelliton::testing {
/// A GIF of `frames` pictures of `width` x `height` pixels, written by Leptonica's GIF writer (one
/// picture) and repeated. Each picture has four colours, all of it grey but for a band of
/// `firstColour` across its middle, the first picture, or of `laterColour`, the others; the
/// colours are 0xRRGGBB.
inline std::string animatedGIF(int width, int height, int frames, std::uint32_t firstColour = 0xff0000,
                               std::uint32_t laterColour = 0x0000ff) {
    const auto written = [&](int band) {
        Pix* pix = pixCreate(width, height, 8);
        PixColormap* colours = pixcmapCreate(8);
        pixcmapAddColor(colours, 128, 128, 128);
        for (const std::uint32_t colour : {firstColour, laterColour})
            pixcmapAddColor(colours, colour >> 16 & 0xff, colour >> 8 & 0xff, colour & 0xff);
        pixcmapAddColor(colours, 0, 0, 0);
        pixSetColormap(pix, colours);
        pixSetAllArbitrary(pix, 0);
        Box* middle = boxCreate(0, height / 3, width, std::max(height / 3, 1));
        pixSetInRectArbitrary(pix, middle, static_cast<l_uint32>(band));
        boxDestroy(&middle);
        l_uint8* data = nullptr;
        size_t size = 0;
        const bool failed = pixWriteMemGif(&data, &size, pix) != 0;
        pixDestroy(&pix);
        if (failed) throw std::runtime_error("pixWriteMemGif");
        std::string bytes(reinterpret_cast<const char*>(data), size);
        lept_free(data);
        return bytes;
    };
    // Leptonica writes the header and the colour table, the picture (from its separator, 0x2C), and
    // the trailer: the same header and colours for both bands.
    const auto picture = [](const std::string& gif) {
        const auto flags = static_cast<std::uint8_t>(gif[10]);
        const std::size_t start = 13 + ((flags & 0x80) ? std::size_t{3} << ((flags & 7) + 1) : 0);
        if (gif[start] != 0x2C || gif.back() != 0x3B) throw std::runtime_error("unexpected GIF layout");
        return std::pair{gif.substr(0, start), gif.substr(start, gif.size() - 1 - start)};
    };
    const auto [header, first] = picture(written(1));
    const auto [laterHeader, later] = picture(written(2));
    if (laterHeader != header) throw std::runtime_error("the two GIFs differ in their header");
    std::string gif = header + first;
    for (int frame = 1; frame < frames; ++frame) gif += later;
    return gif + ";";
}
}  // namespace pelliton::testing
