#include "engine/reading/CSVReader.h"

#include <algorithm>
#include <limits>
#include <map>

#include "engine/records/MirovanError.h"
#include "platform/Unicode.h"
#include "platform/Windows1252.h"

namespace mirovan::CSVReader {
namespace {
using Rows = std::vector<std::vector<std::string>>;

constexpr std::size_t encodingSampleBytes = 400;
constexpr std::size_t delimiterSampleCharacters = 40'000;
constexpr std::size_t delimiterSampleRows = 60;
// Bytes of decoded text inspected for signs of a binary file.
constexpr std::size_t textCheckBytes = 64 * 1024;
constexpr std::string_view unknownEncoding = "unknown text encoding";

// ---- Decoding -------------------------------------------------------------------------

std::optional<std::string> decodeUTF8(std::span<const std::uint8_t> bytes) {
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!platform::Unicode::isValidUTF8(text)) return std::nullopt;
    return text;
}

enum class ByteOrder { littleEndian, bigEndian };

// Strict: an odd byte count or an unpaired surrogate fails.
std::optional<std::string> decodeUTF16(std::span<const std::uint8_t> bytes, ByteOrder order) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto unitAt = [&](std::size_t index) -> char32_t {
        const std::uint8_t first = bytes[index];
        const std::uint8_t second = bytes[index + 1];
        return order == ByteOrder::littleEndian ? (second << 8 | first) : (first << 8 | second);
    };
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        const char32_t unit = unitAt(index);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (index + 2 >= bytes.size()) return std::nullopt;
            const char32_t low = unitAt(index + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            platform::Unicode::encode(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), text);
            index += 2;
        } else {
            platform::Unicode::encode(unit, text);
        }
    }
    return text;
}

// The five bytes Windows-1252 leaves undefined make the decoding fail, so that Latin-1 is tried next.
std::optional<std::string> decodeWindows1252(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        const auto decoded = platform::Windows1252::decode(byte);
        if (!decoded) return std::nullopt;
        platform::Unicode::encode(*decoded, text);
    }
    return text;
}

std::string decodeLatin1(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) platform::Unicode::encode(byte, text);
    return text;
}

std::optional<std::string> decodeAs(std::span<const std::uint8_t> bytes, Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8: return decodeUTF8(bytes);
        case Encoding::utf16LittleEndian: return decodeUTF16(bytes, ByteOrder::littleEndian);
        case Encoding::utf16BigEndian: return decodeUTF16(bytes, ByteOrder::bigEndian);
        case Encoding::windowsCP1252: return decodeWindows1252(bytes);
        case Encoding::isoLatin1: return decodeLatin1(bytes);
    }
    return std::nullopt;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

