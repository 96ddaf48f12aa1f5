#include "messages/render/PageImages.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <unistd.h>

#include "messages/database/SafeFile.h"
#include "messages/render/detail/HEVCItem.h"
#include "messages/render/detail/JPEGEncoder.h"
#include "platform/ExifOrientation.h"
#include "platform/Files.h"
#include "platform/HeapTop.h"
#include "platform/ImageLimits.h"
#include "platform/QuietImageCodecs.h"
#include "workbook/ExportError.h"

namespace pelliton::detail {
JPEGEncoder& jpegEncoder() {
    static JPEGEncoder encoder =
        [](std::uint8_t** bytes, std::size_t* size, Pix* pix, int quality, int progressive) {
            return static_cast<int>(pixWriteMemJpeg(bytes, size, pix, quality, progressive));
        };
    return encoder;
}
}  // namespace pelliton::detail

namespace pelliton::PageImages {
namespace {
/// Makes room for bytes without zeroing them: a picture file's bytes are read over them at once,
/// and zeroing megabytes first cost as much as the read.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    UnsetAllocator() = default;
    template <class U>
    explicit UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    template <class U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U* place, Arguments&&... arguments) {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};
using Bytes = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

/// The part of a picture file that holds its header in every common layout: PNG, GIF and BMP
/// at the start, a JPEG's after its metadata segments (at most a few of 64 KB each).
constexpr std::size_t headerBytes = 1 << 20;

struct PixDeleter {
    void operator()(Pix* pix) const noexcept { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

struct HEIFImageDeleter {
    void operator()(heif_image* image) const noexcept { heif_image_release(image); }
};
using HEIFImagePointer = std::unique_ptr<heif_image, HEIFImageDeleter>;

/// A picture as decoded, at the size it was decoded at. A HEIF picture's pixels stay in the image
/// libheif decoded them into, lent to `pix` until it goes.
class DecodedPicture {
public:
    DecodedPicture() = default;
    explicit DecodedPicture(PixPointer pix) : m_pix(std::move(pix)) {}
    DecodedPicture(HEIFImagePointer lender, PixPointer pix)
        : m_lender(std::move(lender)), m_pix(std::move(pix)) {}
    DecodedPicture(DecodedPicture&&) = default;
    DecodedPicture& operator=(DecodedPicture&&) = delete;
    ~DecodedPicture() {
        // Leptonica frees the data of a picture it destroys; lent pixels go back first.
        if (m_lender && m_pix) pixSetData(m_pix.get(), nullptr);
    }

    [[nodiscard]] Pix* pix() const { return m_pix.get(); }
    /// Puts `replacement` (made from this picture) in its place.
    void replace(PixPointer replacement) {
        if (m_lender && m_pix) pixSetData(m_pix.get(), nullptr);
        m_pix = std::move(replacement);
        m_lender.reset();
    }

private:
    HEIFImagePointer m_lender;
    PixPointer m_pix;
};

void silenceLeptonica() {
    // Leptonica reports every refused file on standard error; a refusal is a placeholder here.
    static const bool silenced = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)silenced;
}

std::optional<platform::RegularFile> openPicture(const std::string& path) {
    try {
        return SafeFile::openForReading(path);
    } catch (const SafeFileError&) {
        return std::nullopt;
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
}

/// Reads on until `bytes` holds `limit` bytes or the file ends; false on a read error. The
/// file may have grown since it was opened: `limit` bounds what is read, not its size.
bool readOn(platform::RegularFile& file, Bytes& bytes, std::size_t limit) {
    if (bytes.size() >= limit) return true;
    try {
        std::size_t filled = bytes.size();
        bytes.resize(limit);
        while (filled < bytes.size()) {
            const std::size_t count = file.read(std::span(bytes).subspan(filled));
            if (count == 0) break;
            filled += count;
        }
        bytes.resize(filled);
        return true;
    } catch (const platform::FileError&) {
        return false;
    }
}

/// The rest of the file after what `bytes` holds; false on a read error or when the file grew
/// after it was opened (its size was checked against `maxPictureBytes` then).
bool readRest(platform::RegularFile& file, Bytes& bytes) {
    const auto size = static_cast<std::size_t>(file.size());
    return readOn(file, bytes, size + 1) && bytes.size() <= size;
}

/// Shares `decodeBudgetBytes` among the pictures the process decodes at once.
class DecodeBudget {
public:
    /// A share of the budget, given back when it goes.
    class Share {
    public:
        Share(DecodeBudget& budget, std::uint64_t bytes) : m_budget(budget), m_bytes(bytes) {
            m_budget.take(bytes);
        }
        ~Share() { m_budget.giveBack(m_bytes); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        DecodeBudget& m_budget;
        std::uint64_t m_bytes;
    };

private:
    void take(std::uint64_t bytes) {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_used + bytes <= decodeBudgetBytes; });
        m_used += bytes;
    }
    void giveBack(std::uint64_t bytes) {
        {
            const std::lock_guard lock(m_lock);
            m_used -= bytes;
        }
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::uint64_t m_used = 0;
};

DecodeBudget& decodeBudget() {
    static DecodeBudget budget;
    return budget;
}

/// Up to `limit` bytes from the start of a regular file, or the whole file when `limit` is
/// none; none for a file that cannot be opened or read, is no regular file, or is larger than
/// `maxPictureBytes`.
std::optional<Bytes> readPicture(const std::string& path, std::optional<std::size_t> limit) {
    std::optional<platform::RegularFile> file = openPicture(path);
    if (!file || file->size() > maxPictureBytes) return std::nullopt;
    Bytes bytes;
    if (limit) {
        if (!readOn(*file, bytes, std::min<std::size_t>(*limit, file->size()))) return std::nullopt;
        return bytes;
    }
    // A whole file takes its share of the budget while it is read and parsed.
    const DecodeBudget::Share share(decodeBudget(), file->size());
    if (!readRest(*file, bytes)) return std::nullopt;
    return bytes;
}

bool isHEIF(const Bytes& bytes) {
    return bytes.size() >= 12 && heif_check_filetype(bytes.data(), 12) == heif_filetype_yes_supported;
}

bool withinCap(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= maxPictureSide && height <= maxPictureSide &&
           width <= platform::maxFramePixels / height;
}

/// The first picture of a GIF, the one drawn: its size, and where its data ends.
struct GIFFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<std::size_t> end{};  // past its last data block; none when `bytes` stops before
};

bool isGIF(const Bytes& bytes) {
    return bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF8", 4) == 0 &&
           (bytes[4] == '7' || bytes[4] == '9') && bytes[5] == 'a';
}

/// Walks a GIF's blocks (GIF89a) to its first image descriptor; none when the bytes stop before it
/// or hold a block of no known kind.
std::optional<GIFFrame> firstGIFFrame(const Bytes& bytes) {
    if (bytes.size() < 13) return std::nullopt;
    const auto colourTableBytes = [](std::uint8_t flags) -> std::size_t {
        return (flags & 0x80) ? std::size_t{3} << ((flags & 7) + 1) : 0;
    };
    // Data sub-blocks, each a length byte and that many bytes, end at a length of 0; none when the
    // bytes stop first.
    const auto pastSubBlocks = [&bytes](std::size_t at) -> std::optional<std::size_t> {
        while (at < bytes.size() && bytes[at] != 0) at += 1 + std::size_t{bytes[at]};
        if (at >= bytes.size()) return std::nullopt;
        return at + 1;
    };
    std::size_t at = 13 + colourTableBytes(bytes[10]);
    while (at < bytes.size()) {
        if (bytes[at] == 0x21) {  // an extension: its label, then its sub-blocks
            const std::optional<std::size_t> next = pastSubBlocks(at + 2);
            if (!next) return std::nullopt;
            at = *next;
        } else if (bytes[at] == 0x2C) {  // the image descriptor
            if (bytes.size() - at < 10) return std::nullopt;
            GIFFrame frame{.width = bytes[at + 5] | bytes[at + 6] << 8,
                           .height = bytes[at + 7] | bytes[at + 8] << 8};
            // After the descriptor: its colour table, the LZW code size, then the data.
            frame.end = pastSubBlocks(at + 10 + colourTableBytes(bytes[at + 9]) + 1);
            return frame;
        } else {
            return std::nullopt;  // the trailer before any picture, or no block at all
        }
    }
    return std::nullopt;
}

struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int format = IFF_UNKNOWN;
};

std::optional<Header> readHeader(const Bytes& bytes) {
    silenceLeptonica();
    if (isHEIF(bytes)) {
        heif_context* context = heif_context_alloc();
        std::optional<Header> header;
        heif_image_handle* handle = nullptr;
        if (heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr).code ==
                heif_error_Ok &&
            heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
            // libheif reports the size with its transformations (rotation) applied.
            header = Header{
                heif_image_handle_get_width(handle), heif_image_handle_get_height(handle), IFF_UNKNOWN};
            heif_image_handle_release(handle);
        }
        heif_context_free(context);
        return header;
    }
    if (isGIF(bytes)) {
        // Leptonica would decode every frame to learn the size of the first, the one it draws.
        const std::optional<GIFFrame> frame = firstGIFFrame(bytes);
        if (!frame) return std::nullopt;
        return Header{frame->width, frame->height, IFF_GIF};
    }
    l_int32 format = 0, width = 0, height = 0, bits = 0, samples = 0, colourMap = 0;
    if (bytes.empty() ||
        pixReadHeaderMem(bytes.data(), bytes.size(), &format, &width, &height, &bits, &samples, &colourMap) !=
            0) {
        return std::nullopt;
    }
    return Header{width, height, format};
}

