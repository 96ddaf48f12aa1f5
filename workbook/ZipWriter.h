#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/TimeZone.h"

namespace workbook {
/// Builds a whole ZIP archive in memory; each entry is deflated in one call, or stored when
/// deflating does not make it smaller.
class ZipWriter {
public:
    enum class Method : std::uint16_t { stored = 0, deflate = 8 };
    /// `stored` for 0, `deflate` for 8, no value otherwise.
    [[nodiscard]] static std::optional<Method> methodFromRaw(std::uint16_t raw);

    struct Entry {
        std::string name;
        Method method = Method::stored;
        std::uint32_t crc = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t size = 0;
        std::uint16_t dosTime = 0;
        std::uint16_t dosDate = 0;
        std::uint32_t offset = 0;
    };

    explicit ZipWriter(TimeZone timeZone) : m_timeZone(std::move(timeZone)) {}
    /// Throws `invalidEntryName`, `tooManyEntries` or `archiveTooLarge`.
    void add(std::string_view name, std::span<const std::uint8_t> bytes, Method method, double modified);
    /// Appends the central directory and returns the archive.
    [[nodiscard]] std::vector<std::uint8_t> finish();
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return m_entries; }

private:
    std::vector<std::uint8_t> m_output;
    std::vector<Entry> m_entries;
    std::set<std::string> m_names;
    TimeZone m_timeZone;
};
}  // namespace workbook