std::optional<std::pair<std::string, Encoding>> decodeByByteOrderMark(std::span<const std::uint8_t> data) {
    struct Mark {
        std::initializer_list<std::uint8_t> bytes;
        Encoding encoding;
    };
    const Mark marks[] = {
        {{0xEF, 0xBB, 0xBF}, Encoding::utf8},
        {{0xFF, 0xFE}, Encoding::utf16LittleEndian},
        {{0xFE, 0xFF}, Encoding::utf16BigEndian},
    };
    for (const Mark& mark : marks) {
        if (!startsWith(data, mark.bytes)) continue;
        if (auto text = decodeAs(data.subspan(mark.bytes.size()), mark.encoding)) {
            return std::pair{std::move(*text), mark.encoding};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Text without a byte-order mark whose zero bytes fall on every second position is UTF-16
// of mostly ASCII characters; the side the zeros are on gives the byte order.
std::optional<std::pair<std::string, Encoding>> decodeByZeroPattern(std::span<const std::uint8_t> data) {
    const auto sample = data.first(std::min(data.size(), encodingSampleBytes));
    if (sample.size() < 4) return std::nullopt;
    std::size_t zerosAtOdd = 0;
    std::size_t zerosAtEven = 0;
    for (std::size_t index = 0; index < sample.size(); ++index) {
        if (sample[index] != 0) continue;
        (index % 2 == 1 ? zerosAtOdd : zerosAtEven) += 1;
    }
    if (sample.size() < 3 * zerosAtOdd) {
        if (auto text = decodeUTF16(data, ByteOrder::littleEndian)) {
            return std::pair{std::move(*text), Encoding::utf16LittleEndian};
        }
    }
    if (sample.size() < 3 * zerosAtEven) {
        if (auto text = decodeUTF16(data, ByteOrder::bigEndian)) {
            return std::pair{std::move(*text), Encoding::utf16BigEndian};
        }
    }
    return std::nullopt;
}

bool isControlCharacter(unsigned char byte) {
    switch (byte) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r': return false;
        default: return byte < 0x20 || byte == 0x7F;
    }
}

// Latin-1 decodes any bytes at all, so without this check an image or archive named .csv
// would "convert" into rows of garbage. Text never holds NUL characters and only a few
// other control characters.
bool isPlainlyNotText(std::string_view text) {
    const std::string_view sample = text.substr(0, std::min(text.size(), textCheckBytes));
    std::size_t characters = 0;
    std::size_t controls = 0;
    for (const char byte : sample) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit == 0) return true;
        if ((unit & 0xC0) != 0x80) ++characters;
        if (isControlCharacter(unit)) ++controls;
    }
    return controls * 10 > characters;
}

// ---- Parsing --------------------------------------------------------------------------

// What a conversion holds of a delimited file, measured in a Release build on files of one to
// forty cells a row, short, long, accented and quoted cells, with and without transactions,
// with a warning on most rows: a cell is held by the document and the table; a row becomes a
// table row, a draft and a transaction; the text's bytes are copied into cells, row texts and
// descriptions. Every measured conversion stayed at least 6% below this sum.
constexpr double costOfAConversion = 8.0 * 1024 * 1024;
constexpr double costPerCell = 64;
constexpr double costPerRow = 460;
constexpr double costPerTextByte = 5.5;
// The budget of a conversion: ten times the file plus 64 MB.
constexpr double budgetPerFileByte = 10;
constexpr double budgetOfAConversion = 64.0 * 1024 * 1024;

std::string groupedCount(std::size_t count) {
    std::string digits = std::to_string(count);
    for (auto index = static_cast<std::ptrdiff_t>(digits.size()) - 3; index > 0; index -= 3) {
        digits.insert(static_cast<std::size_t>(index), ",");
    }
    return digits;
}

/// Refuses a table whose padded size, rows with text times the widest row, passes the file's
/// `cellLimit`: every row is later widened to the widest, so that product is what is held.
class CellBudget {
public:
    CellBudget(std::size_t fileBytes, std::size_t textBytes)
        : m_fileBytes(fileBytes), m_textBytes(textBytes) {}

    /// Throws `tooLarge` when `rows` rows of `width` cells would pass the limit.
    void check(std::size_t rows, std::size_t width) const {
        if (width == 0) return;
        const std::size_t limit = cellLimit(m_fileBytes, m_textBytes, static_cast<double>(width));
        if (rows > limit / width) {
            throw MirovanError(MirovanError::Case::tooLarge, "more than " + groupedCount(limit) + " cells");
        }
    }

private:
    std::size_t m_fileBytes;
    std::size_t m_textBytes;
};

// The quote-aware state machine, run over bytes: UTF-8 is self-synchronising, so matching
// the quote, the line breaks and the delimiter's encoding byte by byte matches scalars.
// Stops after `maxRows` finished rows. With a budget, rows without text are dropped and
// empty cells are only counted until a cell with text follows them or the row ends with text
// in it, so rows of nothing but delimiters cost no memory.
class Parser {
public:
    Parser(std::string_view text, char32_t delimiter, const CellBudget* budget = nullptr)
        : m_text(text), m_budget(budget) {
        platform::Unicode::encode(delimiter, m_delimiter);
    }