/// The luma weights (Kr, Kb) of the YCbCr matrices that libheif turns into colour with them
/// (ITU-T H.273); none for the others. Without a profile libheif takes BT.601 at full range.
std::optional<std::pair<float, float>> lumaWeights(const heif_color_profile_nclx* profile) {
    if (!profile) return std::pair{0.299f, 0.114f};
    switch (profile->matrix_coefficients) {
        case heif_matrix_coefficients_ITU_R_BT_709_5: return std::pair{0.2126f, 0.0722f};
        case heif_matrix_coefficients_unspecified:
        case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
        case heif_matrix_coefficients_ITU_R_BT_601_6: return std::pair{0.299f, 0.114f};
        case heif_matrix_coefficients_US_FCC_T47: return std::pair{0.30f, 0.11f};
        case heif_matrix_coefficients_SMPTE_240M: return std::pair{0.212f, 0.087f};
        case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
            return std::pair{0.2627f, 0.0593f};
        default: return std::nullopt;
    }
}

/// Averages `reduction` x `reduction` samples of a plane (the last row and column of boxes may be
/// smaller), giving `width` x `height` samples.
std::vector<std::uint8_t> shrunkPlane(const std::uint8_t* plane, int stride, int planeWidth, int planeHeight,
                                      int reduction, int width, int height) {
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < planeHeight; ++y) {
        const std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint32_t* target =
            sums.data() + static_cast<std::size_t>(std::min(y / reduction, height - 1)) * width;
        for (int box = 0, x = 0; box < width; ++box) {
            const int end = box + 1 < width ? std::min(x + reduction, planeWidth) : planeWidth;
            for (; x < end; ++x) target[box] += row[x];
        }
    }
    std::vector<std::uint8_t> samples(sums.size());
    for (int y = 0; y < height; ++y) {
        const int rows = y + 1 < height ? reduction : planeHeight - y * reduction;
        for (int x = 0; x < width; ++x) {
            const int columns = x + 1 < width ? reduction : planeWidth - x * reduction;
            const auto count = static_cast<std::uint32_t>(std::max(rows * columns, 0));
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            samples[at] = count ? static_cast<std::uint8_t>((sums[at] + count / 2) / count) : 0;
        }
    }
    return samples;
}

