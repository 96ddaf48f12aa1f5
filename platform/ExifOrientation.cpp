/*
 * Finds the orientation stored in a JPEG or PNG by walking its segments or chunks to the embedded
 * TIFF structure and searching a directory there. `ofImage` picks the walker from the leading
 * signature bytes, and both walkers hand their payload to `ofTIFFStructure`. Data that is absent,
 * cut short or out of range yields 1, the upright orientation.
 */
#include "platform/ExifOrientation.h"

#include <cstddef>
#include <optional>
#include <string_view>

// Exif 2.32: APP1 "Exif\0\0" in JPEG holds a TIFF 6.0 structure (tag 274 in its first
// directory); the PNG eXIf chunk holds the same structure.
namespace platform::ExifOrientation {
namespace {
constexpr std::uint16_t orientationTag = 274;
constexpr int maxDirectories = 1024;  // guards against directory loops

struct Reader {
    std::span<const std::uint8_t> bytes;
    bool bigEndian = false;

    std::optional<std::uint32_t> u16(std::size_t offset) const {
        // Comparing first and then subtracting keeps a huge offset from wrapping, as `offset + 2`
        // could.
        if (offset > bytes.size() || bytes.size() - offset < 2) return std::nullopt;
        const std::uint32_t a = bytes[offset], b = bytes[offset + 1];
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    }
    std::optional<std::uint32_t> u32(std::size_t offset) const {
        // Byte order also decides which half comes first; `u16` orders the bytes within each half.
        const auto high = u16(offset + (bigEndian ? 0 : 2));
        const auto low = u16(offset + (bigEndian ? 2 : 0));
        if (!high || !low) return std::nullopt;
        return *high << 16 | *low;
    }
};

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    if (bytes.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (bytes[i] != static_cast<std::uint8_t>(prefix[i])) return false;
    }
    return true;
}

int ofJPEG(std::span<const std::uint8_t> bytes) {
    std::size_t offset = 2;  // after SOI
    while (offset + 4 <= bytes.size() && bytes[offset] == 0xFF) {
        const std::uint8_t marker = bytes[offset + 1];
        if (marker == 0xD9 || marker == 0xDA) break;  // end of image, start of scan
        const std::size_t length = std::size_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
        // The stored length counts its own two bytes, so less than 2 is malformed and the payload
        // is `length - 2`.
        if (length < 2 || offset + 2 + length > bytes.size()) break;
        const auto segment = bytes.subspan(offset + 4, length - 2);
        // The explicit 6 keeps the two zero bytes, which a plain literal would end at. Other APP1
        // segments are passed over.
        if (marker == 0xE1 && startsWith(segment, std::string_view("Exif\0\0", 6))) {
            return ofTIFFStructure(segment.subspan(6), 0);
        }
        offset += 2 + length;
    }
    return 1;
}

int ofPNG(std::span<const std::uint8_t> bytes) {
    std::size_t offset = 8;  // after the signature
    while (offset + 8 <= bytes.size()) {
        const std::size_t length = std::size_t{bytes[offset]} << 24 | std::size_t{bytes[offset + 1]} << 16 |
                                   std::size_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
        const auto type = bytes.subspan(offset + 4, 4);
        if (length > bytes.size() - offset - 8) break;
        if (startsWith(type, "eXIf")) return ofTIFFStructure(bytes.subspan(offset + 8, length), 0);
        if (startsWith(type, "IDAT") || startsWith(type, "IEND")) break;  // eXIf must come before
        if (bytes.size() - offset - 8 - length < 4) break;
        // Besides its data, a chunk has a 4-byte length, a 4-byte type and a 4-byte checksum.
        offset += 12 + length;
    }
    return 1;
}
}  // namespace

int ofTIFFStructure(std::span<const std::uint8_t> tiff, int directory) {
    Reader reader{tiff};
    if (startsWith(tiff, "MM")) {
        reader.bigEndian = true;
    } else if (!startsWith(tiff, "II")) {
        return 1;
    }
    if (reader.u16(2) != 42u) return 1;
    auto next = reader.u32(4);
    for (int index = 0; next && *next != 0 && index < maxDirectories; ++index) {
        const auto count = reader.u16(*next);
        if (!count) return 1;
        if (index == directory) {
            for (std::uint32_t entry = 0; entry < *count; ++entry) {
                // Entries take 12 bytes each after a 2-byte count, so entry 2 starts 26 bytes into
                // the directory.
                const std::size_t at = std::size_t{*next} + 2 + 12 * std::size_t{entry};
                if (reader.u16(at) != orientationTag) continue;
                const auto type = reader.u16(at + 2);
                // A SHORT fills the first two bytes of the value field in either byte order.
                const auto value = reader.u16(at + 8);
                if (type != 3u || !value || *value < 1 || *value > 8) return 1;  // SHORT, 1 … 8
                return static_cast<int>(*value);
            }
            return 1;
        }
        // The next directory's offset follows the last entry, and 0 ends the chain.
        next = reader.u32(std::size_t{*next} + 2 + 12 * std::size_t{*count});
    }
    return 1;
}

int ofImage(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "\xFF\xD8")) return ofJPEG(bytes);
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return ofPNG(bytes);
    return 1;
}
}  // namespace platform::ExifOrientation
