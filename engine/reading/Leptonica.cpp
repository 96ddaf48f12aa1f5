/*
 * Resolves Leptonica's functions at run time into one table of pointers that the whole process
 * shares. The first call to `leptonica()` opens the library, looks up each name and installs the
 * message handler; later calls return the same table. A library that cannot be opened and one that
 * lacks a function both end in the same fatal error.
 */
#include "engine/reading/Leptonica.h"

#include <cstdlib>
#include <optional>

#include "platform/Fatal.h"
#include "platform/SharedLibrary.h"

namespace mirovan {
const Leptonica& leptonica() {
    // A function-local static: the lambda runs once, and threads calling meanwhile wait for it. An
    // empty result is kept too, so loading is not tried again.
    static const std::optional<Leptonica> loaded = []() -> std::optional<Leptonica> {
        // This handle is local while the pointers found through it live on, so letting it go must
        // not unload the library.
        const auto library = platform::SharedLibrary::open(MIROVAN_LEPTONICA_LIBRARY);
        if (!library) return std::nullopt;
        Leptonica found;
#define MIROVAN_FIND(name) library->find(found.name, #name)
        // `MIROVAN_FIND(pixAnd)` becomes `library->find(found.pixAnd, "pixAnd")`. A member added
        // to the struct must be listed here too, or it stays null unnoticed.
        const bool complete =
            MIROVAN_FIND(boxCreate) && MIROVAN_FIND(boxDestroy) && MIROVAN_FIND(boxaDestroy) &&
            MIROVAN_FIND(boxaGetBoxGeometry) && MIROVAN_FIND(boxaGetCount) &&
            MIROVAN_FIND(findFileFormatBuffer) && MIROVAN_FIND(numaDestroy) && MIROVAN_FIND(numaGetIValue) &&
            MIROVAN_FIND(leptSetStderrHandler) && MIROVAN_FIND(pixAnd) && MIROVAN_FIND(pixClipRectangle) &&
            MIROVAN_FIND(pixClone) && MIROVAN_FIND(pixConnCompBB) && MIROVAN_FIND(pixConvert16To8) &&
            MIROVAN_FIND(pixConvertRGBToLuminance) && MIROVAN_FIND(pixConvertTo1) &&
            MIROVAN_FIND(pixConvertTo8) && MIROVAN_FIND(pixCopy) && MIROVAN_FIND(pixCountPixels) &&
            MIROVAN_FIND(pixCreate) && MIROVAN_FIND(pixDestroy) && MIROVAN_FIND(pixDilateBrick) &&
            MIROVAN_FIND(pixFindSkewSweepAndSearch) && MIROVAN_FIND(pixFlipLR) && MIROVAN_FIND(pixFlipTB) &&
            MIROVAN_FIND(pixGetData) && MIROVAN_FIND(pixGetDepth) && MIROVAN_FIND(pixGetGrayHistogram) &&
            MIROVAN_FIND(pixGetHeight) && MIROVAN_FIND(pixGetWidth) && MIROVAN_FIND(pixGetWpl) &&
            MIROVAN_FIND(pixGetXRes) && MIROVAN_FIND(pixGetYRes) && MIROVAN_FIND(pixMedianFilter) &&
            MIROVAN_FIND(pixReadHeaderMem) && MIROVAN_FIND(pixReadMem) && MIROVAN_FIND(pixReadMemTiff) &&
            MIROVAN_FIND(pixOr) && MIROVAN_FIND(pixRemoveColormap) && MIROVAN_FIND(pixRotate) &&
            MIROVAN_FIND(pixRotateOrth) && MIROVAN_FIND(pixScaleGrayLI) && MIROVAN_FIND(pixSeedfillBinary) &&
            MIROVAN_FIND(pixSelectBySize) && MIROVAN_FIND(pixSetMasked) && MIROVAN_FIND(pixSetResolution) &&
            MIROVAN_FIND(pixSubtract) && MIROVAN_FIND(pixThresholdToValue) &&
            MIROVAN_FIND(pixUnsharpMaskingGray) && MIROVAN_FIND(readHeaderMemTiff) &&
            MIROVAN_FIND(tiffGetCount);
#undef MIROVAN_FIND
        if (!complete) return std::nullopt;
        // Process-wide: Tesseract's calls into the library print through it as well.
        found.leptSetStderrHandler(platform::QuietImageCodecs::leptonicaMessage);
        return found;
    }();
    // `fatal` must not return, since the next line dereferences the optional.
    if (!loaded) platform::fatal("the image library " MIROVAN_LEPTONICA_LIBRARY " could not be loaded");
    return *loaded;
}

// Only the variable's presence counts: even `MIROVAN_DEBUG_OCR=0` lets the messages through.
QuietPictures::QuietPictures() : m_quiet(std::getenv("MIROVAN_DEBUG_OCR") == nullptr) {}
}  // namespace mirovan