/// One 8-bit plane of a YCbCr picture.
struct Plane {
    const std::uint8_t* samples = nullptr;
    int stride = 0, width = 0, height = 0;
};

/// How YCbCr becomes colour: the luma weights and the range of the samples.
struct YCbCrMatrix {
    std::pair<float, float> weights{};
    bool fullRange = true;
};

/// The matrix of a picture's colour profile as libheif applies it; none for a matrix libheif
/// turns into colour otherwise.
std::optional<YCbCrMatrix> matrixOf(const heif_color_profile_nclx* profile) {
    const std::optional<std::pair<float, float>> weights = lumaWeights(profile);
    if (!weights) return std::nullopt;
    return YCbCrMatrix{*weights, !profile || profile->full_range_flag};
}

/// `matrixOf` the colour profile libheif read into `profile`, which is freed; as for no profile
/// where `read` failed.
std::optional<YCbCrMatrix> matrixRead(heif_error read, heif_color_profile_nclx** profile) {
    const std::optional<YCbCrMatrix> matrix = matrixOf(read.code == heif_error_Ok ? *profile : nullptr);
    heif_nclx_color_profile_free(*profile);
    *profile = nullptr;
    return matrix;
}

/// The picture of 8-bit 4:2:0 planes (Y, Cb, Cr), each shrunk by `reduction` first (the chroma
/// planes by half of it), then turned into colour as libheif would.
PixPointer colourFromShrunkPlanes(const Plane (&planes)[3], const YCbCrMatrix& matrix, int reduction) {
    for (const Plane& plane : planes)
        if (!plane.samples || plane.width <= 0 || plane.height <= 0) return nullptr;
    const auto& weights = matrix.weights;
    const bool fullRange = matrix.fullRange;
    const int width = (planes[0].width + reduction - 1) / reduction;
    const int height = (planes[0].height + reduction - 1) / reduction;
    std::vector<std::uint8_t> shrunk[3];
    for (int index = 0; index < 3; ++index) {
        const Plane& plane = planes[index];
        shrunk[index] = shrunkPlane(plane.samples,
                                    plane.stride,
                                    plane.width,
                                    plane.height,
                                    index ? reduction / 2 : reduction,
                                    width,
                                    height);
    }
    PixPointer pix(pixCreateNoInit(width, height, 32));
    if (!pix) return nullptr;
    const auto [kr, kb] = weights;
    const float redFromCr = 2 * (1 - kr), blueFromCb = 2 * (1 - kb);
    const float greenFromCb = -2 * kb * (1 - kb) / (1 - kb - kr),
                greenFromCr = -2 * kr * (1 - kr) / (1 - kb - kr);
    const float lumaScale = fullRange ? 1.0f : 255.0f / 219.0f,
                chromaScale = fullRange ? 1.0f : 255.0f / 224.0f;
    const float lumaOffset = fullRange ? 0.0f : 16.0f;
    const auto sample = [](float value) {
        return static_cast<l_int32>(std::clamp(value + 0.5f, 0.0f, 255.0f));
    };
    for (int y = 0; y < height; ++y) {
        l_uint32* line = pixGetData(pix.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(pix.get());
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * width + x;
            const float luma = (static_cast<float>(shrunk[0][at]) - lumaOffset) * lumaScale;
            const float cb = (static_cast<float>(shrunk[1][at]) - 128.0f) * chromaScale;
            const float cr = (static_cast<float>(shrunk[2][at]) - 128.0f) * chromaScale;
            composeRGBPixel(sample(luma + redFromCr * cr),
                            sample(luma + greenFromCb * cb + greenFromCr * cr),
                            sample(luma + blueFromCb * cb),
                            line + x);
        }
    }
    pixSetSpp(pix.get(), 3);
    return pix;
}

/// `colourFromShrunkPlanes` of libheif's planes; none when they are not 8-bit 4:2:0 or their
/// matrix is one libheif turns into colour otherwise.
PixPointer colourFromShrunkPlanes(heif_image* image, int reduction) {
    if (heif_image_get_colorspace(image) != heif_colorspace_YCbCr ||
        heif_image_get_chroma_format(image) != heif_chroma_420)
        return nullptr;
    heif_color_profile_nclx* profile = nullptr;
    const std::optional<YCbCrMatrix> matrix =
        matrixRead(heif_image_get_nclx_color_profile(image, &profile), &profile);
    if (!matrix) return nullptr;
    Plane planes[3];
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int index = 0; index < 3; ++index) {
        Plane& plane = planes[index];
        plane.samples = heif_image_get_plane_readonly(image, channels[index], &plane.stride);
        plane.width = heif_image_get_width(image, channels[index]);
        plane.height = heif_image_get_height(image, channels[index]);
        if (heif_image_get_bits_per_pixel_range(image, channels[index]) != 8) return nullptr;
    }
    return colourFromShrunkPlanes(planes, *matrix, reduction);
}

/// The reduction from which libde265 decodes without its deblocking and sample offset filters.
constexpr int filteredBelowReduction = 8;

struct DecoderDeleter {
    void operator()(de265_decoder_context* decoder) const noexcept { de265_free_decoder(decoder); }
};

