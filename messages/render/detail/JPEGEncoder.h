#pragma once

#include <cstddef>
#include <cstdint>

struct Pix;

namespace pelliton::detail {
/// Encodes a picture as JPEG into memory the way Leptonica's pixWriteMemJpeg does (0 on
/// success); tests swap it to make the encoding fail.
using JPEGEncoder = int (*)(std::uint8_t** bytes, std::size_t* size, Pix* pix, int quality, int progressive);

/// The encoder in use: pixWriteMemJpeg unless a test replaced it.
[[nodiscard]] JPEGEncoder& jpegEncoder();
}  // namespace pelliton::detail
