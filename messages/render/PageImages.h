#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <cairo.h>

namespace pelliton::PageImages {
/// The largest picture file read, far above any photo: a larger one is shown as unreadable.
inline constexpr std::uint64_t maxPictureBytes = std::uint64_t{256} << 20;

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

/// The upright pixel size of a picture from its header alone (Exif orientations 5 to 8 swap
/// the sides), read from the file's first megabyte unless the header lies further in; none
/// for a file that is no readable picture, no regular file or over `maxPictureBytes`.
[[nodiscard]] std::optional<PixelSize> imagePixelSize(const std::string& path);
/// The picture upright, its longest side at most max(`maxPixelSize`, 16) and never enlarged,
/// flattened on white and encoded as JPEG at quality 0.82, which Cairo embeds as it is (the
/// flattened picture itself when the encoding fails). Null for a file that is unreadable, no
/// regular file, over `maxPictureBytes` or, by its header, over the pixel cap.
[[nodiscard]] std::shared_ptr<cairo_surface_t> loadEmbeddableImage(const std::string& path, int maxPixelSize);
/// Rewrites the in-use cross-reference entries at offset 0 as free entries, in place, the
/// file's length unchanged; returns how many. An unrecognised file is left untouched (0).
/// Throws `ExportError::Case::fileNotWritten` with the path when the file cannot be read or
/// written back completely.
std::int64_t repairCrossReferenceTable(const std::string& path);
}  // namespace pelliton::PageImages
