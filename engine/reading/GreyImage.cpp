/*
 * Holds one 8-bit Leptonica picture per object and makes new pictures from it. Pictures come in
 * through `fromAny` or `fromGreyBytes`; cropping, scaling and turning leave their source as it is
 * and pass Leptonica's result through `wrap`, so a failed call becomes no value instead of a null
 * picture. Each object owns one reference to its `Pix`, given up in the destructor or passed on by
 * a move.
 */
#include "engine/reading/GreyImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/reading/Leptonica.h"

namespace mirovan {
namespace {
std::optional<GreyImage> wrap(Pix* pix) {
    if (pix == nullptr) return std::nullopt;
    return GreyImage(pix);
}
}  // namespace

// Stores the pointer without adding a reference, so the caller must not destroy `pix` afterwards.
// The depth is not checked, though `pixel` reads one byte per pixel.
GreyImage::GreyImage(Pix* pix) : m_pix(pix) {}

GreyImage::~GreyImage() {
    if (m_pix != nullptr) leptonica().pixDestroy(&m_pix);
}

GreyImage::GreyImage(GreyImage&& other) noexcept : m_pix(std::exchange(other.m_pix, nullptr)) {}

GreyImage& GreyImage::operator=(GreyImage&& other) noexcept {
    // Moving an object onto itself would otherwise destroy its only picture and leave it empty.
    if (this != &other) {
        if (m_pix != nullptr) leptonica().pixDestroy(&m_pix);
        m_pix = std::exchange(other.m_pix, nullptr);
    }
    return *this;
}

std::optional<GreyImage> GreyImage::fromAny(Pix* pix) {
    if (pix == nullptr) return std::nullopt;
    // Leptonica's "remove colormap, then to 8 bit" covers every depth it decodes.
    Pix* noMap = leptonica().pixRemoveColormap(pix, REMOVE_CMAP_BASED_ON_SRC);
    if (noMap == nullptr) return std::nullopt;
    Pix* grey = nullptr;
    switch (leptonica().pixGetDepth(noMap)) {
        // A clone only adds a reference, so the pixels outlive the release of `noMap` below.
        case 8: grey = leptonica().pixClone(noMap); break;
        case 32: grey = leptonica().pixConvertRGBToLuminance(noMap); break;
        // Keeps the upper byte of each sample: 0xC800 becomes 0xC8, which is 200.
        case 16: grey = leptonica().pixConvert16To8(noMap, L_MS_BYTE); break;
        default: grey = leptonica().pixConvertTo8(noMap, 0); break;
    }
    leptonica().pixDestroy(&noMap);
    if (grey == nullptr) return std::nullopt;
    leptonica().pixSetResolution(grey, leptonica().pixGetXRes(pix), leptonica().pixGetYRes(pix));
    return GreyImage(grey);
}

std::optional<GreyImage> GreyImage::fromGreyBytes(const unsigned char* bytes, int width, int height,
                                                  int stride) {
    // A stride below the width would make rows overlap. `bytes` must reach the end of the last
    // row: width 3, height 2 and stride 4 read up to byte 4 + 3 = 7.
    if (width <= 0 || height <= 0 || stride < width) return std::nullopt;
    Pix* pix = leptonica().pixCreate(width, height, 8);
    if (pix == nullptr) return std::nullopt;
    l_uint32* data = leptonica().pixGetData(pix);
    const int wordsPerLine = leptonica().pixGetWpl(pix);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = bytes + static_cast<std::ptrdiff_t>(y) * stride;
        l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
        // Leptonica orders bytes within 32-bit words by the machine's endianness, so the macro
        // places each pixel where a plain copy of the row could misplace it.
        for (int x = 0; x < width; ++x) SET_DATA_BYTE(line, x, row[x]);
    }
    return GreyImage(pix);
}

int GreyImage::width() const { return leptonica().pixGetWidth(m_pix); }

int GreyImage::height() const { return leptonica().pixGetHeight(m_pix); }

unsigned char GreyImage::pixel(int x, int y) const {
    const l_uint32* line =
        leptonica().pixGetData(m_pix) + static_cast<std::ptrdiff_t>(y) * leptonica().pixGetWpl(m_pix);
    return static_cast<unsigned char>(GET_DATA_BYTE(line, x));
}

std::optional<GreyImage> GreyImage::cropped(int x, int columns) const {
    // Leptonica would quietly clip a box that sticks out and return a narrower strip. At width
    // 100, `x` 60 takes 40 columns but not 41.
    if (x < 0 || columns <= 0 || x + columns > width()) return std::nullopt;
    Box* box = leptonica().boxCreate(x, 0, columns, height());
    Pix* strip = leptonica().pixClipRectangle(m_pix, box, nullptr);
    leptonica().boxDestroy(&box);
    return wrap(strip);
}

std::optional<GreyImage> GreyImage::copied() const { return wrap(leptonica().pixCopy(nullptr, m_pix)); }

std::optional<GreyImage> GreyImage::fittedInto(int longestSide) const {
    const int longer = std::max(width(), height());
    // Never enlarges. With a limit of 2000, 4000 × 3000 is scaled by 0.5 to 2000 × 1500.
    if (longer <= longestSide) return copied();
    return scaled(static_cast<double>(longestSide) / longer);
}

std::optional<GreyImage> GreyImage::scaled(double factor) const {
    const auto each = static_cast<float>(factor);
    return wrap(leptonica().pixScaleGrayLI(m_pix, each, each));
}

std::optional<GreyImage> GreyImage::upright(int exifOrientation) const {
    // Exif orientation names where the stored first row and column belong; undo that.
    switch (exifOrientation) {
        case 2: return wrap(leptonica().pixFlipLR(nullptr, m_pix));
        case 3: return wrap(leptonica().pixRotateOrth(m_pix, 2));
        case 4: return wrap(leptonica().pixFlipTB(nullptr, m_pix));
        // A quarter turn clockwise and then a left-right flip swap rows and columns, so the stored
        // top left pixel stays there.
        case 5: {
            Pix* turned = leptonica().pixRotateOrth(m_pix, 1);
            if (turned == nullptr) return std::nullopt;
            Pix* result = leptonica().pixFlipLR(nullptr, turned);
            leptonica().pixDestroy(&turned);
            return wrap(result);
        }
        case 6: return wrap(leptonica().pixRotateOrth(m_pix, 1));
        // The same turn with a top-bottom flip sends the stored top left pixel to the bottom
        // right.
        case 7: {
            Pix* turned = leptonica().pixRotateOrth(m_pix, 1);
            if (turned == nullptr) return std::nullopt;
            Pix* result = leptonica().pixFlipTB(nullptr, turned);
            leptonica().pixDestroy(&turned);
            return wrap(result);
        }
        case 8: return wrap(leptonica().pixRotateOrth(m_pix, 3));
        default: return wrap(leptonica().pixCopy(nullptr, m_pix));
    }
}
}  // namespace mirovan
