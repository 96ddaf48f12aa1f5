/*
 * Turns sheets and cells into worksheet XML. writeSheet emits the header row and then each data
 * row, passing every cell it keeps to appendCellXML, which picks the markup and style for the
 * cell's kind; the text accumulates in one buffer that is handed to the archive in chunks. Text
 * passes through sanitizedCellText and then appendXMLEscaped, while moments pass through
 * serialSeconds to become spreadsheet day numbers. The style numbers written here are positions in
 * the cellXfs list of the styles part, so the two must change together.
 */
#include "workbook/XLSXWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/Cancellation.h"
#include "workbook/ZipFileWriter.h"
#include "workbook/detail/Characters.h"
#include "workbook/detail/XLSXParts.h"

namespace workbook {
namespace {
constexpr std::int64_t rowsPerChunk = 500;
// The day number spreadsheets give to 1970-01-01, which links Unix time to their serial dates.
constexpr std::int64_t serialOf1970 = 25'569;
constexpr std::int64_t secondsPerDay = 86'400;

// Leaves out 0x7F to 0x9F too, which XML 1.0 permits but discourages, as well as surrogates,
// 0xFFFE and 0xFFFF.
bool isAllowedInXML(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

constexpr char32_t invalidSequence = 0xFFFF'FFFF;

/// The code point starting at `position`, which advances past it; `invalidSequence` (one
/// byte consumed) for bytes that are not well-formed UTF-8.
char32_t decodeNext(std::string_view text, std::size_t& position) {
    // Reads text[position] unchecked, so the caller must keep position below the size.
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes; anything lower is an overlong form and is
    // rejected below. The bytes C3 A9 start with value 3 and minimum 0x80 and end as 0xE9, whereas
    // C0 80 ends as 0 and is invalid.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++position;
        return invalidSequence;
    }
    if (position + length > text.size()) {
        ++position;
        return invalidSequence;
    }
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[position + index]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so a valid character that follows a broken sequence
            // is still decoded.
            ++position;
            return invalidSequence;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++position;
        return invalidSequence;
    }
    position += length;
    return value;
}

// An empty result means the byte needs no escaping. A carriage return is written as a reference
// because XML parsers turn a literal one into a line feed.
std::string_view xmlEntity(char byte) {
    switch (byte) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        case '\r': return "&#13;";
        default: return {};
    }
}

void appendInteger(std::string& out, std::int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// Whole numbers below 1e15 are written as plain digits, so 100000 does not come out as 1e+05 and
// -0 comes out as 0. Other values get the shortest text that reads back as the same double. NaN
// and infinity have no numeric form in a cell, so appendCellXML drops them first.
void appendNumber(std::string& out, double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        appendInteger(out, static_cast<std::int64_t>(value));
        return;
    }
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

/// Appends a cell with its value in `v`; `style` 0 writes no `s` attribute.
void appendValueCell(std::string& out, std::string_view reference, int style, double value) {
    out += "<c r=\"";
    out += reference;
    if (style != 0) {
        out += "\" s=\"";
        // Written as one digit, so the style must stay within 0 to 9.
        out += static_cast<char>('0' + style);
    }
    out += "\"><v>";
    appendNumber(out, value);
    out += "</v></c>";
}
}  // namespace

std::string detail::numberText(double value) {
    std::string text;
    appendNumber(text, value);
    return text;
}

