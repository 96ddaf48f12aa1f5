#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelliton::detail {
/// The primary picture of a HEIF file when it is one HEVC-coded image ('hvc1'), as the file
/// stores it: its NAL units, the size it is coded at, and the turns and mirrorings that make it
/// upright, in the order the file lists them. None for any other file: a grid of tiles, a
/// picture cropped by a clean aperture, data in another file or beyond the bytes.
struct HEVCItem {
    /// One step of the picture's transformation.
    struct Transform {
        enum class Kind { rotate, mirror } kind = Kind::rotate;
        int value = 0;  // rotate: quarter turns anticlockwise (1 to 3); mirror: the axis (0 or 1)
    };
    std::vector<std::span<const std::uint8_t>> nalUnits{};  // the configuration's, then the picture's
    std::int64_t width = 0;                                 // as coded, before the transforms ('ispe')
    std::int64_t height = 0;
    std::vector<Transform> transforms{};
};

/// Finds the primary item of the HEIF file in `bytes`; the NAL units point into `bytes`.
[[nodiscard]] std::optional<HEVCItem> primaryHEVCItem(std::span<const std::uint8_t> bytes);
}  // namespace pelliton::detail
