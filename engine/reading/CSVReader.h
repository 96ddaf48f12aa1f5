#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Reads delimited text (CSV, TSV, TXT as banks export them) into rows of cells: detects
/// the encoding and the delimiter, parses quoted fields (RFC 4180 style) and, for plain
/// text without a delimiter, splits columns at runs of spaces.
namespace mirovan::CSVReader {
enum class Encoding { utf8, utf16LittleEndian, utf16BigEndian, windowsCP1252, isoLatin1 };

struct Result {
    /// In file order; every row has at least one non-empty cell.
    std::vector<std::vector<std::string>> rows;
    /// Tab, ";", "|" or "," as detected, "," when none was, a space for plain-text columns.
    char32_t delimiter = U',';
    Encoding encoding = Encoding::utf8;
};

/// The most cells `read` holds, counted as rows with text times the widest row: every real
/// statement has far fewer (a year of daily lines is about 10,000 rows).
inline constexpr std::size_t maxCells = 1'000'000;

/// The most cells `read` holds of a file of `fileBytes` bytes, decoded to `textBytes` bytes,
/// whose rows hold `cellsPerRow` cells: as many as a conversion can hold within ten times the
/// file plus 64 MB, at most `maxCells`.
[[nodiscard]] std::size_t cellLimit(std::size_t fileBytes, std::size_t textBytes, double cellsPerRow);

/// Tried in this order; on equal scores the earlier one wins.
inline constexpr std::array<char32_t, 4> delimiterCandidates{U'\t', U';', U'|', U','};

/// Throws `MirovanError`: `emptyDocument` for no bytes, `unreadableFile` when no
/// encoding decodes them or they are not text, `tooLarge` past `cellLimit`, noticed while
/// parsing. `plainText` is true for .txt files and files without an extension.
[[nodiscard]] Result read(std::span<const std::uint8_t> data, bool plainText);
/// The text as UTF-8 and the encoding it was decoded from; throws as `read` does.
[[nodiscard]] std::pair<std::string, Encoding> decodeText(std::span<const std::uint8_t> data);
/// The candidate that splits the start of the text into the most regular rows, if any.
[[nodiscard]] std::optional<char32_t> detectDelimiter(std::string_view text);
/// Every row, empty ones included, with its cells trimmed; `delimiter` is one scalar.
[[nodiscard]] std::vector<std::vector<std::string>> parse(std::string_view text, char32_t delimiter);
/// The non-empty lines, split at LF, CRLF and CR.
[[nodiscard]] std::vector<std::string_view> splitLines(std::string_view text);
}  // namespace mirovan::CSVReader
