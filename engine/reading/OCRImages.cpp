#include "engine/reading/OCR.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>

#include "engine/reading/DocumentLanguages.h"
#include "engine/reading/ImageDecoder.h"
#include "engine/reading/RecognitionQueue.h"
#include "engine/reading/ScanPreparation.h"
#include "engine/reading/ScanProgress.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"

namespace mirovan::OCR {
namespace {
constexpr std::string_view framesTooLargeDetail = "images over 100 megapixels";

double usableResolution(double resolution) {
    return resolution >= minResolution && resolution <= maxResolution ? resolution : minResolution;
}

/// A frame decoded ahead of the progress reports: the page it became, or why it became none.
struct ReadFrame {
    std::optional<ExtractedPage> page{};  // without items: the queue recognises them
    bool tooLarge = false;
};

/// Decodes `frame` here and queues its recognition as page `index`.
ReadFrame readFrame(const ImageDecoder& decoder, int frame, std::int64_t index,
                    RecognitionQueue& recognitions) {
    ImageDecoder::Failure failure{};
    auto decoded = decoder.frame(frame, largestBitmapSide, failure);
    if (!decoded)
        return ReadFrame{.page = std::nullopt, .tooLarge = failure == ImageDecoder::Failure::tooLarge};
    const double resolution = usableResolution(decoded->horizontalResolution);
    const double width = decoded->image.width() * 72.0 / resolution;
    const double height = decoded->image.height() * 72.0 / resolution;
    recognitions.submit([image = std::make_shared<GreyImage>(std::move(decoded->image)),
                         turn = DocumentLanguages::takeTurn(),
                         width,
                         height,
                         index](const RecognitionQueue::PageProgress& progress) {
        // On a thread of the pool, which reads in the document's languages too, in the frame's turn.
        const DocumentLanguages::Scope readIn(turn.get());
        // The decoded picture is prepared in its place: a frame being read holds one picture.
        const double dotsPerInch = image->width() * 72.0 / width;
        const std::optional<ScanPreparation::Prepared> prepared =
            ScanPreparation::prepare(std::move(*image), dotsPerInch);
        if (!prepared) return std::vector<TextItem>{};
        return recognise(prepared->image, width, height, index, progress);
    });
    return ReadFrame{
        .page =
            ExtractedPage{
                .index = index, .size = Size{.width = width, .height = height}, .items = {}, .scanned = true},
        .tooLarge = false};
}
}  // namespace

ExtractedDocument recogniseImages(std::span<const std::uint8_t> data, std::string_view fileName,
                                  const ProgressCallback& progress) {
    const auto decoder = ImageDecoder::open(data);
    if (!decoder) throw MirovanError(MirovanError::Case::unreadableFile, std::string(fileName));
    const int frames = std::min(decoder->frameCount(), maxFrames);

    // Frames are decoded here, ahead of the reports, and recognised on the shared pool; a
    // frame's page index counts the frames before it that could be decoded.
    std::vector<ExtractedPage> pages;
    RecognitionQueue recognitions;
    // A frame counts nothing for being decoded: recognising it is the work.
    ScanProgress reports(progress, frames, 0, recognitions.workers() > 1 && frames > 1);
    std::deque<ReadFrame> readAhead;
    int nextToRead = 0;
    std::int64_t decodedFrames = 0;
    for (int frame = 0; frame < frames; ++frame) {
        platform::checkCancellation();
        reports.report(ConversionProgress::Phase::recognizing,
                       frame + 1,
                       reports.wanted() ? recognitions.status() : RecognitionQueue::Status{});
        while (nextToRead <= frame || (nextToRead < frames && readAhead.size() < recognitions.workers() &&
                                       !readAhead.back().tooLarge)) {
            if (nextToRead > frame) platform::checkCancellation();
            readAhead.push_back(readFrame(*decoder, nextToRead++, decodedFrames, recognitions));
            if (readAhead.back().page) ++decodedFrames;
        }
        ReadFrame read = std::move(readAhead.front());
        readAhead.pop_front();
        // A frame too large to decode safely fails the file rather than vanishing from it.
        if (read.tooLarge)
            throw MirovanError(MirovanError::Case::tooLarge, std::string(framesTooLargeDetail));
        if (!read.page) continue;
        read.page->items = recognitions.takeFirst(
            [&reports](const RecognitionQueue::Status& moved) { reports.update(moved); });
        pages.push_back(std::move(*read.page));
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
