#include "engine/reading/OCR.h"

#include <algorithm>
#include <string>

#include "engine/reading/ImageDecoder.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"

namespace mirovan::OCR {
namespace {
constexpr std::string_view framesTooLargeDetail = "images over 100 megapixels";

double usableResolution(double resolution) {
    return resolution >= minResolution && resolution <= maxResolution ? resolution : minResolution;
}
}  // namespace

ExtractedDocument recogniseImages(std::span<const std::uint8_t> data, std::string_view fileName,
                                  const ProgressCallback& progress) {
    const auto decoder = ImageDecoder::open(data);
    if (!decoder) throw MirovanError(MirovanError::Case::unreadableFile, std::string(fileName));
    const int frames = std::min(decoder->frameCount(), maxFrames);

    std::vector<ExtractedPage> pages;
    for (int frame = 0; frame < frames; ++frame) {
        platform::checkCancellation();
        if (progress) {
            progress(ConversionProgress{.phase = ConversionProgress::Phase::recognizing,
                                        .page = frame + 1,
                                        .pageCount = frames,
                                        .fraction = static_cast<double>(frame) / frames});
        }
        ImageDecoder::Failure failure{};
        auto decoded = decoder->frame(frame, largestBitmapSide, failure);
        if (!decoded) {
            // A frame too large to decode safely fails the file rather than vanishing from it.
            if (failure == ImageDecoder::Failure::tooLarge) {
                throw MirovanError(MirovanError::Case::tooLarge, std::string(framesTooLargeDetail));
            }
            continue;
        }
        const double resolution = usableResolution(decoded->horizontalResolution);
        const double width = decoded->image.width() * 72.0 / resolution;
        const double height = decoded->image.height() * 72.0 / resolution;
        const auto index = static_cast<std::int64_t>(pages.size());
        pages.push_back(ExtractedPage{.index = index,
                                      .size = Size{.width = width, .height = height},
                                      .items = recognise(decoded->image, width, height, index),
                                      .scanned = true});
    }
    if (pages.empty()) throw MirovanError(MirovanError::Case::unreadableFile, std::string(fileName));
    if (std::all_of(
            pages.begin(), pages.end(), [](const ExtractedPage& page) { return page.items.empty(); })) {
        throw MirovanError(MirovanError::Case::emptyDocument);
    }
    return ExtractedDocument{.kind = DocumentKind::image,
                             .fileName = std::string(fileName),
                             .pages = std::move(pages),
                             .csvRows = {}};
}
}  // namespace mirovan::OCR
