#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/reading/GreyImage.h"
#include "platform/ImageLimits.h"

namespace mirovan {
/// Decodes the frames of an image file (Leptonica for PNG, JPEG, TIFF and the like;
/// libheif for HEIC/HEIF) into upright greyscale bitmaps, one frame at a time.
///
/// Every frame's pixel count is checked against `maxFramePixels` from its header before
/// anything is decoded, so a small file that claims a huge picture costs nothing.
class ImageDecoder {
public:
    /// Largest decoded frame: 100 megapixels.
    static constexpr std::int64_t maxFramePixels = platform::maxFramePixels;

    struct Frame {
        GreyImage image;                  // upright, not larger than the caller's cap
        double horizontalResolution = 0;  // dots per inch as stored; 0 when the file names none
    };
    enum class Failure { unreadable, tooLarge };

    /// No value when the bytes are not an image this decoder knows. `bytes` must outlive it.
    [[nodiscard]] static std::optional<ImageDecoder> open(std::span<const std::uint8_t> bytes);
    ~ImageDecoder();
    ImageDecoder(ImageDecoder&&) noexcept;
    ImageDecoder& operator=(ImageDecoder&&) noexcept;

    [[nodiscard]] int frameCount() const;
    /// The pixels frame `index` declares in its header, read without decoding the frame; no
    /// value when the header cannot be read.
    [[nodiscard]] std::optional<std::int64_t> framePixels(int index) const;
    /// Frame `index`, turned upright once (Exif orientation for JPEG and PNG; HEIF's own
    /// transformations) and scaled to at most `longestSide` pixels on its longer side.
    [[nodiscard]] std::optional<Frame> frame(int index, int longestSide, Failure& failure) const;

private:
    struct State;
    explicit ImageDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
}  // namespace mirovan