// Drops malformed UTF-8 and characters not allowed in XML, then shortens what exceeds
// maxCellLength and appends the marker. Clean text is copied once, at the end; `kept` is built
// piecewise only after the first drop.
std::string detail::sanitizedCellText(std::string_view text) {
    std::string kept;
    bool dropped = false;
    std::size_t utf16Length = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        const char32_t c = decodeNext(text, position);
        if (c == invalidSequence || !isAllowedInXML(c)) {
            // The first drop saves everything before it; from then on each good character is
            // appended singly.
            if (!dropped) kept.assign(text.substr(0, start));
            dropped = true;
            continue;
        }
        // The limit counts UTF-16 units, in which code points from 0x10000 up take two. Dropped
        // characters do not count.
        utf16Length += c >= 0x10000 ? 2 : 1;
        if (dropped) kept.append(text.substr(start, position - start));
    }
    if (!dropped) kept.assign(text);
    if (utf16Length <= XLSXWriter::maxCellLength) return kept;

    const icu::UnicodeString unicode = detail::toUnicode(kept);
    // Leaves room for the marker: 32,767 less its 12 characters is 32,755. The marker is ASCII, so
    // its byte count equals its UTF-16 length.
    const auto limit =
        static_cast<std::int32_t>(XLSXWriter::maxCellLength - XLSXWriter::truncationMarker.size());
    // Cuts at the last character boundary within the limit, so that no character is split. If the
    // very first character is longer than the limit, only the marker remains.
    std::int32_t cut = 0;
    for (const std::int32_t boundary : detail::characterBoundaries(unicode)) {
        if (boundary > limit) break;
        cut = boundary;
    }
    std::string result = detail::toUTF8(icu::UnicodeString(unicode, 0, cut));
    result += XLSXWriter::truncationMarker;
    return result;
}

bool detail::needsXMLEscape(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char byte) { return !xmlEntity(byte).empty(); });
}

void detail::appendXMLEscaped(std::string& out, std::string_view text) {
    // UTF-8 continuation and lead bytes are never ASCII, so a byte scan is a code point scan.
    std::size_t runStart = 0;
    // Copies the stretches between escaped bytes in one piece each; runStart is the first byte not
    // yet copied.
    for (std::size_t index = 0; index < text.size(); ++index) {
        const std::string_view entity = xmlEntity(text[index]);
        if (entity.empty()) continue;
        out.append(text.substr(runStart, index - runStart));
        out += entity;
        runStart = index + 1;
    }
    out.append(text.substr(runStart));
}

