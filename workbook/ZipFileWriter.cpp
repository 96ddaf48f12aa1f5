/*
 * Streams a ZIP archive to a file descriptor, one entry at a time, passing compressed data on
 * through one fixed buffer. beginEntry() writes a local header before the CRC and sizes are known,
 * write() sends bytes through zlib to the file, and finishEntry() drains the compressor and
 * patches that header. finish() then writes the central directory from m_entries. m_offset counts
 * the appended bytes and supplies the offsets stored in the records, so appended data has to go
 * through rawWrite().
 */
#include "workbook/ZipFileWriter.h"

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/Fatal.h"
#include "workbook/ExportCRC32.h"
#include "workbook/ExportError.h"
#include "workbook/detail/DeflateStatus.h"
#include "workbook/detail/ZipRecords.h"

namespace workbook {
namespace {
constexpr std::size_t outBufferSize = 65'536;

// Builds the key by which duplicates are found: "é" as one code point and as "e" plus a combining
// accent give the same key. If normalising fails, the raw bytes serve instead.
std::string nfcKey(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) platform::fatal("ICU has no NFC normaliser");
    const auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    const icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_FAILURE(status)) return std::string(name);
    std::string key;
    normal.toUTF8String(key);
    return key;
}

// Compares whole components between slashes, so "a/../b" matches while "a..b" does not.
bool hasParentComponent(std::string_view name) {
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}
}  // namespace

// zlib's internal state points back at its z_stream, so this lives on the heap and keeps its
// address when the unique_ptr moves. The zeroed fields select zlib's default allocator.
struct ZipFileWriter::Stream {
    z_stream state{};
};

std::string ZipNames::check(std::string_view name, const std::set<std::string>& taken) {
    const auto refuse = [&] { throw ExportError(ExportError::Case::invalidEntryName, std::string(name)); };
    // A name longer than the 16-bit length field cannot be written.
    if (name.empty() || name.size() > 0xFFFF || name.front() == '/' ||
        name.find('\\') != std::string_view::npos || hasParentComponent(name)) {
        refuse();
    }
    std::string key = nfcKey(name);
    if (taken.contains(key)) refuse();
    return key;
}

std::pair<std::uint16_t, std::uint16_t> ZipNames::dosTimeAndDate(double moment, const TimeZone& zone) {
    const CalendarFields fields = zone.fields(moment);
    const std::int64_t year = fields.year < 1981 ? 1980 : std::min<std::int64_t>(fields.year, 2107);
    // Seconds are stored in steps of two: 13:45:30 gives 26624 + 1440 + 15 = 28079.
    const auto time = static_cast<std::uint16_t>(fields.hour * 2048 + fields.minute * 32 + fields.second / 2);
    // The clamp keeps the year offset within 0 to 127, the seven bits above month and day: year
    // 2024, month 3, day 15 gives 22528 + 96 + 15 = 22639.
    const auto date = static_cast<std::uint16_t>((year - 1980) * 512 + fields.month * 32 + fields.day);
    return {time, date};
}

ZipFileWriter::ZipFileWriter(const std::filesystem::path& path, TimeZone timeZone, mode_t permissions)
    : m_path(path), m_timeZone(std::move(timeZone)) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    m_handle = platform::FileDescriptor(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, permissions));
    if (m_handle.get() < 0) throw ExportError(ExportError::Case::fileNotWritten, path.string());
    m_outBuffer.assign(outBufferSize, 0);
}

ZipFileWriter::~ZipFileWriter() {
    // Dropping the unique_ptr would free only the struct; deflateEnd releases zlib's own buffers
    // for an entry left open.
    if (m_stream) deflateEnd(&m_stream->state);
}

void ZipFileWriter::rawWrite(std::span<const std::uint8_t> bytes) {
    detail::writeAll(m_handle.get(), bytes, m_path);
    m_offset += bytes.size();
    if (m_offset >= sizeLimit) throw ExportError(ExportError::Case::archiveTooLarge);
}

void ZipFileWriter::beginEntry(std::string_view name, double modified) {
    if (m_current) platform::fatal("zip: an entry is already open");
    if (m_finished) platform::fatal("zip: the archive is finished");
    std::string key = ZipNames::check(name, m_names);
    if (m_entries.size() >= maxEntries) throw ExportError(ExportError::Case::tooManyEntries);
    m_names.insert(std::move(key));

    const auto [dosTime, dosDate] = ZipNames::dosTimeAndDate(modified, m_timeZone);
    std::vector<std::uint8_t> header;
    header.reserve(30 + name.size());
    detail::putLocalHeader(header, {.method = 8, .dosTime = dosTime, .dosDate = dosDate}, name);
    // Must be read before rawWrite() moves m_offset past the header. The cast is lossless because
    // rawWrite() throws once m_offset reaches sizeLimit.
    const auto headerOffset = static_cast<std::uint32_t>(m_offset);
    rawWrite(header);

    m_current =
        Entry{.name = std::string(name), .dosTime = dosTime, .dosDate = dosDate, .offset = headerOffset};
    m_crc = 0;
    m_inputSize = 0;
    m_outputSize = 0;
    auto stream = std::make_unique<Stream>();
    // Negative window bits select raw DEFLATE without zlib's header and trailer, as ZIP method 8
    // expects.
    if (deflateInit2(&stream->state, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw ExportError(ExportError::Case::fileNotWritten, std::string(name));
    }
    // Stored only after a successful init, so the destructor never hands deflateEnd a stream that
    // zlib did not set up.
    m_stream = std::move(stream);
}

void ZipFileWriter::write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ZipFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (!m_current || bytes.empty()) return;
    m_crc = ExportCRC32::update(bytes, m_crc);
    m_inputSize += bytes.size();
    // Checked before compressing, so the 32-bit cast of the size in finishEntry() loses nothing.
    if (m_inputSize >= sizeLimit) throw ExportError(ExportError::Case::archiveTooLarge);
    compress(bytes, /*finishing=*/false);
}

