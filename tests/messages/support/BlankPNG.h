#pragma once

#include <cstdint>
#include <string>

#include <zlib.h>

namespace pelliton::testing {
/// A PNG of `width` x `height` pixels without any pixels: its header and its end, which is all
/// a reader of the size needs, while a decoder finds it unreadable.
inline std::string pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    const auto be32 = [&png](std::uint32_t value) {
        for (const int shift : {24, 16, 8, 0}) png.push_back(static_cast<char>(value >> shift));
    };
    const auto chunk = [&](const char* type, const std::string& data) {
        be32(static_cast<std::uint32_t>(data.size()));
        const std::string typed = std::string(type, 4) + data;
        png += typed;
        be32(static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
    };
    std::string header;
    for (const std::uint32_t side : {width, height}) {
        for (const int shift : {24, 16, 8, 0}) header.push_back(static_cast<char>(side >> shift));
    }
    chunk("IHDR", header + std::string("\x08\x02\x00\x00\x00", 5));
    chunk("IEND", {});
    return png;
}

}  // namespace pelliton::testing