/// The primary picture of a HEIF file that is one HEVC image, decoded by libde265 and shrunk
/// straight from the decoder's planes, then turned and mirrored as the file says. libheif would
/// copy the decoded planes into pictures of its own several times over (for its output, for each
/// turn and for its colour conversions), each a fresh block the size of the whole photo, which
/// costs about as much as decoding it. None for a file libheif has to make the picture of (a
/// grid of tiles, a cropped picture), or one whose data does not decode here.
PixPointer shrunkFromHEVC(const Bytes& bytes, heif_image_handle* handle, int reduction) {
    // The item libheif found, told by its stored size. The picture is taken at the size it
    // decodes to, as libheif takes it, even where that differs from the stored size (libheif
    // 1.15 writes a turned photo's size turned).
    const std::optional<detail::HEVCItem> item = detail::primaryHEVCItem(bytes);
    if (!item || item->width != heif_image_handle_get_ispe_width(handle) ||
        item->height != heif_image_handle_get_ispe_height(handle))
        return nullptr;
    heif_color_profile_nclx* profile = nullptr;
    const std::optional<YCbCrMatrix> matrix =
        matrixRead(heif_image_handle_get_nclx_color_profile(handle, &profile), &profile);
    if (!matrix) return nullptr;

    const std::unique_ptr<de265_decoder_context, DecoderDeleter> decoder(de265_new_decoder());
    if (!decoder) return nullptr;
    // Shrunk to an eighth, a box of 8 x 8 samples averages away what the in-loop filters change
    // along the edges of blocks (a level in 255 or so), and intra prediction reads the samples
    // from before them: the picture drawn is the same without them, decoded a tenth faster.
    if (reduction >= filteredBelowReduction) {
        de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_DISABLE_DEBLOCKING, 1);
        de265_set_parameter_bool(decoder.get(), DE265_DECODER_PARAM_DISABLE_SAO, 1);
    }
    for (const std::span<const std::uint8_t> nal : item->nalUnits) {
        if (nal.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
            de265_push_NAL(decoder.get(), nal.data(), static_cast<int>(nal.size()), 0, nullptr) != DE265_OK)
            return nullptr;
    }
    if (de265_flush_data(decoder.get()) != DE265_OK) return nullptr;
    PixPointer pix;
    for (int more = 1; more && !pix;) {
        more = 0;
        if (de265_decode(decoder.get(), &more) != DE265_OK) return nullptr;
        const de265_image* image = de265_get_next_picture(decoder.get());
        if (!image) continue;
        if (de265_get_chroma_format(image) != de265_chroma_420) return nullptr;
        Plane planes[3];
        for (int channel = 0; channel < 3; ++channel) {
            Plane& plane = planes[channel];
            plane.samples = de265_get_image_plane(image, channel, &plane.stride);
            plane.width = de265_get_image_width(image, channel);
            plane.height = de265_get_image_height(image, channel);
            if (de265_get_bits_per_pixel(image, channel) != 8) return nullptr;
        }
        pix = colourFromShrunkPlanes(planes, *matrix, reduction);
        if (!pix) return nullptr;
    }
    if (!pix) return nullptr;
    for (const detail::HEVCItem::Transform& transform : item->transforms) {
        using Kind = detail::HEVCItem::Transform::Kind;
        PixPointer turned;
        if (transform.kind == Kind::rotate) {
            turned.reset(transform.value == 2 ? pixRotate180(nullptr, pix.get())
                                              : pixRotate90(pix.get(), transform.value == 1 ? -1 : 1));
        } else {
            turned.reset(transform.value == 0 ? pixFlipTB(nullptr, pix.get())
                                              : pixFlipLR(nullptr, pix.get()));
        }
        if (!turned) return nullptr;
        pix = std::move(turned);
    }
    return pix;
}

/// The reduction, 1, 2, 4 or 8, at which a picture of `side` pixels on its longer side still
/// covers `longest` pixels.
int coveringReduction(std::int64_t side, std::int64_t longest) {
    int reduction = 1;
    while (reduction < 8 && side / (reduction * 2) >= longest) reduction *= 2;
    return reduction;
}

/// The smallest of a photo's stored thumbnails that still covers `longest` pixels on its longer
/// side, in the photo's proportions (a side off by a pixel of rounding at most); none when no
/// thumbnail is such. The caller releases it.
heif_image_handle* coveringThumbnail(heif_image_handle* photo, std::int64_t longest) {
    const int count = heif_image_handle_get_number_of_thumbnails(photo);
    if (count <= 0) return nullptr;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(photo, ids.data(), count);
    const std::int64_t width = heif_image_handle_get_width(photo),
                       height = heif_image_handle_get_height(photo);
    const bool withAlpha = heif_image_handle_has_alpha_channel(photo);
    heif_image_handle* chosen = nullptr;
    std::int64_t chosenSide = 0;
    for (int index = 0; index < listed; ++index) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(photo, ids[static_cast<std::size_t>(index)], &thumbnail).code !=
            heif_error_Ok) {
            if (thumbnail) heif_image_handle_release(thumbnail);
            continue;
        }
        const std::int64_t thumbnailWidth = heif_image_handle_get_width(thumbnail);
        const std::int64_t thumbnailHeight = heif_image_handle_get_height(thumbnail);
        const std::int64_t side = std::max(thumbnailWidth, thumbnailHeight);
        const bool fits =
            thumbnailWidth > 0 && thumbnailHeight > 0 && side >= longest && side < std::max(width, height) &&
            std::abs(thumbnailWidth * height - thumbnailHeight * width) <= std::max(width, height) &&
            static_cast<bool>(heif_image_handle_has_alpha_channel(thumbnail)) == withAlpha;
        if (fits && (!chosen || side < chosenSide)) {
            if (chosen) heif_image_handle_release(chosen);
            chosen = thumbnail;
            chosenSide = side;
        } else {
            heif_image_handle_release(thumbnail);
        }
    }
    return chosen;
}

