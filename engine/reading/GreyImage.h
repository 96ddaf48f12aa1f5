#pragma once

#include <memory>
#include <optional>

struct Pix;

namespace mirovan {
/// An 8-bit greyscale bitmap (Leptonica), the form every picture takes before recognition.
class GreyImage {
public:
    /// Takes ownership of an 8-bit Leptonica image.
    explicit GreyImage(Pix* pix);
    ~GreyImage();
    GreyImage(GreyImage&&) noexcept;
    GreyImage& operator=(GreyImage&&) noexcept;

    /// Converts any Leptonica image (colour, palette, 1 bit) to 8-bit grey; no value when it cannot.
    [[nodiscard]] static std::optional<GreyImage> fromAny(Pix* pix);
    /// `width` × `height` pixels of `bytes` rows of `stride` bytes each, one byte per pixel.
    [[nodiscard]] static std::optional<GreyImage> fromGreyBytes(const unsigned char* bytes, int width,
                                                                int height, int stride);

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    /// The grey value at (`x`, `y`), 0 black to 255 white; both must lie inside the image.
    [[nodiscard]] unsigned char pixel(int x, int y) const;
    /// A copy of the picture; no value when Leptonica fails.
    [[nodiscard]] std::optional<GreyImage> copied() const;
    /// The columns from `x` to `x + columns`, the full height; no value when out of range.
    [[nodiscard]] std::optional<GreyImage> cropped(int x, int columns) const;
    /// Scaled down so that neither side exceeds `longestSide`; unchanged when it fits.
    [[nodiscard]] std::optional<GreyImage> fittedInto(int longestSide) const;
    /// Scaled by `factor` each way, grey values interpolated from the nearest pixels.
    [[nodiscard]] std::optional<GreyImage> scaled(double factor) const;
    /// Turned upright according to an Exif orientation (1 … 8; other values leave it as is).
    [[nodiscard]] std::optional<GreyImage> upright(int exifOrientation) const;

    [[nodiscard]] Pix* pix() const noexcept { return m_pix; }

private:
    Pix* m_pix;
};
}  // namespace mirovan