// Counts in base 26 without a zero digit, hence the n - 1 in both steps. Index 0 is A, 25 is Z and
// 26 is AA; index 27 starts with n = 28, gives B, goes on with n = 1 and gives A, so AB. A
// negative index gives an empty string.
std::string detail::columnLetters(std::int64_t index) {
    if (index < 0) return {};
    std::string letters;
    for (std::int64_t n = index + 1; n > 0; n = (n - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    return letters;
}

// Covers the header and all rows, and at least column A when there are no columns. Three columns
// and 10 rows give A1:C11, or $A$1:$C$11 in the absolute form.
std::string detail::rangeReference(const XLSXSheet& sheet, Reference reference) {
    const auto lastColumn = std::max<std::int64_t>(static_cast<std::int64_t>(sheet.columns.size()), 1) - 1;
    const std::string letters = columnLetters(lastColumn);
    std::string range = reference == Reference::absolute ? "$A$1:$" + letters + "$" : "A1:" + letters;
    appendInteger(range, sheet.rowCount() + 1);
    return range;
}

std::optional<std::int64_t> detail::serialSeconds(const XLSXWriter& writer, double moment) {
    // Beyond about three million years the seconds no longer fit a double exactly.
    if (!std::isfinite(moment) || std::fabs(moment) > 1e14) return std::nullopt;
    // Whole local seconds counted from serial day 0. Rounding down, not towards zero, puts a
    // moment of -0.5 into second -1.
    return static_cast<std::int64_t>(std::floor(moment)) + unixSecondsAt2001 +
           writer.timeZone.offsetSeconds(moment) + serialOf1970 * secondsPerDay;
}

// A non-finite moment comes back unchanged, which lets appendCellXML drop the cell. In UTC, moment
// 0 is 11,323 days after 1970, and adding 25,569 gives the serial 36,892.
double detail::excelSerial(const XLSXWriter& writer, double moment) {
    if (!std::isfinite(moment)) return moment;
    // One division of whole seconds: the nearest double to the serial, so a spreadsheet shows the
    // very second written. Far outside the calendar only the order of magnitude matters.
    if (const auto seconds = serialSeconds(writer, moment))
        return static_cast<double>(*seconds) / secondsPerDay;
    const double seconds = std::floor(moment) + static_cast<double>(unixSecondsAt2001);
    return (seconds + static_cast<double>(writer.timeZone.offsetSeconds(moment))) / secondsPerDay +
           serialOf1970;
}

double detail::excelTimeOfDay(const XLSXWriter& writer, double moment) {
    // The fraction of a serial near 45,000 keeps only about a microsecond of the time, and half of
    // those roundings fall below the second, which spreadsheets then show one second early.
    if (const auto seconds = serialSeconds(writer, moment)) {
        // The remainder of a negative number is negative in C++, so a day is added and the
        // remainder taken again: -1 becomes 86,399, the last second of the day.
        const std::int64_t ofDay = ((*seconds % secondsPerDay) + secondsPerDay) % secondsPerDay;
        return static_cast<double>(ofDay) / secondsPerDay;
    }
    // Reached only for moments serialSeconds refuses; taking off the floor leaves a fraction of a
    // day.
    const double serial = excelSerial(writer, moment);
    return serial - std::floor(serial);
}

void detail::appendCellXML(const XLSXWriter& writer, std::string& out, std::string_view reference,
                           const XLSXCell& cell, bool wrap) {
    switch (cell.kind()) {
        case XLSXCell::Kind::text: {
            const std::string text = sanitizedCellText(cell.string());
            // An absent cell reads as blank, so nothing is written for empty text, including text
            // that sanitizing emptied.
            if (text.empty()) return;
            out += "<c r=\"";
            out += reference;
            out += wrap ? "\" t=\"inlineStr\" s=\"6\"><is><t xml:space=\"preserve\">"
                        : "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
            appendXMLEscaped(out, text);
            out += "</t></is></c>";
            return;
        }
        case XLSXCell::Kind::number:
            if (std::isfinite(cell.value())) appendValueCell(out, reference, 0, cell.value());
            return;
        case XLSXCell::Kind::date:
        case XLSXCell::Kind::time:
        case XLSXCell::Kind::dateTime: {
            const double serial = excelSerial(writer, cell.value());
            if (!std::isfinite(serial)) return;
            // A date keeps its time of day in the serial, and only the format of style 2 hides it.
            // A time cell instead gets the bare fraction of a day, without the date.
            if (cell.kind() == XLSXCell::Kind::date) appendValueCell(out, reference, 2, serial);
            if (cell.kind() == XLSXCell::Kind::time)
                appendValueCell(out, reference, 3, excelTimeOfDay(writer, cell.value()));
            if (cell.kind() == XLSXCell::Kind::dateTime) appendValueCell(out, reference, 4, serial);
            return;
        }
        case XLSXCell::Kind::duration: {
            const double seconds = cell.value();
            if (std::isnan(seconds)) return;
            // Negative spans become 0. The unit is days, so 5,400 seconds give 0.0625; an infinite
            // span writes no cell.
            const double days = std::max(seconds, 0.0) / static_cast<double>(secondsPerDay);
            if (std::isfinite(days)) appendValueCell(out, reference, 5, days);
            return;
        }
        case XLSXCell::Kind::empty: return;
    }
}

// The elements must keep this order, as the worksheet schema fixes their sequence: dimension,
// views, format, columns, data, filter, margins.
void detail::writeSheet(const XLSXWriter& writer, const XLSXSheet& sheet, bool firstSheet,
                        ZipFileWriter& archive) {
    const std::int64_t columnCount = static_cast<std::int64_t>(sheet.columns.size());
    // At least one column counts as used, so a sheet without columns still has a valid range and
    // can show the first cell of each row.
    const std::int64_t usedColumns = std::max<std::int64_t>(columnCount, 1);
    const std::int64_t rowCount = sheet.rowCount();
    std::vector<std::string> letters;
    letters.reserve(static_cast<std::size_t>(usedColumns));
    for (std::int64_t column = 0; column < usedColumns; ++column) letters.push_back(columnLetters(column));
    const std::string usedRange = rangeReference(sheet, Reference::relative);

    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    out += "<dimension ref=\"" + usedRange + "\"/>";
    out += "<sheetViews><sheetView workbookViewId=\"0\"";
    if (firstSheet) out += " tabSelected=\"1\"";
    out +=
        "><pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
        "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/></sheetView></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/>";
    // The schema does not allow an empty cols element, so it is left out when there are no
    // columns.
    if (columnCount > 0) {
        out += "<cols>";
        for (std::int64_t column = 0; column < columnCount; ++column) {
            out += "<col min=\"";
            appendInteger(out, column + 1);
            out += "\" max=\"";
            appendInteger(out, column + 1);
            out += "\" width=\"";
            appendNumber(out, sheet.columns[static_cast<std::size_t>(column)].width);
            out += "\" customWidth=\"1\"/>";
        }
        out += "</cols>";
    }
    out += "<sheetData><row r=\"1\">";
    for (std::int64_t column = 0; column < columnCount; ++column) {
        const std::string title = sanitizedCellText(sheet.columns[static_cast<std::size_t>(column)].title);
        if (title.empty()) continue;
        out += "<c r=\"" + letters[static_cast<std::size_t>(column)] +
               "1\" t=\"inlineStr\" s=\"1\"><is><t xml:space=\"preserve\">";
        appendXMLEscaped(out, title);
        out += "</t></is></c>";
    }
    out += "</row>";
    archive.write(out);
    out.clear();
    // Allows about 48 bytes per cell for a full chunk; longer text just makes the buffer grow.
    // clear normally keeps the capacity for the next chunk.
    out.reserve(static_cast<std::size_t>(usedColumns) * rowsPerChunk * 48);

    std::string reference;
    XLSXSheet::Row provided;
    for (std::int64_t index = 0; index < rowCount; ++index) {
        // The provider is called here once per row and in order, so it may read from a
        // forward-only source. The reference below avoids copying rows held in memory.
        if (sheet.provider) provided = sheet.provider(index);
        const XLSXSheet::Row& cells = sheet.provider ? provided : sheet.rows[static_cast<std::size_t>(index)];
        // Row 1 is the header and rows count from 1, so index 0 lands in row 2.
        const std::int64_t rowNumber = index + 2;
        out += "<row r=\"";
        appendInteger(out, rowNumber);
        out += "\">";
        // Short rows leave their last columns blank; cells beyond the used columns are dropped,
        // which also keeps letters[column] in range.
        const auto cellCount = std::min<std::size_t>(cells.size(), static_cast<std::size_t>(usedColumns));
        for (std::size_t column = 0; column < cellCount; ++column) {
            reference = letters[column];
            appendInteger(reference, rowNumber);
            const bool wrap = column < sheet.columns.size() && sheet.columns[column].wrap;
            appendCellXML(writer, out, reference, cells[column], wrap);
        }
        out += "</row>";
        if ((index + 1) % rowsPerChunk == 0) {
            // With 1,200 rows this polls after rows 500 and 1,000, and the last 200 go out with
            // the closing tags. The exception leaves the entry unfinished, and writePackage then
            // discards the file.
            if (writer.cancellation && writer.cancellation->isCancelled()) throw platform::Cancelled();
            archive.write(out);
            out.clear();
        }
    }
    out += "</sheetData><autoFilter ref=\"" + usedRange +
           "\"/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/></worksheet>";
    archive.write(out);
}
}  // namespace workbook
