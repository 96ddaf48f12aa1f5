/*
 * Assembles a ZIP archive in one growing byte vector. add() validates the name, compresses the
 * bytes if asked and if that helps, then appends a local header and the payload to m_output and
 * remembers the entry. finish() turns the remembered entries into the central directory behind
 * them. Positions in m_output serve as the archive's offsets, so each one is taken before the
 * record it describes is appended.
 */
#include "workbook/ZipWriter.h"

#include <zlib.h>

#include "workbook/ExportCRC32.h"
#include "workbook/ExportError.h"
#include "workbook/ZipFileWriter.h"
#include "workbook/detail/ZipRecords.h"

namespace workbook {
namespace {
constexpr std::uint64_t sizeLimit = 0xFFFF'FFFF;

/// Raw DEFLATE in one call; no value when there is nothing to compress or zlib fails.
std::optional<std::vector<std::uint8_t>> deflateAll(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    // Leaves room for data that does not compress, so that one call can finish: 16,000 input bytes
    // get 16,000 + 1,000 + 1,024 = 18,024.
    std::vector<std::uint8_t> out(bytes.size() + bytes.size() / 16 + 1024);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    // The cast is lossless because add() refuses inputs of sizeLimit bytes or more before calling
    // this.
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const std::size_t produced = out.size() - stream.avail_out;
    deflateEnd(&stream);
    // Anything but Z_STREAM_END means an incomplete stream; without a value, add() stores the
    // bytes uncompressed.
    if (status != Z_STREAM_END || produced == 0) return std::nullopt;
    out.resize(produced);
    return out;
}

// Feeds both the local header and the central record, so the two agree.
detail::ZipRecordFields recordFields(const ZipWriter::Entry& entry) {
    return {.method = static_cast<std::uint16_t>(entry.method),
            .dosTime = entry.dosTime,
            .dosDate = entry.dosDate,
            .crc = entry.crc,
            .compressedSize = entry.compressedSize,
            .size = entry.size};
}
}  // namespace

std::optional<ZipWriter::Method> ZipWriter::methodFromRaw(std::uint16_t raw) {
    switch (raw) {
        case 0: return Method::stored;
        case 8: return Method::deflate;
        default: return std::nullopt;
    }
}

void ZipWriter::add(std::string_view name, std::span<const std::uint8_t> bytes, Method method,
                    double modified) {
    std::string key = ZipNames::check(name, m_names);
    if (m_entries.size() >= ZipFileWriter::maxEntries) throw ExportError(ExportError::Case::tooManyEntries);
    if (bytes.size() >= sizeLimit) throw ExportError(ExportError::Case::archiveTooLarge);
    m_names.insert(std::move(key));

    std::optional<std::vector<std::uint8_t>> compressed;
    if (method == Method::deflate) {
        compressed = deflateAll(bytes);
        // A tie also goes to storing: 100 bytes that deflate to 100 are kept as they are.
        if (compressed && compressed->size() >= bytes.size()) compressed.reset();
    }
    const std::span<const std::uint8_t> payload =
        compressed ? std::span<const std::uint8_t>(*compressed) : bytes;
    // Checked before m_output is touched, with 1,024 bytes of margin. The offset cast below
    // therefore fits, and finish() checks the total again.
    if (m_output.size() + payload.size() + 1024 >= sizeLimit)
        throw ExportError(ExportError::Case::archiveTooLarge);

    const auto [dosTime, dosDate] = ZipNames::dosTimeAndDate(modified, m_timeZone);
    // Records the method really used, which can be stored although deflate was requested. The CRC
    // covers the uncompressed bytes in either case.
    Entry entry{.name = std::string(name),
                .method = compressed ? Method::deflate : Method::stored,
                .crc = ExportCRC32::update(bytes, 0),
                .compressedSize = static_cast<std::uint32_t>(payload.size()),
                .size = static_cast<std::uint32_t>(bytes.size()),
                .dosTime = dosTime,
                .dosDate = dosDate,
                .offset = static_cast<std::uint32_t>(m_output.size())};
    detail::putLocalHeader(m_output, recordFields(entry), name);
    m_output.insert(m_output.end(), payload.begin(), payload.end());
    m_entries.push_back(std::move(entry));
}

// Call it once, after the last add(), because the directory is appended to m_output itself.
std::vector<std::uint8_t> ZipWriter::finish() {
    const auto directoryOffset = static_cast<std::uint32_t>(m_output.size());
    for (const Entry& entry : m_entries) {
        detail::putCentralRecord(m_output, recordFields(entry), entry.name, entry.offset);
    }
    const auto directorySize = static_cast<std::uint32_t>(m_output.size() - directoryOffset);
    // The end record without a comment takes 22 bytes, counted here before it is appended.
    if (m_output.size() + 22 >= sizeLimit) throw ExportError(ExportError::Case::archiveTooLarge);
    detail::putEndRecord(
        m_output, static_cast<std::uint32_t>(m_entries.size()), directorySize, directoryOffset);
    return m_output;
}
}  // namespace workbook
