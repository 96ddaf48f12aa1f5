#pragma once

#include <cstdint>

namespace platform {
/// Largest picture any reader decodes: 100 megapixels, checked from the header before decoding.
inline constexpr std::int64_t maxFramePixels = 100'000'000;
}  // namespace platform
