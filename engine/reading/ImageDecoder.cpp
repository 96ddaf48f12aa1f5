/*
 * Decodes image files held in memory into grey frames, HEIF through libheif and the rest through
 * Leptonica. `open` chooses the library by the file's content and counts the frames; `framePixels`
 * then reads only a frame's header, while `frame` checks the declared size, decodes, converts to
 * grey and shrinks. Both libraries read the caller's bytes in place, so those must outlive the
 * decoder. The libheif function table is loaded on first need and shared by the whole process.
 */
#include "engine/reading/ImageDecoder.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <libheif/heif.h>

#include "engine/reading/Leptonica.h"
#include "platform/ExifOrientation.h"
#include "platform/SharedLibrary.h"

namespace mirovan {
namespace {
/// libheif's functions, looked up when the first HEIF file is opened: the library and the
/// codecs it needs would otherwise be loaded at every start.
struct Heif {
    // `decltype` takes each type from libheif's header without linking to the function, so the
    // library need not be present at start.
    decltype(&heif_check_filetype) checkFiletype = nullptr;
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&heif_context_get_number_of_top_level_images) imageCount = nullptr;
    decltype(&heif_context_get_list_of_top_level_image_IDs) imageIDs = nullptr;
    decltype(&heif_context_get_image_handle) imageHandle = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
};

/// The library, loaded once; none when it cannot be, and then no file is taken for HEIF.
const Heif* heif() {
    // The static is initialised once, even when several threads arrive together. A failed load is
    // remembered too and not tried again.
    static const std::optional<Heif> loaded = []() -> std::optional<Heif> {
        const auto library = platform::SharedLibrary::open(MIROVAN_HEIF_LIBRARY);
        if (!library) return std::nullopt;
        Heif found;
        // Callers use the pointers without testing them, so one missing function rejects the whole
        // table.
        const bool complete =
            library->find(found.checkFiletype, "heif_check_filetype") &&
            library->find(found.contextAlloc, "heif_context_alloc") &&
            library->find(found.contextFree, "heif_context_free") &&
            library->find(found.readFromMemory, "heif_context_read_from_memory_without_copy") &&
            library->find(found.imageCount, "heif_context_get_number_of_top_level_images") &&
            library->find(found.imageIDs, "heif_context_get_list_of_top_level_image_IDs") &&
            library->find(found.imageHandle, "heif_context_get_image_handle") &&
            library->find(found.handleWidth, "heif_image_handle_get_width") &&
            library->find(found.handleHeight, "heif_image_handle_get_height") &&
            library->find(found.handleRelease, "heif_image_handle_release") &&
            library->find(found.decodeImage, "heif_decode_image") &&
            library->find(found.planeReadonly, "heif_image_get_plane_readonly") &&
            library->find(found.imageWidth, "heif_image_get_width") &&
            library->find(found.imageHeight, "heif_image_get_height") &&
            library->find(found.imageRelease, "heif_image_release");
        if (!complete) return std::nullopt;
        return found;
    }();
    return loaded ? &*loaded : nullptr;
}

/// A HEIF file is an ISO media file, whose first box, "ftyp", names its brands.
bool mayBeHeif(std::span<const std::uint8_t> bytes) {
    // The first four bytes hold the box's size, so its type starts at byte 4. Other ISO media,
    // such as MP4, pass here as well, and libheif then decides by the brand. The check keeps the
    // library from being loaded for a PNG or JPEG.
    constexpr std::string_view fileType = "ftyp";
    return bytes.size() >= 12 &&
           std::equal(fileType.begin(), fileType.end(), bytes.begin() + 4, [](char a, std::uint8_t b) {
               return static_cast<std::uint8_t>(a) == b;
           });
}

// Objects of the library exist only once it has been loaded.
struct HeifContextDeleter {
    // `unique_ptr` does not call its deleter on null, so a decoder of a Leptonica file, whose
    // context is empty, never reaches `heif()` here.
    void operator()(heif_context* context) const { heif()->contextFree(context); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* handle) const { heif()->handleRelease(handle); }
};
struct HeifImageDeleter {
    void operator()(heif_image* image) const { heif()->imageRelease(image); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleDeleter>;
using HeifImage = std::unique_ptr<heif_image, HeifImageDeleter>;

/// The handle of image `id`; empty when libheif cannot give it.
HeifHandle imageHandle(heif_context* context, heif_item_id id) {
    // The caller owns the handle and must test it for empty before asking for its size.
    heif_image_handle* handle = nullptr;
    if (heif()->imageHandle(context, id, &handle).code != heif_error_Ok) return HeifHandle();
    return HeifHandle(handle);
}

/// Why a frame of the declared size is refused, if it is: no pixels is a damaged file.
std::optional<ImageDecoder::Failure> sizeFailure(std::int64_t width, std::int64_t height) {
    // Comes first because it also keeps the division below from dividing by zero.
    if (width <= 0 || height <= 0) return ImageDecoder::Failure::unreadable;
    // Dividing the cap avoids forming a product that could overflow, and rounding down changes
    // nothing. With a cap of 100 and height 30 the quotient is 3: width 3 (90 pixels) passes,
    // width 4 (120) is refused.
    if (width > ImageDecoder::maxFramePixels / height) return ImageDecoder::Failure::tooLarge;
    return std::nullopt;
}

// For sizes where the reason for a refusal does not matter to the caller.
bool withinCap(std::int64_t width, std::int64_t height) { return !sizeFailure(width, height); }

/// The width and height in the header of frame `index` (the only one outside a TIFF).
std::optional<std::pair<l_int32, l_int32>> leptonicaHeader(std::span<const std::uint8_t> bytes,
                                                           l_int32 fileFormat, int index) {
    // The two calls below take these in different orders, the format last for TIFF and first
    // otherwise. Only width and height are passed on.
    l_int32 width = 0, height = 0, format = 0, bitsPerSample = 0, samples = 0, colourMap = 0, stored = 0;
    // Both functions return 0 on success. Only the TIFF one takes `index`, since the other formats
    // are read as a single frame.
    const bool read = L_FORMAT_IS_TIFF(fileFormat) ? leptonica().readHeaderMemTiff(bytes.data(),
                                                                                   bytes.size(),
                                                                                   index,
                                                                                   &width,
                                                                                   &height,
                                                                                   &bitsPerSample,
                                                                                   &samples,
                                                                                   &stored,
                                                                                   &colourMap,
                                                                                   &format) == 0
                                                   : leptonica().pixReadHeaderMem(bytes.data(),
                                                                                  bytes.size(),
                                                                                  &format,
                                                                                  &width,
                                                                                  &height,
                                                                                  &bitsPerSample,
                                                                                  &samples,
                                                                                  &colourMap) == 0;
    if (!read) return std::nullopt;
    return std::pair{width, height};
}

int tiffFrameCount(std::span<const std::uint8_t> bytes) {
    // Leptonica counts TIFF directories only from a stream.
    FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    // A count of 0, here or after a failed count below, makes `open` return no decoder.
    if (stream == nullptr) return 0;
    l_int32 count = 0;
    if (leptonica().tiffGetCount(stream, &count) != 0) count = 0;
    std::fclose(stream);
    return count;
}
}  // namespace

// A set `heif` marks a HEIF file, and `framePixels` and `frame` choose their branch by it;
// `format` then stays unknown. For other files `heif` and `heifImages` stay empty.
struct ImageDecoder::State {
    // A view, not a copy: Leptonica reads from it again for each header and frame.
    std::span<const std::uint8_t> bytes;
    l_int32 format = IFF_UNKNOWN;
    int frames = 0;
    HeifContext heif;
    // Turns a frame index into libheif's ID for that image; the IDs are the file's own numbers,
    // not positions.
    std::vector<heif_item_id> heifImages;
};

ImageDecoder::ImageDecoder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// The destructor and moves are defaulted here, below the definition of `State`, because
// `unique_ptr` needs the complete type to delete it. A decoder that was moved from holds no state
// and must not be asked for frames.
ImageDecoder::~ImageDecoder() = default;
ImageDecoder::ImageDecoder(ImageDecoder&&) noexcept = default;
ImageDecoder& ImageDecoder::operator=(ImageDecoder&&) noexcept = default;

std::optional<ImageDecoder> ImageDecoder::open(std::span<const std::uint8_t> bytes) {
    const QuietPictures quiet;  // a damaged file is ours to report
    auto state = std::make_unique<State>();
    state->bytes = bytes;
    // When the library cannot be loaded, the file goes on to Leptonica's check like any other.
    const Heif* library = mayBeHeif(bytes) ? heif() : nullptr;
    // Only a file libheif says it can decode takes this path, and once on it an error ends the
    // attempt without trying Leptonica. The 12 bytes passed are the least `mayBeHeif` accepts.
    if (library != nullptr && library->checkFiletype(bytes.data(), 12) == heif_filetype_yes_supported) {
        state->heif.reset(library->contextAlloc());
        if (!state->heif) return std::nullopt;
        const heif_error error =
            library->readFromMemory(state->heif.get(), bytes.data(), bytes.size(), nullptr);
        if (error.code != heif_error_Ok) return std::nullopt;
        const int count = library->imageCount(state->heif.get());
        if (count < 1) return std::nullopt;
        state->heifImages.resize(static_cast<std::size_t>(count));
        // Takes the number of IDs actually written, so that an index below `frames` always has an
        // ID behind it.
        state->frames = library->imageIDs(state->heif.get(), state->heifImages.data(), count);
        return ImageDecoder(std::move(state));
    }
    // Leptonica's sniffer reads twelve bytes.
    if (bytes.size() < 12 || leptonica().findFileFormatBuffer(bytes.data(), &state->format) != 0 ||
        state->format == IFF_UNKNOWN) {
        return std::nullopt;
    }
    // Only a TIFF is counted; any other format has one frame, at index 0.
    state->frames = L_FORMAT_IS_TIFF(state->format) ? tiffFrameCount(bytes) : 1;
    if (state->frames < 1) return std::nullopt;
    return ImageDecoder(std::move(state));
}

int ImageDecoder::frameCount() const { return m_state->frames; }

// Does not apply the cap that `frame` does, so the pixels of a frame that would be refused can
// still be counted beforehand.
std::optional<std::int64_t> ImageDecoder::framePixels(int index) const {
    // Also guards the lookup in `heifImages` below.
    if (index < 0 || index >= m_state->frames) return std::nullopt;
    const QuietPictures quiet;  // a damaged file is ours to report
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (m_state->heif) {
        const HeifHandle handle = imageHandle(m_state->heif.get(), m_state->heifImages[index]);
        if (!handle) return std::nullopt;
        width = heif()->handleWidth(handle.get());
        height = heif()->handleHeight(handle.get());
    } else {
        const auto header = leptonicaHeader(m_state->bytes, m_state->format, index);
        if (!header) return std::nullopt;
        width = header->first;
        height = header->second;
    }
    if (width <= 0 || height <= 0) return std::nullopt;
    // Multiplied in 64 bits: 60,000 × 60,000 is 3.6 billion, beyond a 32-bit integer.
    return width * height;
}

std::optional<ImageDecoder::Frame> ImageDecoder::frame(int index, int longestSide, Failure& failure) const {
    // Set before the first return, so that only a refused size has to change it. It has meaning
    // only when no frame is returned.
    failure = Failure::unreadable;
    if (index < 0 || index >= m_state->frames) return std::nullopt;
    const QuietPictures quiet;  // a damaged file is ours to report
    const auto bytes = m_state->bytes;
    std::optional<GreyImage> decoded;
    // Stays 0 for HEIF, where no resolution is read.
    double resolution = 0;

    if (m_state->heif) {
        const Heif& library = *heif();
        const HeifHandle handle = imageHandle(m_state->heif.get(), m_state->heifImages[index]);
        if (!handle) return std::nullopt;
        heif_image_handle* rawHandle = handle.get();
        // Checked on the declared size, before decoding sets aside memory for the pixels.
        if (const auto refused =
                sizeFailure(library.handleWidth(rawHandle), library.handleHeight(rawHandle))) {
            failure = *refused;
            return std::nullopt;
        }
        // libheif applies the file's rotation and mirroring while decoding.
        heif_image* rawImage = nullptr;
        // Asks for three bytes per pixel in red, green, blue order whatever the file stores, which
        // the loop below relies on.
        if (library
                .decodeImage(rawHandle, &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok) {
            return std::nullopt;
        }
        // Releases the image on each return from here on. `rgb` points into it, so it must live
        // until the rows have been read.
        const HeifImage image(rawImage);
        int stride = 0;
        const std::uint8_t* rgb = library.planeReadonly(rawImage, heif_channel_interleaved, &stride);
        const int width = library.imageWidth(rawImage, heif_channel_interleaved);
        const int height = library.imageHeight(rawImage, heif_channel_interleaved);
        // The decoded picture is measured again, since the earlier check saw only the handle's
        // size. Rows may be padded, but a stride under three bytes per pixel would not hold a full
        // row.
        if (rgb == nullptr || !withinCap(width, height) || stride < 3 * width) return std::nullopt;
        std::vector<unsigned char> grey(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = rgb + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                // The weights add up to 1000, so white gives 255,000 / 1000 = 255 and the result
                // always fits a byte. Pure red gives 76,245 / 1000, cut to 76.
                const unsigned luminance = 299u * row[3 * x] + 587u * row[3 * x + 1] + 114u * row[3 * x + 2];
                grey[static_cast<std::size_t>(y) * width + x] = static_cast<unsigned char>(luminance / 1000);
            }
        }
        // The grey rows are packed without padding, so the stride equals the width. The bytes are
        // copied, and `grey` may go at the end of the block.
        decoded = GreyImage::fromGreyBytes(grey.data(), width, height, width);
    } else {
        const auto header = leptonicaHeader(bytes, m_state->format, index);
        if (!header) return std::nullopt;
        const auto [width, height] = *header;
        // Refused from the header alone, before Leptonica decodes anything.
        if (const auto refused = sizeFailure(width, height)) {
            failure = *refused;
            return std::nullopt;
        }
        Pix* pix = L_FORMAT_IS_TIFF(m_state->format)
                       ? leptonica().pixReadMemTiff(bytes.data(), bytes.size(), index)
                       : leptonica().pixReadMem(bytes.data(), bytes.size());
        if (pix == nullptr) return std::nullopt;
        // Read before `pix` is released below.
        resolution = leptonica().pixGetXRes(pix);
        decoded = GreyImage::fromAny(pix);
        // Released whether or not the conversion worked; the grey picture holds its own reference.
        leptonica().pixDestroy(&pix);
        if (decoded) {
            // Done only in this branch, because libheif has already turned its pictures and a
            // second turn would undo or spoil that.
            const int orientation = platform::ExifOrientation::ofImage(bytes);
            if (orientation != 1) decoded = decoded->upright(orientation);
        }
    }
    // Catches a failed conversion from either branch and a failed turn.
    if (!decoded) return std::nullopt;
    // Shrinking comes last and does not touch `resolution`, which stays the value read from the
    // decoded picture.
    auto fitted = decoded->fittedInto(longestSide);
    if (!fitted) return std::nullopt;
    return Frame{std::move(*fitted), resolution};
}
}  // namespace mirovan