    Rows run(std::size_t maxRows) {
        std::size_t index = 0;
        while (index < m_text.size() && m_rows.size() < maxRows) {
            index = m_insideQuotes ? stepInside(index) : stepOutside(index);
        }
        if (m_rows.size() < maxRows &&
            !(m_field.empty() && m_row.empty() && m_pendingEmpty == 0 && !m_quoted)) {
            endRow();
        }
        return std::move(m_rows);
    }

private:
    std::size_t stepOutside(std::size_t index) {
        const char byte = m_text[index];
        if (byte == '"' && !m_fieldHasContent) {
            m_field.clear();
            m_quoted = true;
            m_insideQuotes = true;
            return index + 1;
        }
        if (m_text.compare(index, m_delimiter.size(), m_delimiter) == 0) {
            endField();
            return index + m_delimiter.size();
        }
        if (byte == '\n') {
            endRow();
            return index + 1;
        }
        if (byte == '\r') {
            endRow();
            return index + 1 < m_text.size() && m_text[index + 1] == '\n' ? index + 2 : index + 1;
        }
        // A run of ordinary bytes up to the next character that may matter.
        std::size_t end = index + 1;
        while (end < m_text.size() && !isSpecialOutside(m_text[end])) ++end;
        append(m_text.substr(index, end - index));
        return end;
    }

    std::size_t stepInside(std::size_t index) {
        if (m_text[index] == '"') {
            if (index + 1 < m_text.size() && m_text[index + 1] == '"') {
                append("\"");
                return index + 2;
            }
            m_insideQuotes = false;
            return index + 1;
        }
        std::size_t end = m_text.find('"', index);
        if (end == std::string_view::npos) end = m_text.size();
        append(m_text.substr(index, end - index));
        return end;
    }

    bool isSpecialOutside(char byte) const {
        return byte == '"' || byte == '\n' || byte == '\r' || byte == m_delimiter.front();
    }

    void append(std::string_view piece) {
        m_field += piece;
        if (!m_fieldHasContent) m_fieldHasContent = !platform::Unicode::trimSpaceOrTab(piece).empty();
    }

    void endField() {
        // The field's buffer is kept for the next field; the cell takes exactly its own room.
        const std::string_view trimmed = platform::Unicode::trimWhiteSpace(m_field);
        if (trimmed.empty()) {
            ++m_pendingEmpty;
        } else {
            addPendingEmptyCells();
            addCell(std::string(trimmed));
        }
        m_field.clear();
        m_fieldHasContent = false;
        m_quoted = false;
    }

    void endRow() {
        endField();
        if (m_row.empty() && m_budget != nullptr) {
            m_pendingEmpty = 0;
            return;
        }
        addPendingEmptyCells();
        const std::size_t width = m_row.size();
        m_width = std::max(m_width, width);
        m_rows.push_back(std::move(m_row));
        m_row.clear();
        m_row.reserve(width);  // rows of a file mostly share one width
    }

    void addPendingEmptyCells() {
        for (; m_pendingEmpty > 0; --m_pendingEmpty) addCell({});
    }

    void addCell(std::string cell) {
        if (m_budget != nullptr) m_budget->check(m_rows.size() + 1, std::max(m_width, m_row.size() + 1));
        m_row.push_back(std::move(cell));
    }

    std::string_view m_text;
    const CellBudget* m_budget;
    std::string m_delimiter;
    std::string m_field;
    bool m_fieldHasContent = false;
    std::vector<std::string> m_row;
    std::size_t m_pendingEmpty = 0;
    std::size_t m_width = 0;
    Rows m_rows;
    bool m_quoted = false;
    bool m_insideQuotes = false;
};

bool hasNonEmptyCell(const std::vector<std::string>& row) {
    return std::any_of(row.begin(), row.end(), [](const std::string& cell) { return !cell.empty(); });
}

/// Calls `visit` with each non-empty line, split at LF, CRLF and CR, without holding them all.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) visit(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

