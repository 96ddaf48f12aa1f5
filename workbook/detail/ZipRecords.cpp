/*
 * Serialises ZIP headers by appending to the caller's vector, field by field in the order the
 * format fixes, so no put call can be moved or dropped.
 */
#include "workbook/detail/ZipRecords.h"

namespace workbook::detail {
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // The casts keep only the low 16 bits, low byte first: 0x0314 becomes 14 03.
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

namespace {
/// From the method to the name length; the same in both headers.
void putCommon(std::vector<std::uint8_t>& out, const ZipRecordFields& fields, std::string_view name) {
    put16(out, 20);
    put16(out, 0x0800);
    put16(out, fields.method);
    put16(out, fields.dosTime);
    put16(out, fields.dosDate);
    put32(out, fields.crc);
    put32(out, fields.compressedSize);
    put32(out, fields.size);
    // Length in bytes, not characters; it must fit 16 bits.
    put16(out, static_cast<std::uint32_t>(name.size()));
}
}  // namespace

void putLocalHeader(std::vector<std::uint8_t>& out, const ZipRecordFields& fields, std::string_view name) {
    put32(out, 0x04034B50);
    putCommon(out, fields, name);
    // No extra field, so the name ends the header.
    put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
}

void putCentralRecord(std::vector<std::uint8_t>& out, const ZipRecordFields& fields, std::string_view name,
                      std::uint32_t offset) {
    put32(out, 0x02014B50);
    // High byte 3 means Unix, which tells readers to look for a file mode in the external
    // attributes.
    put16(out, 0x0314);
    putCommon(out, fields, name);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    // The mode sits in the upper half: 0x81A4 is octal 100644.
    put32(out, 0x81A40000);
    put32(out, offset);
    out.insert(out.end(), name.begin(), name.end());
}

void putEndRecord(std::vector<std::uint8_t>& out, std::uint32_t entryCount, std::uint32_t directorySize,
                  std::uint32_t directoryOffset) {
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk, then in total; equal because the archive is a single disk.
    put16(out, entryCount);
    put16(out, entryCount);
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, 0);
}
}  // namespace workbook::detail