/// The primary image with its transformations applied. Shrunk by `reduction` (opaque 8-bit
/// pictures only), it is made from libheif's own planes, which are shrunk before they become
/// colour: libheif would turn the whole picture into colour first, in buffers of its own. Else
/// the whole picture is decoded by libheif to RGBA and lent as it is to a 32-bit picture:
/// Leptonica keeps a pixel as a word with red in its top byte, so each pixel's bytes are only
/// turned round in place. Opaque images get 3 samples a pixel.
DecodedPicture decodeHEIF(const Bytes& bytes, int reduction, std::int64_t longest) {
    struct Context {
        heif_context* context = heif_context_alloc();
        heif_image_handle* handle = nullptr;
        ~Context() {
            if (handle) heif_image_handle_release(handle);
            heif_context_free(context);
        }
    } source;
    if (heif_context_read_from_memory_without_copy(source.context, bytes.data(), bytes.size(), nullptr)
                .code != heif_error_Ok ||
        heif_context_get_primary_image_handle(source.context, &source.handle).code != heif_error_Ok ||
        !withinCap(heif_image_handle_get_width(source.handle), heif_image_handle_get_height(source.handle))) {
        return {};
    }
    // A stored thumbnail that still covers the size drawn is decoded instead of the photo.
    heif_image_handle* thumbnail = coveringThumbnail(source.handle, longest);
    if (thumbnail) {
        heif_image_handle_release(source.handle);
        source.handle = thumbnail;
        reduction = coveringReduction(
            std::max(heif_image_handle_get_width(thumbnail), heif_image_handle_get_height(thumbnail)),
            longest);
    }
    const bool withAlpha = heif_image_handle_has_alpha_channel(source.handle);
    const auto decoded = [&](heif_colorspace colourSpace, heif_chroma chroma) {
        heif_image* image = nullptr;
        if (heif_decode_image(source.handle, &image, colourSpace, chroma, nullptr).code != heif_error_Ok) {
            if (image) heif_image_release(image);
            return HEIFImagePointer();
        }
        return HEIFImagePointer(image);
    };
    if (reduction > 1 && !withAlpha && heif_image_handle_get_luma_bits_per_pixel(source.handle) == 8) {
        if (PixPointer pix = thumbnail ? nullptr : shrunkFromHEVC(bytes, source.handle, reduction))
            return DecodedPicture(std::move(pix));
        const HEIFImagePointer planes = decoded(heif_colorspace_YCbCr, heif_chroma_420);
        if (!planes) return {};
        if (PixPointer pix = colourFromShrunkPlanes(planes.get(), reduction))
            return DecodedPicture(std::move(pix));
    }
    HEIFImagePointer image = decoded(heif_colorspace_RGB, heif_chroma_interleaved_RGBA);
    if (!image) return {};
    int stride = 0;
    std::uint8_t* rgba = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!rgba || width <= 0 || height <= 0 || stride < width * 4 || stride % 4 != 0) return {};
    PixPointer pix(pixCreateHeader(width, height, 32));
    if (!pix) return {};
    pixSetWpl(pix.get(), stride / 4);
    pixSetData(pix.get(), reinterpret_cast<l_uint32*>(rgba));
    pixSetSpp(pix.get(), withAlpha ? 4 : 3);
    DecodedPicture picture(std::move(image), std::move(pix));
    pixEndianByteSwap(picture.pix());
    return picture;
}

/// The picture turned upright by its Exif orientation; none when it needs no turn.
PixPointer upright(Pix* source, int orientation) {
    switch (orientation) {
        case 2: return PixPointer(pixFlipLR(nullptr, source));
        case 3: return PixPointer(pixRotate180(nullptr, source));
        case 4: return PixPointer(pixFlipTB(nullptr, source));
        case 5: return PixPointer(pixFlipLR(nullptr, PixPointer(pixRotate90(source, 1)).get()));
        case 6: return PixPointer(pixRotate90(source, 1));
        case 7: return PixPointer(pixFlipLR(nullptr, PixPointer(pixRotate90(source, -1)).get()));
        case 8: return PixPointer(pixRotate90(source, -1));
        default: return nullptr;
    }
}

/// True when a 32-bit picture with an alpha sample has a pixel that is not fully opaque.
bool hasTransparency(Pix* pix) {
    const l_int32 width = pixGetWidth(pix), height = pixGetHeight(pix), wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    for (l_int32 y = 0; y < height; ++y) {
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        for (l_int32 x = 0; x < width; ++x) {
            if ((line[x] & 0xff) != 0xff) return true;
        }
    }
    return false;
}

/// Blends a 32-bit picture with alpha over white in place, with the arithmetic of Leptonica's
/// pixAlphaBlendUniform (a fraction alpha / 255 held as a float, each sample truncated), without
/// the white picture and the alpha plane that makes beside it.
void flattenOnWhite(Pix* pix) {
    const l_int32 width = pixGetWidth(pix), height = pixGetHeight(pix), wpl = pixGetWpl(pix);
    l_uint32* data = pixGetData(pix);
    for (l_int32 y = 0; y < height; ++y) {
        l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        for (l_int32 x = 0; x < width; ++x) {
            const l_int32 alpha = static_cast<l_int32>(line[x] & 0xff);
            if (alpha == 0xff) continue;
            const auto fraction = static_cast<l_float32>(static_cast<l_float32>(alpha) / 255.);
            l_int32 red = 0, green = 0, blue = 0;
            extractRGBValues(line[x], &red, &green, &blue);
            const auto over = [fraction](l_int32 sample) {
                return static_cast<l_int32>((1.0 - fraction) * 255 +
                                            fraction * static_cast<l_float32>(sample));
            };
            composeRGBAPixel(over(red), over(green), over(blue), 0xff, line + x);
        }
    }
}
}  // namespace