/// How regular a candidate delimiter makes the rows.
struct Shape {
    std::size_t width = 0;  // the modal width: the largest rows × width, the larger width on a tie
    std::size_t rowsOfWidth = 0;
    std::size_t tableRows = 0;  // the rows from the table's start on, its preamble left out
};

// A table starts at the first row of the modal width when at least this many rows of that width
// follow each other from there; the lines above it (account, period, owner) are its preamble.
constexpr std::size_t tableStartRun = 3;

/// No value when no row has two cells or more.
std::optional<Shape> shapeOf(const Rows& rows) {
    std::map<std::size_t, std::size_t> rowsByWidth;
    for (const auto& row : rows) {
        if (row.size() >= 2) ++rowsByWidth[row.size()];
    }
    if (rowsByWidth.empty()) return std::nullopt;
    Shape shape;
    for (const auto& [width, rowCount] : rowsByWidth) {
        if (rowCount * width >= shape.rowsOfWidth * shape.width) {
            shape.width = width;
            shape.rowsOfWidth = rowCount;
        }
    }
    const auto hasWidth = [&shape](const auto& row) { return row.size() == shape.width; };
    const auto first =
        static_cast<std::size_t>(std::find_if(rows.begin(), rows.end(), hasWidth) - rows.begin());
    const bool opensARun = rows.size() - first >= tableStartRun &&
                           std::all_of(rows.begin() + static_cast<std::ptrdiff_t>(first),
                                       rows.begin() + static_cast<std::ptrdiff_t>(first + tableStartRun),
                                       hasWidth);
    shape.tableRows = rows.size() - (opensARun ? first : 0);
    return shape;
}

/// The sample with every decimal comma of an amount ("-5,49", "1.234,56") made a full stop. A
/// comma after a number that already has a decimal point ("4.50,12") or before more digits
/// ("1,10,15", "1,234") stays.
std::string withoutDecimalCommas(std::string_view sample) {
    using platform::Unicode::isASCIIDigit;
    std::string text(sample);
    for (std::size_t index = 1; index + 2 < text.size(); ++index) {
        if (text[index] != ',' || !isASCIIDigit(text[index - 1]) || !isASCIIDigit(text[index + 1]) ||
            !isASCIIDigit(text[index + 2])) {
            continue;
        }
        if (index + 3 < text.size() && (isASCIIDigit(text[index + 3]) || text[index + 3] == ',')) continue;
        std::size_t digitsStart = index - 1;
        while (digitsStart > 0 && isASCIIDigit(text[digitsStart - 1])) --digitsStart;
        const std::size_t digits = index - digitsStart;
        const bool afterPoint = digitsStart > 0 && text[digitsStart - 1] == '.';
        if (afterPoint && digits != 3) continue;
        text[index] = '.';
    }
    return text;
}

/// Rows of the modal width times that width, or no value when `delimiter` does not split the
/// sample into regular rows: no row of two cells or more, too few rows of the modal width in
/// the table, or only one such row among four or more.
std::optional<std::size_t> scoreOf(std::string_view sample, char32_t delimiter) {
    Rows rows = Parser(sample, delimiter).run(delimiterSampleRows);
    std::erase_if(rows, [](const auto& row) { return !hasNonEmptyCell(row); });
    const auto shape = shapeOf(rows);
    if (!shape) return std::nullopt;
    if ((shape->tableRows >= 13 && 2 * shape->rowsOfWidth < shape->tableRows) ||
        (rows.size() >= 4 && shape->rowsOfWidth <= 1)) {
        return std::nullopt;
    }
    return shape->rowsOfWidth * shape->width;
}

// Columns of a plain-text file: runs of two or more spaces separate them, single spaces
// do not. Lines without text are left out at once.
Rows splitAtSpaceRuns(std::string_view text, const CellBudget& budget) {
    Rows rows;
    std::size_t width = 0;
    forEachLine(text, [&](std::string_view line) {
        std::vector<std::string> row;
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t end = line.find("  ", start);
            if (end == std::string_view::npos) end = line.size();
            const std::string_view piece = platform::Unicode::trimSpaceOrTab(line.substr(start, end - start));
            if (!piece.empty()) {
                budget.check(rows.size() + 1, std::max(width, row.size() + 1));
                row.emplace_back(piece);
            }
            start = end + 2;
        }
        if (row.empty()) return;
        width = std::max(width, row.size());
        rows.push_back(std::move(row));
    });
    return rows;
}
}  // namespace

