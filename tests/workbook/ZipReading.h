/*
 * Parses a ZIP archive from its end backwards: the ZipArchive constructor checks the end record,
 * finds the central directory through it and turns each directory entry into a ZipRecord. The
 * other methods take such a record and follow its offset into the same byte buffer, to the local
 * header or to the entry's data. The accepted layout is deliberately narrow, with no archive
 * comment, no extra fields and no gap before the end record, and a deviation found by these checks
 * is thrown as an exception. A test can therefore compare the central and local copies of a field,
 * then the content.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "workbook/detail/ZipRecords.h"

namespace workbook::testing {
/// A minimal ZIP reader for checking what the writers produce, field by field. It shares only the
/// writer's field names: every offset and signature below is read by its own constants.
struct ZipRecord : workbook::detail::ZipRecordFields {
    // Stays 0 in a record from local(), as does externalAttributes: only the central directory
    // holds these two.
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint32_t externalAttributes = 0;
    // Position of the entry's local header, counted from the first byte of the archive.
    std::uint32_t offset = 0;
    std::string name;
};

struct ZipArchive {
    // The whole archive; offsets in the records index into it, so it has to stay unchanged while
    // they are in use.
    std::vector<std::uint8_t> bytes;
    std::vector<ZipRecord> central;
    std::uint32_t directoryOffset = 0;
    std::uint32_t directorySize = 0;

    // Reads little-endian and returns 32 bits, so that read32 can shift the upper half by 16
    // without overflowing a signed int. The bytes 50 4B give 0x4B50.
    static std::uint32_t read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
        if (at + 2 > bytes.size()) throw std::out_of_range("zip: short read");
        return bytes[at] | (bytes[at + 1] << 8);
    }
    static std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
        return read16(bytes, at) | (read16(bytes, at + 2) << 16);
    }

    // Throws unless the archive is well formed in the narrow sense checked here, so a constructed
    // object has its directory fully read into `central`, in directory order.
    explicit ZipArchive(std::vector<std::uint8_t> data) : bytes(std::move(data)) {
        if (bytes.size() < 22) throw std::runtime_error("zip: too short");
        // The end record is 22 bytes when it carries no comment. Looking only at that place means
        // an archive with a comment or trailing bytes is rejected.
        const std::size_t end = bytes.size() - 22;
        if (read32(bytes, end) != 0x06054B50) throw std::runtime_error("zip: no end record at the end");
        const std::uint32_t count = read16(bytes, end + 10);
        // The record holds the entry count for this disk and for the whole archive; they agree in
        // a single-part archive.
        if (read16(bytes, end + 8) != count) throw std::runtime_error("zip: entry counts differ");
        directorySize = read32(bytes, end + 12);
        directoryOffset = read32(bytes, end + 16);
        if (directoryOffset + directorySize != end)
            throw std::runtime_error("zip: directory does not end at the record");
        std::size_t at = directoryOffset;
        for (std::uint32_t index = 0; index < count; ++index) {
            if (read32(bytes, at) != 0x02014B50) throw std::runtime_error("zip: bad central signature");
            ZipRecord record;
            record.versionMadeBy = static_cast<std::uint16_t>(read16(bytes, at + 4));
            record.versionNeeded = static_cast<std::uint16_t>(read16(bytes, at + 6));
            record.flags = static_cast<std::uint16_t>(read16(bytes, at + 8));
            record.method = static_cast<std::uint16_t>(read16(bytes, at + 10));
            record.dosTime = static_cast<std::uint16_t>(read16(bytes, at + 12));
            record.dosDate = static_cast<std::uint16_t>(read16(bytes, at + 14));
            record.crc = read32(bytes, at + 16);
            record.compressedSize = read32(bytes, at + 20);
            record.size = read32(bytes, at + 24);
            const std::uint32_t nameLength = read16(bytes, at + 28);
            // Extra field and entry comment must both be empty. The step to the next entry relies
            // on it, adding only the 46 fixed bytes and the name: a 5-byte name moves `at` by 51.
            if (read16(bytes, at + 30) != 0 || read16(bytes, at + 32) != 0)
                throw std::runtime_error("zip: extras");
            record.externalAttributes = read32(bytes, at + 38);
            record.offset = read32(bytes, at + 42);
            record.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 46),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + 46 + nameLength));
            central.push_back(record);
            at += 46 + nameLength;
        }
    }

    static ZipArchive fromFile(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        // The empty braces are the end-of-stream iterator. A file that cannot be opened yields no
        // bytes, and the constructor then throws "too short".
        return ZipArchive(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}));
    }

    /// The local header of `record`, read as the central record's fields.
    [[nodiscard]] ZipRecord local(const ZipRecord& record) const {
        const std::size_t at = record.offset;
        if (read32(bytes, at) != 0x04034B50) throw std::runtime_error("zip: bad local signature");
        ZipRecord header;
        header.versionNeeded = static_cast<std::uint16_t>(read16(bytes, at + 4));
        header.flags = static_cast<std::uint16_t>(read16(bytes, at + 6));
        header.method = static_cast<std::uint16_t>(read16(bytes, at + 8));
        header.dosTime = static_cast<std::uint16_t>(read16(bytes, at + 10));
        header.dosDate = static_cast<std::uint16_t>(read16(bytes, at + 12));
        header.crc = read32(bytes, at + 14);
        header.compressedSize = read32(bytes, at + 18);
        header.size = read32(bytes, at + 22);
        const std::uint32_t nameLength = read16(bytes, at + 26);
        if (read16(bytes, at + 28) != 0) throw std::runtime_error("zip: local extras");
        header.name.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 30),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 30 + nameLength));
        // A local header does not store its own position; copying it lets the result be passed to
        // compressed() and content() like a central record.
        header.offset = record.offset;
        return header;
    }

    [[nodiscard]] std::vector<std::uint8_t> compressed(const ZipRecord& record) const {
        // The data follows the 30 fixed header bytes and the name directly, which holds because
        // local extras are not allowed; local() is the method that checks this. A 5-byte name at
        // offset 0 puts the data at 35.
        const std::size_t start = record.offset + 30 + record.name.size();
        return {bytes.begin() + static_cast<std::ptrdiff_t>(start),
                bytes.begin() + static_cast<std::ptrdiff_t>(start + record.compressedSize)};
    }

    /// The entry's content, inflated (raw DEFLATE) or stored.
    [[nodiscard]] std::string content(const ZipRecord& record) const {
        const std::vector<std::uint8_t> data = compressed(record);
        if (record.method == 0) return {data.begin(), data.end()};
        z_stream stream{};
        // Negative window bits select raw DEFLATE, without the zlib header and checksum that ZIP
        // entries do not have.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
        std::string out(record.size, '\0');
        stream.next_in = const_cast<Bytef*>(data.data());
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&stream, Z_FINISH);
        // All input used and all output filled: an entry whose stated size is too large or too
        // small fails here, as does one with bytes left after the stream.
        const bool whole = status == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
        // Released before the throw below, so that a failed entry does not leak zlib's state.
        inflateEnd(&stream);
        if (!whole) throw std::runtime_error("zip: entry does not inflate to its size");
        return out;
    }

    // The first entry in directory order wins when a name occurs twice.
    [[nodiscard]] std::string content(std::string_view name) const {
        for (const ZipRecord& record : central) {
            if (record.name == name) return content(record);
        }
        throw std::runtime_error("zip: no entry " + std::string(name));
    }
};
}  // namespace workbook::testing