std::optional<PixelSize> imagePixelSize(const std::string& path) {
    const platform::QuietImageCodecs quiet;  // a damaged picture is a placeholder, not a message
    // The header alone, from the file's start; a file that keeps it further in (a TIFF's
    // directory or a HEIC's metadata after the image data) is read whole.
    auto bytes = readPicture(path, headerBytes);
    if (!bytes) return std::nullopt;
    auto header = readHeader(*bytes);
    if (!header && bytes->size() == headerBytes) {
        bytes = readPicture(path, std::nullopt);
        if (!bytes) return std::nullopt;
        header = readHeader(*bytes);
    }
    if (!header || header->width <= 0 || header->height <= 0) return std::nullopt;
    if (!isHEIF(*bytes) && platform::ExifOrientation::ofImage(*bytes) >= 5) {
        return PixelSize{header->height, header->width};
    }
    return PixelSize{header->width, header->height};
}

bool exceedsPictureBytes(const std::string& path) {
    const std::optional<platform::RegularFile> file = openPicture(path);
    return file && file->size() > maxPictureBytes;
}

int drawnPixelSize(double width, double height) {
    const double side = std::max(width, height);
    return side > 0 && side < 1e6 ? static_cast<int>(2 * side) : 0;
}

std::uint64_t decodeCost(PictureDecoder decoder, std::int64_t pixels, std::uint64_t fileBytes,
                         std::int64_t coefficientPixels) {
    // The measured peaks of each path, rounded up. libheif holds its YCbCr planes (and their
    // turned copy) beside the RGBA picture it converts them to, which is shrunk as it is: 7 bytes
    // a pixel. Leptonica's PNG, TIFF and GIF readers hold the decoder's rows beside the picture,
    // then the picture and its upright copy: 8 and a bit. A JPEG is decoded a row at a time into
    // the picture at its reduced size, which is turned upright beside it; a progressive one keeps
    // 2 bytes for each coefficient of the whole picture, up to three samples a pixel.
    const auto count = [](std::int64_t value) {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0));
    };
    std::uint64_t bytesPerPixel = 0;
    switch (decoder) {
        case PictureDecoder::heif: bytesPerPixel = 8; break;
        case PictureDecoder::jpeg: bytesPerPixel = 8; break;
        case PictureDecoder::other: bytesPerPixel = 9; break;
    }
    return fileBytes + count(pixels) * bytesPerPixel + count(coefficientPixels) * 6;
}

namespace {
/// True for a JPEG whose frame is progressive: the decoder then keeps every coefficient of the
/// whole picture, at whatever size it is asked for.
bool isProgressiveJPEG(const Bytes& bytes) {
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xff) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xff) {
            ++at;
            continue;
        }
        // Start-of-frame markers: C0 to CF but for C4 (Huffman tables), C8 and CC (arithmetic
        // tables); the progressive ones are C2, C6, CA and CE.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        at += 2 + (static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
    }
    return false;
}

/// Cuts a GIF after its first picture, the one drawn, and ends it there: Leptonica's reader
/// decodes every picture of the file, to keep only the first (a screen recording holds hundreds).
/// False when the first picture's data stops before its end.
bool keepFirstGIFFrame(Bytes& bytes) {
    const std::optional<GIFFrame> frame = firstGIFFrame(bytes);
    if (!frame || !frame->end) return false;
    bytes.resize(*frame->end);
    bytes.push_back(0x3B);  // the trailer
    return true;
}

/// A decode that may take at least this much leaves the memory it freed to the system.
constexpr std::uint64_t returnedAfterBytes = std::uint64_t{16} << 20;
/// The same for a HEIF photo. libde265's tables of a photo up to 12 megapixels (a decode of about
/// 100 MB) stay with the thread, which reuses the same blocks for its next photo: given back after
/// each, they were mapped and zeroed afresh every time, a tenth of the export's processor time.
constexpr std::uint64_t returnedAfterHEIFBytes = std::uint64_t{128} << 20;

/// How one picture is decoded: by which decoder, reduced how far, at what cost to the budget.
struct DecodePlan {
    PictureDecoder decoder = PictureDecoder::other;
    int reduction = 1;  // a JPEG's scale denominator
    std::uint64_t cost = 0;
};

DecodePlan planDecode(const Header& header, const Bytes& bytes, std::uint64_t fileBytes,
                      std::int64_t longest) {
    DecodePlan plan;
    std::int64_t coefficientPixels = 0;
    // A JPEG is decoded, and a HEIF picture's planes are shrunk, at 1/2, 1/4 or 1/8 while that
    // still covers the size drawn.
    const auto reduce = [&] {
        plan.reduction = coveringReduction(std::max(header.width, header.height), longest);
    };
    std::int64_t decodedPixels = header.width * header.height;
    if (isHEIF(bytes)) {
        plan.decoder = PictureDecoder::heif;
        reduce();  // shrunk after libheif decoded it whole: charged the whole
    } else if (header.format == IFF_JFIF_JPEG) {
        plan.decoder = PictureDecoder::jpeg;
        reduce();
        decodedPixels = ((header.width + plan.reduction - 1) / plan.reduction) *
                        ((header.height + plan.reduction - 1) / plan.reduction);
        if (isProgressiveJPEG(bytes)) coefficientPixels = header.width * header.height;
    }
    plan.cost = decodeCost(plan.decoder, decodedPixels, fileBytes, coefficientPixels);
    return plan;
}

