#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/FileDescriptor.h"
#include "workbook/TimeZone.h"
#include "workbook/detail/FileOperations.h"

namespace workbook {
/// Writes a ZIP archive (PKWARE APPNOTE, no ZIP64) straight to a seekable file, deflating
/// each entry while its bytes arrive; sizes and CRC-32 are patched into the local header.
class ZipFileWriter {
public:
    /// One central-directory record.
    struct Entry {
        std::string name;  // UTF-8 bytes
        std::uint32_t crc = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t size = 0;
        std::uint16_t dosTime = 0;
        std::uint16_t dosDate = 0;
        std::uint32_t offset = 0;  // of the local header
    };

    static constexpr std::size_t maxEntries = 65'535;
    static constexpr std::uint64_t sizeLimit = 0xFFFF'FFFF;

    /// Creates (or empties) the file, with `permissions` before the umask; throws
    /// `fileNotWritten` with the path when it cannot.
    ZipFileWriter(const std::filesystem::path& path, TimeZone timeZone, mode_t permissions = 0666);
    /// Closes the file if `finish()` was never reached; the partial file stays.
    ~ZipFileWriter();
    ZipFileWriter(const ZipFileWriter&) = delete;
    ZipFileWriter& operator=(const ZipFileWriter&) = delete;

    /// Checks the name and writes the entry's local header; `modified` is seconds since
    /// 2001-01-01 00:00 UTC. Throws `invalidEntryName` or `tooManyEntries`.
    void beginEntry(std::string_view name, double modified);
    /// Adds bytes to the open entry; nothing without one.
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);
    /// Ends the open entry's stream and patches its local header; nothing without one.
    void finishEntry();
    /// Writes the central directory, syncs and closes the file; later calls do nothing.
    void finish();

    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return m_entries; }

private:
    struct Stream;
    void rawWrite(std::span<const std::uint8_t> bytes);
    void compress(std::span<const std::uint8_t> bytes, bool finishing);

    std::filesystem::path m_path;
    platform::FileDescriptor m_handle;
    TimeZone m_timeZone;
    std::vector<Entry> m_entries;
    std::set<std::string> m_names;  // NFC forms
    std::uint64_t m_offset = 0;
    std::optional<Entry> m_current;
    std::unique_ptr<Stream> m_stream;
    std::uint32_t m_crc = 0;
    std::uint64_t m_inputSize = 0;
    std::uint64_t m_outputSize = 0;
    std::vector<std::uint8_t> m_outBuffer;
    bool m_finished = false;
};

namespace ZipNames {
/// Throws `invalidEntryName` unless `name` is a safe relative entry name not in `taken`
/// (compared under canonical equivalence); returns the name's comparison key.
std::string check(std::string_view name, const std::set<std::string>& taken);
/// MS-DOS time and date of `moment` in `zone`, years clamped to 1980 … 2107.
std::pair<std::uint16_t, std::uint16_t> dosTimeAndDate(double moment, const TimeZone& zone);
}  // namespace ZipNames
}  // namespace workbook
