#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace workbook::detail {
/// The fields a local header and a central-directory record share.
struct ZipRecordFields {
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
};

/// Little-endian appends, as every ZIP field is stored.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value);
void put32(std::vector<std::uint8_t>& out, std::uint32_t value);

/// Appends a local file header (UTF-8 name flag set) followed by `name`.
void putLocalHeader(std::vector<std::uint8_t>& out, const ZipRecordFields& fields, std::string_view name);
/// Appends a central-directory record for a regular file (mode 0644) at `offset`.
void putCentralRecord(std::vector<std::uint8_t>& out, const ZipRecordFields& fields, std::string_view name,
                      std::uint32_t offset);
/// Appends the end-of-central-directory record.
void putEndRecord(std::vector<std::uint8_t>& out, std::uint32_t entryCount, std::uint32_t directorySize,
                  std::uint32_t directoryOffset);
}  // namespace workbook::detail