DecodedPicture decode(const DecodePlan& plan, const Bytes& bytes, std::int64_t longest) {
    switch (plan.decoder) {
        case PictureDecoder::heif: return decodeHEIF(bytes, plan.reduction, longest);
        case PictureDecoder::jpeg: {
            l_int32 warnings = 0;
            return DecodedPicture(
                PixPointer(pixReadMemJpeg(bytes.data(), bytes.size(), 0, plan.reduction, &warnings, 0)));
        }
        case PictureDecoder::other: return DecodedPicture(PixPointer(pixReadMem(bytes.data(), bytes.size())));
    }
    return {};
}

/// A copy of a 32-bit picture in rows of its own length. The rows of a picture libheif decoded
/// can be longer than its width (a thumbnail's are those of the coded size), and pixCopy would
/// copy such rows whole into shorter ones, past the copy's end.
PixPointer copyOf(Pix* pix) {
    PixPointer copy(pixCreateNoInit(pixGetWidth(pix), pixGetHeight(pix), 32));
    if (!copy) return nullptr;
    pixSetSpp(copy.get(), pixGetSpp(pix));
    const l_int32 words = std::min(pixGetWpl(pix), pixGetWpl(copy.get()));
    for (l_int32 y = 0; y < pixGetHeight(pix); ++y) {
        std::memcpy(pixGetData(copy.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(copy.get()),
                    pixGetData(pix) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(pix),
                    static_cast<std::size_t>(words) * 4);
    }
    return copy;
}

/// The picture upright, in 32-bit colour, flattened on white when it has transparency, at most
/// `longest` pixels on its longest side: a picture of its own, the decoded one left as it is or
/// changed in place. It is shrunk before it is turned: a turn makes a fresh picture of what it
/// turns, and a photo decoded at a quarter is still three times the size it is drawn at.
PixPointer drawnPicture(DecodedPicture& picture, int orientation, std::int64_t longest) {
    if (!picture.pix()) return nullptr;
    const bool withAlpha = pixGetSpp(picture.pix()) == 4;  // as decoded, not as converted
    if (pixGetDepth(picture.pix()) != 32) {
        picture.replace(PixPointer(pixConvertTo32(picture.pix())));
        if (!picture.pix()) return nullptr;
    }
    Pix* colour = picture.pix();
    if (withAlpha && hasTransparency(colour)) flattenOnWhite(colour);
    // Colour only: Leptonica would scale an alpha sample on a plane of its own.
    pixSetSpp(colour, 3);
    PixPointer shrunk;
    if (const std::int64_t side = std::max(pixGetWidth(colour), pixGetHeight(colour)); side > longest) {
        const float factor = static_cast<float>(longest) / static_cast<float>(side);
        shrunk.reset(pixScale(colour, factor, factor));
        if (!shrunk) return nullptr;
    }
    if (PixPointer turned = upright(shrunk ? shrunk.get() : colour, orientation)) return turned;
    return shrunk ? std::move(shrunk) : copyOf(colour);
}
}  // namespace

EmbeddableImage loadEmbeddableImage(const std::string& path, int maxPixelSize) {
    const platform::QuietImageCodecs quiet;  // a damaged picture is a placeholder, not a message
    const auto refused = [](ImageRefusal refusal) { return EmbeddableImage{.refusal = refusal}; };
    // 1. The header first, from the file's start: a picture over the byte cap, the pixel cap or
    //    the decode budget is never read whole nor decoded. A file that keeps its header further
    //    in (a TIFF's directory) is read whole to find it.
    std::optional<platform::RegularFile> file = openPicture(path);
    if (!file) return refused(ImageRefusal::unreadable);
    if (file->size() > maxPictureBytes) return refused(ImageRefusal::tooLarge);
    Bytes bytes;
    if (!readOn(*file, bytes, headerBytes)) return refused(ImageRefusal::unreadable);
    bool whole = bytes.size() < headerBytes;
    std::optional<Header> header = readHeader(bytes);
    if (!header && !whole) {
        const DecodeBudget::Share reading(decodeBudget(), file->size());
        if (!readRest(*file, bytes)) return refused(ImageRefusal::unreadable);
        whole = true;
        header = readHeader(bytes);
    }
    if (!header || header->width <= 0 || header->height <= 0) return refused(ImageRefusal::unreadable);
    if (!withinCap(header->width, header->height)) return refused(ImageRefusal::tooLarge);
    const std::int64_t longest = std::max<std::int64_t>(maxPixelSize, 16);
    const DecodePlan plan = planDecode(*header, bytes, file->size(), longest);
    if (plan.cost > decodeBudgetBytes) return refused(ImageRefusal::tooLarge);

    // 2. Decode once (a large JPEG at a reduced size straight away) and bring the picture to the
    //    size it is drawn at; the file's bytes go once decoded, the full-size picture once shrunk.
    PixPointer colour;
    {
        const DecodeBudget::Share decoding(decodeBudget(), plan.cost);
        if (!whole && !readRest(*file, bytes)) return refused(ImageRefusal::unreadable);
        if (header->format == IFF_GIF && !keepFirstGIFFrame(bytes)) return refused(ImageRefusal::unreadable);
        const int orientation =
            plan.decoder == PictureDecoder::heif ? 1 : platform::ExifOrientation::ofImage(bytes);
        DecodedPicture picture = decode(plan, bytes, longest);
        Bytes().swap(bytes);
        // A decoder's smaller blocks (a PNG's rows, libde265's tables of a picture, a progressive
        // JPEG's coefficients) were freed into the heap of this thread, which glibc keeps for the
        // thread's own next use. Given back after each large picture, they cannot pile up in the
        // heaps of all the threads that decode one.
        const std::uint64_t returnedAfter =
            plan.decoder == PictureDecoder::heif ? returnedAfterHEIFBytes : returnedAfterBytes;
        if (plan.cost >= returnedAfter) platform::returnFreedMemory();
        if (!picture.pix()) return refused(ImageRefusal::unreadable);
        colour = drawnPicture(picture, orientation, longest);
    }
    if (!colour) return refused(ImageRefusal::unreadable);

    // 3. A surface of the flattened picture with its JPEG encoding attached, which Cairo embeds as
    //    is; when the encoding fails Cairo embeds the surface itself.
    const int width = pixGetWidth(colour.get());
    const int height = pixGetHeight(colour.get());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return refused(ImageRefusal::unreadable);
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = pixGetData(colour.get()) + y * pixGetWpl(colour.get());
        auto* target = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            l_int32 red = 0, green = 0, blue = 0;
            extractRGBValues(line[x], &red, &green, &blue);
            target[x] = 0xFF000000u | (static_cast<std::uint32_t>(red) << 16) |
                        (static_cast<std::uint32_t>(green) << 8) | static_cast<std::uint32_t>(blue);
        }
    }
    cairo_surface_mark_dirty(surface);
    l_uint8* jpeg = nullptr;
    size_t jpegSize = 0;
    if (detail::jpegEncoder()(&jpeg, &jpegSize, colour.get(), 82, 0) == 0 && jpeg) {
        if (cairo_surface_set_mime_data(
                surface, CAIRO_MIME_TYPE_JPEG, jpeg, jpegSize, [](void* bytes) { lept_free(bytes); }, jpeg) !=
            CAIRO_STATUS_SUCCESS) {
            lept_free(jpeg);
        }
    } else if (jpeg) {
        lept_free(jpeg);
    }
    return {.surface = {surface, cairo_surface_destroy}};
}