std::size_t cellLimit(std::size_t fileBytes, std::size_t textBytes, double cellsPerRow) {
    const double available = budgetPerFileByte * static_cast<double>(fileBytes) + budgetOfAConversion -
                             costOfAConversion - costPerTextByte * static_cast<double>(textBytes);
    const double cells = available / (costPerCell + costPerRow / std::max(cellsPerRow, 1.0));
    if (!(cells > 0)) return 0;
    return cells >= static_cast<double>(maxCells) ? maxCells : static_cast<std::size_t>(cells);
}

std::pair<std::string, Encoding> decodeText(std::span<const std::uint8_t> data) {
    // 1. No bytes.  2. A byte-order mark.  3. The zero-byte pattern of UTF-16.
    // 4. UTF-8, Windows-1252, Latin-1.  Then refuse what is plainly not text.
    if (data.empty()) throw MirovanError::emptyDocument();
    auto decoded = decodeByByteOrderMark(data);
    if (!decoded) decoded = decodeByZeroPattern(data);
    for (const Encoding encoding : {Encoding::utf8, Encoding::windowsCP1252, Encoding::isoLatin1}) {
        if (decoded) break;
        if (auto text = decodeAs(data, encoding)) decoded = std::pair{std::move(*text), encoding};
    }
    if (!decoded || isPlainlyNotText(decoded->first)) {
        throw MirovanError::unreadableFile(std::string(unknownEncoding));
    }
    return std::move(*decoded);
}

std::optional<char32_t> detectDelimiter(std::string_view text) {
    const std::string sample = platform::Unicode::characterPrefix(text, delimiterSampleCharacters);
    std::optional<char32_t> best;
    std::size_t bestScore = 0;
    for (const char32_t candidate : delimiterCandidates) {
        std::optional<std::size_t> score = scoreOf(sample, candidate);
        // A decimal comma never decides for the comma: its score is the lower of the two readings.
        if (score && candidate == U',') {
            const auto withoutDecimals = scoreOf(withoutDecimalCommas(sample), candidate);
            score = withoutDecimals ? std::min(*score, *withoutDecimals) : withoutDecimals;
        }
        if (!score) continue;
        if (!best || *score > bestScore) {
            best = candidate;
            bestScore = *score;
        }
    }
    return best;
}

std::vector<std::vector<std::string>> parse(std::string_view text, char32_t delimiter) {
    return Parser(text, delimiter).run(std::numeric_limits<std::size_t>::max());
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

Result read(std::span<const std::uint8_t> data, bool plainText) {
    // 1. Decode.  2. Detect the delimiter.  3. Without one, a plain-text file may still
    // have columns separated by runs of spaces.  4. Drop rows without any text.
    auto [text, encoding] = decodeText(data);
    Result result{.rows = {}, .encoding = encoding};
    const CellBudget budget(data.size(), text.size());
    const std::optional<char32_t> delimiter = detectDelimiter(text);
    if (!delimiter && plainText) {
        Rows columns = splitAtSpaceRuns(text, budget);
        if (std::any_of(columns.begin(), columns.end(), [](const auto& row) { return row.size() >= 2; })) {
            result.rows = std::move(columns);
            result.delimiter = U' ';
        }
    }
    if (result.delimiter != U' ') {
        result.delimiter = delimiter.value_or(U',');
        result.rows = Parser(text, result.delimiter, &budget).run(std::numeric_limits<std::size_t>::max());
    }
    std::erase_if(result.rows, [](const auto& row) { return !hasNonEmptyCell(row); });
    result.rows.shrink_to_fit();  // held until the conversion ends
    return result;
}
}  // namespace mirovan::CSVReader