void ZipFileWriter::compress(std::span<const std::uint8_t> bytes, bool finishing) {
    if (!m_stream) return;
    static constexpr std::uint8_t emptyInput[1] = {0};
    z_stream& state = m_stream->state;
    // zlib never writes through next_in.
    state.next_in = const_cast<Bytef*>(bytes.empty() ? emptyInput : bytes.data());
    state.avail_in = 0;
    std::size_t remaining = bytes.size();
    while (true) {
        if (state.avail_in == 0 && remaining > 0) {
            // Inputs beyond one zlib call's 32-bit length arrive in slices.
            const std::size_t slice = std::min<std::size_t>(remaining, 1u << 30);
            state.avail_in = static_cast<uInt>(slice);
            remaining -= slice;
        }
        state.next_out = m_outBuffer.data();
        state.avail_out = static_cast<uInt>(m_outBuffer.size());
        const uInt inputBefore = state.avail_in;
        const int status = deflate(&state, finishing ? Z_FINISH : Z_NO_FLUSH);
        const std::size_t produced = m_outBuffer.size() - state.avail_out;
        if (produced > 0) {
            rawWrite(std::span(m_outBuffer.data(), produced));
            m_outputSize += produced;
        }
        switch (detail::deflateOutcome(status, finishing, produced > 0 || state.avail_in != inputBefore)) {
            case detail::DeflateOutcome::streamEnded: return;
            case detail::DeflateOutcome::failed:
                throw ExportError(ExportError::Case::fileNotWritten, "deflate");
            // zlib had no input left and no output pending, which happens when the previous call
            // filled the buffer exactly. That ends this call unless another slice is waiting.
            case detail::DeflateOutcome::stalled:
                if (remaining == 0) return;
                continue;
            case detail::DeflateOutcome::continuing: break;
        }
        // When finishing, only streamEnded leaves the loop normally; otherwise all input must be
        // consumed first.
        if (finishing || state.avail_in > 0 || remaining > 0) continue;
        // A full buffer may mean zlib holds more output, so 65,536 bytes produced asks for another
        // round while 100 bytes end the call.
        if (produced < m_outBuffer.size()) return;
    }
}

void ZipFileWriter::finishEntry() {
    if (!m_current) return;
    compress({}, /*finishing=*/true);
    deflateEnd(&m_stream->state);
    // Clearing the pointer keeps the destructor from ending the same stream twice.
    m_stream.reset();

    m_current->crc = m_crc;
    m_current->compressedSize = static_cast<std::uint32_t>(m_outputSize);
    m_current->size = static_cast<std::uint32_t>(m_inputSize);
    std::vector<std::uint8_t> patch;
    detail::put32(patch, m_current->crc);
    detail::put32(patch, m_current->compressedSize);
    detail::put32(patch, m_current->size);
    // The CRC and both sizes sit side by side from byte 14 of the local header, so a header at
    // offset 100 gets bytes 114 to 125 rewritten. The positioned write leaves the file position at
    // the end, where the next rawWrite() continues.
    detail::writeAllAt(m_handle.get(), patch, std::uint64_t{m_current->offset} + 14, m_path);
    m_entries.push_back(std::move(*m_current));
    m_current.reset();
}

void ZipFileWriter::finish() {
    if (m_finished) return;
    finishEntry();
    // Read after finishEntry(), which can still append the last compressed bytes.
    const auto directoryOffset = static_cast<std::uint32_t>(m_offset);
    std::vector<std::uint8_t> directory;
    for (const Entry& entry : m_entries) {
        detail::putCentralRecord(directory,
                                 {.method = 8,
                                  .dosTime = entry.dosTime,
                                  .dosDate = entry.dosDate,
                                  .crc = entry.crc,
                                  .compressedSize = entry.compressedSize,
                                  .size = entry.size},
                                 entry.name,
                                 entry.offset);
    }
    const auto directorySize = static_cast<std::uint32_t>(directory.size());
    rawWrite(directory);

    std::vector<std::uint8_t> end;
    detail::putEndRecord(end, static_cast<std::uint32_t>(m_entries.size()), directorySize, directoryOffset);
    rawWrite(end);

    if (::fsync(m_handle.get()) != 0) detail::throwFileError("fsync", m_path);
    // Ownership is given up before closing, so the handle does not close the same descriptor
    // again, even when close() reports an error.
    const int descriptor = m_handle.release();
    if (::close(descriptor) != 0) detail::throwFileError("close", m_path);
    m_finished = true;
}
}  // namespace workbook
