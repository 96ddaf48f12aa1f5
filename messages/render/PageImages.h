#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <cairo.h>

namespace pelliton::PageImages {
/// The largest picture file read, far above any photo: a larger one is exported but not drawn.
inline constexpr std::uint64_t maxPictureBytes = std::uint64_t{256} << 20;
/// The memory the pictures decoded at once may take, by `decodeCost`: decodes wait for their
/// share, and a picture that alone would need more is not drawn (a 48-megapixel photo fits, a
/// 100-megapixel PNG does not; a large JPEG is decoded at a fraction of its size and fits).
inline constexpr std::uint64_t decodeBudgetBytes = std::uint64_t{768} << 20;

/// The longest side of a picture that is drawn, in pixels, however few its pixels: the readers
/// (libpng's and Leptonica's own) decode none longer.
inline constexpr std::int64_t maxPictureSide = 1'000'000;

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

/// The upright pixel size of a picture from its header alone (Exif orientations 5 to 8 swap
/// the sides), read from the file's first megabyte unless the header lies further in; none
/// for a file that is no readable picture, no regular file or over `maxPictureBytes`.
[[nodiscard]] std::optional<PixelSize> imagePixelSize(const std::string& path);
/// True for a regular file over `maxPictureBytes`: a picture too large to read, not an
/// unreadable one.
[[nodiscard]] bool exceedsPictureBytes(const std::string& path);

/// Why a picture is not drawn.
enum class ImageRefusal {
    unreadable,  // no regular file, or no picture that can be decoded
    tooLarge,    // over `maxPictureBytes`, `maxPictureSide`, the pixel cap or the decode budget
};
/// A picture decoded for the page, or why there is none.
struct EmbeddableImage {
    std::shared_ptr<cairo_surface_t> surface{};       // null when not drawn
    ImageRefusal refusal = ImageRefusal::unreadable;  // why, when `surface` is null
};
/// The decoder a picture goes through: libheif for HEIF, Leptonica's JPEG reader, which decodes
/// at a reduced size, or Leptonica's other readers (PNG, TIFF, GIF, BMP, WebP).
enum class PictureDecoder { heif, jpeg, other };
/// The largest side, in pixels, of a picture drawn into `width` x `height` points: twice the
/// larger side, cut to a whole number; 0 for a rectangle of no size or one beyond any page.
[[nodiscard]] int drawnPixelSize(double width, double height);
/// Bytes of memory a decode of `pixels` pixels (at the size decoded) from a file of `fileBytes`
/// bytes takes at most on its way to the picture drawn: the file, what the decoder holds beside
/// the picture, and the copy that turns it upright; `coefficientPixels` is the full size of a
/// progressive JPEG, whose decoder keeps coefficients for all of it.
[[nodiscard]] std::uint64_t decodeCost(PictureDecoder decoder, std::int64_t pixels, std::uint64_t fileBytes,
                                       std::int64_t coefficientPixels = 0);
/// The picture upright, its longest side at most max(`maxPixelSize`, 16) and never enlarged,
/// flattened on white when it has transparency and encoded as JPEG at quality 0.82, which Cairo
/// embeds as it is (the flattened picture itself when the encoding fails). A JPEG is decoded at
/// the smallest size its format allows that is still larger; other formats whole, once, shrunk
/// from the decoder's own picture, within `decodeBudgetBytes`; of an animated GIF only the first
/// picture, the one drawn.
[[nodiscard]] EmbeddableImage loadEmbeddableImage(const std::string& path, int maxPixelSize);
/// Rewrites the in-use cross-reference entries at offset 0 as free entries, in place, the
/// file's length unchanged; returns how many. An unrecognised file is left untouched (0).
/// Throws `ExportError::Case::fileNotWritten` with the path when the file cannot be read or
/// written back completely.
std::int64_t repairCrossReferenceTable(const std::string& path);
}  // namespace pelliton::PageImages
