#pragma once

#include <leptonica/allheaders.h>

namespace mirovan {
/// The Leptonica functions the engine calls, looked up when the first picture or scan is read:
/// the library, with the picture codecs it needs in turn, would otherwise lengthen every start.
/// Each member has the name and type of the function it points to.
struct Leptonica {
    decltype(&::boxCreate) boxCreate = nullptr;
    decltype(&::boxDestroy) boxDestroy = nullptr;
    decltype(&::findFileFormatBuffer) findFileFormatBuffer = nullptr;
    decltype(&::pixClipRectangle) pixClipRectangle = nullptr;
    decltype(&::pixClone) pixClone = nullptr;
    decltype(&::pixConvert16To8) pixConvert16To8 = nullptr;
    decltype(&::pixConvertRGBToLuminance) pixConvertRGBToLuminance = nullptr;
    decltype(&::pixConvertTo8) pixConvertTo8 = nullptr;
    decltype(&::pixCopy) pixCopy = nullptr;
    decltype(&::pixCreate) pixCreate = nullptr;
    decltype(&::pixDestroy) pixDestroy = nullptr;
    decltype(&::pixFlipLR) pixFlipLR = nullptr;
    decltype(&::pixFlipTB) pixFlipTB = nullptr;
    decltype(&::pixGetData) pixGetData = nullptr;
    decltype(&::pixGetDepth) pixGetDepth = nullptr;
    decltype(&::pixGetHeight) pixGetHeight = nullptr;
    decltype(&::pixGetWidth) pixGetWidth = nullptr;
    decltype(&::pixGetWpl) pixGetWpl = nullptr;
    decltype(&::pixGetXRes) pixGetXRes = nullptr;
    decltype(&::pixGetYRes) pixGetYRes = nullptr;
    decltype(&::pixReadHeaderMem) pixReadHeaderMem = nullptr;
    decltype(&::pixReadMem) pixReadMem = nullptr;
    decltype(&::pixReadMemTiff) pixReadMemTiff = nullptr;
    decltype(&::pixRemoveColormap) pixRemoveColormap = nullptr;
    decltype(&::pixRotateOrth) pixRotateOrth = nullptr;
    decltype(&::pixScaleGrayLI) pixScaleGrayLI = nullptr;
    decltype(&::pixSetResolution) pixSetResolution = nullptr;
    decltype(&::readHeaderMemTiff) readHeaderMemTiff = nullptr;
    decltype(&::setMsgSeverity) setMsgSeverity = nullptr;
    decltype(&::tiffGetCount) tiffGetCount = nullptr;
};

/// The library, loaded on the first call and never unloaded. It is installed with the program
/// (Tesseract needs it too), so a library that cannot be loaded stops the program.
[[nodiscard]] const Leptonica& leptonica();
}  // namespace mirovan