namespace {
std::optional<std::uint64_t> readDigits(std::string_view text, std::size_t& position) {
    const std::size_t start = position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
    if (position == start) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + position, value);
    if (error != std::errc() || end != text.data() + position) return std::nullopt;  // over 64 bits
    return value;
}

bool isLineSpace(char c) { return c == ' ' || c == '\r' || c == '\n'; }

struct File {
    int descriptor = -1;
    ~File() {
        if (descriptor >= 0) ::close(descriptor);
    }
};
}  // namespace

std::int64_t repairCrossReferenceTable(const std::string& path) {
    // The system's error code goes with the error; a short read or write has none.
    const auto failed = [&path](int code) {
        return workbook::ExportError(workbook::ExportError::Case::fileNotWritten, path, code);
    };
    File file{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
    if (file.descriptor < 0) throw failed(errno);
    const off_t length = ::lseek(file.descriptor, 0, SEEK_END);
    if (length < 0) throw failed(errno);
    const auto readAt = [&](off_t offset, std::size_t count) {
        std::string bytes(count, '\0');
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(
                file.descriptor, bytes.data() + done, count - done, offset + static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw failed(got < 0 ? errno : 0);
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    };

    // 1. "startxref" in the last 1024 bytes, and the offset after it.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<off_t>(length, 1024));
    const std::string tail = readAt(length - static_cast<off_t>(tailSize), tailSize);
    const std::size_t keyword = tail.rfind("startxref");
    if (keyword == std::string::npos) return 0;
    std::size_t position = keyword + 9;
    while (position < tail.size() && (isLineSpace(tail[position]) || tail[position] == '\t' ||
                                      tail[position] == '\f' || tail[position] == '\v')) {
        ++position;
    }
    const auto offset = readDigits(tail, position);
    if (!offset || *offset >= static_cast<std::uint64_t>(length)) return 0;

    // 2. The table from "xref", walked subsection by subsection.
    std::string table =
        readAt(static_cast<off_t>(*offset), static_cast<std::size_t>(length - static_cast<off_t>(*offset)));
    if (!table.starts_with("xref")) return 0;
    position = 4;
    const auto skipLineSpace = [&] {
        while (position < table.size() && isLineSpace(table[position])) ++position;
    };
    std::int64_t rewritten = 0;
    skipLineSpace();
    while (position < table.size() && table[position] >= '0' && table[position] <= '9') {
        const auto first = readDigits(table, position);
        if (!first) return 0;
        while (position < table.size() && table[position] == ' ') ++position;
        const auto count = readDigits(table, position);
        if (!count) return 0;
        skipLineSpace();
        for (std::uint64_t entry = 0; entry < *count; ++entry) {
            if (table.size() - position < 20) return 0;
            if (table.compare(position, 11, "0000000000 ") == 0 && table[position + 17] == 'n' &&
                *first + entry != 0) {
                table.replace(position, 18, "0000000000 00001 f");
                ++rewritten;
            }
            position += 20;
        }
        skipLineSpace();
    }
    if (rewritten == 0) return 0;

    // 3. Written back in place; a short write, a failed flush or close leaves no silent damage.
    std::size_t done = 0;
    while (done < table.size()) {
        const ssize_t wrote = ::pwrite(
            file.descriptor, table.data() + done, table.size() - done, static_cast<off_t>(*offset + done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw failed(wrote < 0 ? errno : 0);
        done += static_cast<std::size_t>(wrote);
    }
    if (::fsync(file.descriptor) != 0) throw failed(errno);
    const int descriptor = std::exchange(file.descriptor, -1);
    if (::close(descriptor) != 0) throw failed(errno);
    return rewritten;
}
}  // namespace pelliton::PageImages
