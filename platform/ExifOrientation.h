#pragma once

#include <cstdint>
#include <span>

namespace platform::ExifOrientation {
/// The Exif orientation (1 … 8) of a JPEG (APP1 Exif) or PNG (eXIf) file; 1 when it names
/// none or an invalid value. Every offset is bounds-checked. TIFF files are left to the
/// decoder, which already applies their orientation for some encodings.
[[nodiscard]] int ofImage(std::span<const std::uint8_t> bytes);
/// The orientation tag of directory `directory` of a TIFF structure (the Exif payload).
[[nodiscard]] int ofTIFFStructure(std::span<const std::uint8_t> tiff, int directory);
}  // namespace platform::ExifOrientation
