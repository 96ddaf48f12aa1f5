#pragma once

#include <leptonica/allheaders.h>

#include "platform/QuietImageCodecs.h"

namespace mirovan {
/// The Leptonica functions the engine calls, looked up when the first picture or scan is read:
/// the library, with the picture codecs it needs in turn, would otherwise lengthen every start.
/// Each member has the name and type of the function it points to.
struct Leptonica {
    decltype(&::boxCreate) boxCreate = nullptr;
    decltype(&::boxDestroy) boxDestroy = nullptr;
    decltype(&::boxaDestroy) boxaDestroy = nullptr;
    decltype(&::boxaGetBoxGeometry) boxaGetBoxGeometry = nullptr;
    decltype(&::boxaGetCount) boxaGetCount = nullptr;
    decltype(&::findFileFormatBuffer) findFileFormatBuffer = nullptr;
    decltype(&::numaDestroy) numaDestroy = nullptr;
    decltype(&::numaGetIValue) numaGetIValue = nullptr;
    decltype(&::leptSetStderrHandler) leptSetStderrHandler = nullptr;
    decltype(&::pixAnd) pixAnd = nullptr;
    decltype(&::pixClipRectangle) pixClipRectangle = nullptr;
    decltype(&::pixClone) pixClone = nullptr;
    decltype(&::pixConnCompBB) pixConnCompBB = nullptr;
    decltype(&::pixConvert16To8) pixConvert16To8 = nullptr;
    decltype(&::pixConvertRGBToLuminance) pixConvertRGBToLuminance = nullptr;
    decltype(&::pixConvertTo1) pixConvertTo1 = nullptr;
    decltype(&::pixConvertTo8) pixConvertTo8 = nullptr;
    decltype(&::pixCopy) pixCopy = nullptr;
    decltype(&::pixCountPixels) pixCountPixels = nullptr;
    decltype(&::pixCreate) pixCreate = nullptr;
    decltype(&::pixDestroy) pixDestroy = nullptr;
    decltype(&::pixDilateBrick) pixDilateBrick = nullptr;
    decltype(&::pixFindSkewSweepAndSearch) pixFindSkewSweepAndSearch = nullptr;
    decltype(&::pixFlipLR) pixFlipLR = nullptr;
    decltype(&::pixFlipTB) pixFlipTB = nullptr;
    decltype(&::pixGetData) pixGetData = nullptr;
    decltype(&::pixGetDepth) pixGetDepth = nullptr;
    decltype(&::pixGetGrayHistogram) pixGetGrayHistogram = nullptr;
    decltype(&::pixGetHeight) pixGetHeight = nullptr;
    decltype(&::pixGetWidth) pixGetWidth = nullptr;
    decltype(&::pixGetWpl) pixGetWpl = nullptr;
    decltype(&::pixGetXRes) pixGetXRes = nullptr;
    decltype(&::pixGetYRes) pixGetYRes = nullptr;
    decltype(&::pixMedianFilter) pixMedianFilter = nullptr;
    decltype(&::pixReadHeaderMem) pixReadHeaderMem = nullptr;
    decltype(&::pixReadMem) pixReadMem = nullptr;
    decltype(&::pixReadMemTiff) pixReadMemTiff = nullptr;
    decltype(&::pixOr) pixOr = nullptr;
    decltype(&::pixRemoveColormap) pixRemoveColormap = nullptr;
    decltype(&::pixRotate) pixRotate = nullptr;
    decltype(&::pixRotateOrth) pixRotateOrth = nullptr;
    decltype(&::pixScaleGrayLI) pixScaleGrayLI = nullptr;
    decltype(&::pixSeedfillBinary) pixSeedfillBinary = nullptr;
    decltype(&::pixSelectBySize) pixSelectBySize = nullptr;
    decltype(&::pixSetMasked) pixSetMasked = nullptr;
    decltype(&::pixSetResolution) pixSetResolution = nullptr;
    decltype(&::pixSubtract) pixSubtract = nullptr;
    decltype(&::pixThresholdToValue) pixThresholdToValue = nullptr;
    decltype(&::pixUnsharpMaskingGray) pixUnsharpMaskingGray = nullptr;
    decltype(&::readHeaderMemTiff) readHeaderMemTiff = nullptr;
    decltype(&::tiffGetCount) tiffGetCount = nullptr;
};

/// The library, loaded on the first call and never unloaded. It is installed with the program
/// (Tesseract needs it too), so a library that cannot be loaded stops the program. Its messages,
/// also those of its calls from Tesseract, go through `platform::QuietImageCodecs`.
[[nodiscard]] const Leptonica& leptonica();

/// Keeps the messages of Leptonica and the picture codecs off standard error on this thread while
/// it lives, unless `MIROVAN_DEBUG_OCR` is set: what fails is the engine's to report.
class QuietPictures {
public:
    QuietPictures();

private:
    platform::QuietImageCodecs m_quiet;
};
}  // namespace mirovan
