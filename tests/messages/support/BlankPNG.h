#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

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

/// Writes a black RGB PNG of `width` x `height` pixels, compressed row by row: a picture of
/// 100 megapixels takes a few hundred kilobytes on disk (and 400 MB once decoded).
inline void writeBlankPNG(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    std::ofstream file(path, std::ios::binary);
    const auto be32 = [](std::string& out, std::uint32_t value) {
        for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>(value >> shift));
    };
    const auto chunk = [&](const char* type, const std::string& data) {
        std::string bytes;
        be32(bytes, static_cast<std::uint32_t>(data.size()));
        const std::string typed = std::string(type, 4) + data;
        bytes += typed;
        be32(bytes,
             static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    file.write("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    be32(header, width);
    be32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    chunk("IHDR", header);

    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    std::vector<Bytef> row(1 + std::size_t{width} * 3, 0);  // filter byte 0, then black pixels
    std::vector<Bytef> buffer(1 << 16);
    std::string compressed;
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = last ? nullptr : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    chunk("IDAT", compressed);
    chunk("IEND", {});
}
}  // namespace pelliton::testing
