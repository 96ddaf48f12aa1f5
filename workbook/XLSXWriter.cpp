/*
 * Builds an .xlsx package: small functions return the fixed XML parts as strings, and writePackage
 * puts them and then the worksheets into a ZIP archive. Control enters through write, which
 * targets the caller's path, or through data, which writes into a temporary folder and reads the
 * file back; both end in writePackage. Numbers tie the parts together: sheet N has the file
 * sheetN.xml, the relationship rIdN and the sheetId N. The archive is filled under a temporary
 * name and takes the destination's place only once it is finished.
 */
#include "workbook/XLSXWriter.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Fatal.h"
#include "platform/Files.h"
#include "platform/UUID.h"
#include "workbook/ExportError.h"
#include "workbook/ZipFileWriter.h"
#include "workbook/detail/Characters.h"
#include "workbook/detail/FileOperations.h"
#include "workbook/detail/XLSXParts.h"

namespace workbook {
namespace {
constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace of the r: attributes and as the stem of relationship types,
// completed with /officeDocument, /worksheet or /styles.
constexpr std::string_view documentRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view packageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
// Spreadsheets accept at most 31 characters in a sheet name.
constexpr std::size_t sheetNameLength = 31;
// The workbook is read back whole; a ZIP without ZIP64 cannot be larger.
constexpr std::uint64_t largestWorkbook = 0xFFFF'FFFF;

// The views need to live only for the call, so temporaries such as the result of std::to_string
// may be passed.
std::string concat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text += part;
    return text;
}

std::string escaped(std::string_view text) {
    std::string out;
    detail::appendXMLEscaped(out, text);
    return out;
}

// Names the two entry points of the package, the workbook and its core properties. The targets are
// relative to the package root and must match the entry names in writePackage. The static is built
// on the first call and shared by later ones.
const std::string& packageRelationshipsPart() {
    static const std::string part = concat({declaration,
                                            "<Relationships xmlns=\"",
                                            packageRelationships,
                                            "\"><Relationship Id=\"rId1\" Type=\"",
                                            documentRelationships,
                                            "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                            "<Relationship Id=\"rId2\" Type=\"",
                                            packageRelationships,
                                            "/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                                            "</Relationships>"});
    return part;
}

// The order of the xf elements in cellXfs is a contract with the sheet code, which refers to them
// by position: 0 plain, 1 bold header, 2 date, 3 time, 4 date and time, 5 duration, 6 wrapped
// text. Add a new style at the end and raise the count, or existing cells change their look.
// Custom number formats start at 164, as lower ids are reserved for built-in ones; [h] lets the
// hours of a duration run past 24.
const std::string& stylesPart() {
    static const std::string part = concat(
        {declaration,
         "<styleSheet xmlns=\"",
         mainNamespace,
         "\"><numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
         "<numFmt numFmtId=\"165\" formatCode=\"hh:mm:ss\"/>"
         "<numFmt numFmtId=\"166\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>"
         "<numFmt numFmtId=\"167\" formatCode=\"[h]:mm:ss\"/></numFmts>"
         "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
         "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"7\">"
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
         "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"167\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
         "<alignment wrapText=\"1\" vertical=\"top\"/></xf></cellXfs>"
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
         "</styleSheet>"});
    return part;
}

// Relationship files are covered by their rels extension, but each worksheet needs its own
// Override, since the default for xml says only application/xml. Part names here start with a
// slash, unlike the entry names in the archive.
std::string contentTypesPart(std::size_t sheetCount) {
    std::string part =
        concat({declaration,
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/docProps/core.xml\" "
                "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
                "<Override PartName=\"/xl/styles.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"});
    for (std::size_t index = 1; index <= sheetCount; ++index) {
        part += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(index) +
                ".xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    part += "</Types>";
    return part;
}

// Formats in UTC whatever the writer's time zone, because the trailing Z promises UTC. Moment 0
// gives 2001-01-01T00:00:00Z.
std::string internetDateTime(double moment) {
    const CalendarFields fields = TimeZone::utc().fields(moment);
    char buffer[64];
    std::snprintf(buffer,
                  sizeof buffer,
                  "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                  static_cast<long long>(fields.year),
                  fields.month,
                  fields.day,
                  fields.hour,
                  fields.minute,
                  fields.second);
    return buffer;
}

// Title and creator are sanitized before they are escaped: sanitizing can shorten the text, and in
// the other order it could cut an entity in half. A missing title leaves its element out, while
// the creator element is written even when empty. Created and modified share one stamp.
std::string corePropertiesPart(const XLSXWriter& writer) {
    std::string part =
        concat({declaration,
                "<cp:coreProperties "
                "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"});
    if (writer.title) {
        part += "<dc:title>" + escaped(detail::sanitizedCellText(*writer.title)) + "</dc:title>";
    }
    part += "<dc:creator>" + escaped(detail::sanitizedCellText(writer.creator)) + "</dc:creator>";
    const std::string stamp = internetDateTime(writer.modified);
    part += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:created>";
    part += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified>";
    part += "</cp:coreProperties>";
    return part;
}

// `names` must hold the cleaned name of each sheet, in the order of `sheets`. The activeTab of 0
// agrees with writeSheet, which marks the first sheet as selected.
std::string workbookPart(std::span<const XLSXSheet> sheets, const std::vector<std::string>& names) {
    std::string part = concat({declaration,
                               "<workbook xmlns=\"",
                               mainNamespace,
                               "\" xmlns:r=\"",
                               documentRelationships,
                               "\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>"});
    for (std::size_t index = 0; index < sheets.size(); ++index) {
        // Sheet and relationship ids count from 1; rId1 must be the id that
        // workbookRelationshipsPart gives to sheet1.xml.
        const std::string number = std::to_string(index + 1);
        part += "<sheet name=\"" + escaped(names[index]) + "\" sheetId=\"" + number + "\" r:id=\"rId" +
                number + "\"/>";
    }
    part += "</sheets><definedNames>";
    // Spreadsheets keep the range of an autofilter in this hidden name as well, so it must match
    // the autoFilter element of the sheet; both come from rangeReference. localSheetId counts from
    // 0, unlike sheetId.
    for (std::size_t index = 0; index < sheets.size(); ++index) {
        // Apostrophes inside a quoted sheet name are doubled. A sheet named Year's end with 3
        // columns and 10 rows gives 'Year''s end'!$A$1:$C$11, which is then escaped for XML as a
        // whole.
        std::string quoted = "'";
        for (const char byte : names[index])
            quoted += byte == '\'' ? std::string_view("''") : std::string_view(&byte, 1);
        quoted += "'!" + detail::rangeReference(sheets[index], detail::Reference::absolute);
        part += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + std::to_string(index) +
                "\" hidden=\"1\">" + escaped(quoted) + "</definedName>";
    }
    part += "</definedNames></workbook>";
    return part;
}

std::string workbookRelationshipsPart(std::size_t sheetCount) {
    std::string part = concat({declaration, "<Relationships xmlns=\"", packageRelationships, "\">"});
    for (std::size_t index = 1; index <= sheetCount; ++index) {
        const std::string number = std::to_string(index);
        part += concat({"<Relationship Id=\"rId",
                        number,
                        "\" Type=\"",
                        documentRelationships,
                        "/worksheet\" Target=\"worksheets/sheet",
                        number,
                        ".xml\"/>"});
    }
    // Styles take the first id after the sheets, so three sheets make it rId4 and no id occurs
    // twice.
    part += concat({"<Relationship Id=\"rId",
                    std::to_string(sheetCount + 1),
                    "\" Type=\"",
                    documentRelationships,
                    "/styles\" Target=\"styles.xml\"/></Relationships>"});
    return part;
}

bool isLineBreak(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Spreadsheets refuse these seven characters in sheet names. Each is a single UTF-16 unit, so a
// longer character is let through without a lookup.
bool isForbiddenInSheetName(const icu::UnicodeString& character) {
    static const icu::UnicodeString forbidden = icu::UnicodeString::fromUTF8("[]:*?/\\");
    return character.length() == 1 && forbidden.indexOf(character.charAt(0)) >= 0;
}

/// The first `count` characters of `text`.
icu::UnicodeString characterPrefix(const icu::UnicodeString& text, std::size_t count) {
    // A text of n characters has n + 1 boundaries, so boundaries[count] is where the prefix ends.
    // With 5 characters and a count of 3 there are 6 boundaries, more than 4, and the cut falls at
    // boundaries[3]; with 3 characters there are 4 and the text comes back whole.
    const std::vector<std::int32_t> boundaries = detail::characterBoundaries(text);
    if (boundaries.size() <= count + 1) return text;
    return icu::UnicodeString(text, 0, boundaries[count]);
}

/// Removes the temporary file unless released; failures to remove are not reported.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // An empty path marks the file as no longer owned. Called after the rename, when the temporary
    // name is gone.
    void release() { m_path.clear(); }

private:
    std::filesystem::path m_path;
};

constexpr std::string_view folderPrefix = "pelliton-xlsx-";

/// Removes the temporary folders of writers whose process is gone: a killed process cannot remove
/// its own. Only our user's own folders are touched, whatever else shares the temporary folder.
void removeAbandonedFolders(const std::filesystem::path& parent) {
    // Errors end the sweep quietly, so that leftovers cannot stop a new export; a parent that
    // cannot be opened gives the end iterator at once.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(parent, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!name.starts_with(folderPrefix)) continue;
        // A name is the prefix, a process id, a hyphen and a random part. from_chars stops at the
        // first character that is not a digit, and the string's terminating null keeps reading
        // *next valid when digits run to the end. Ids of 0 or below are skipped because kill would
        // address process groups, and our own id because another call in this process may still
        // use its folder.
        pid_t owner = 0;
        const char* digits = name.data() + folderPrefix.size();
        const auto [next, failure] = std::from_chars(digits, name.data() + name.size(), owner);
        if (failure != std::errc() || *next != '-' || owner <= 0 || owner == ::getpid()) continue;
        // Signal 0 delivers nothing and only tests for the process. If the id has been reused, the
        // folder looks occupied and stays for a later sweep.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, maybe as another user
        struct stat status {};
        // lstat does not follow links, so a symbolic link with a matching name does not count as a
        // directory and is left alone.
        if (::lstat(entry->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid()) {
            continue;
        }
        std::error_code ignored;
        std::filesystem::remove_all(entry->path(), ignored);
    }
}

// Deletes the folder and its contents when the scope ends, by return or by exception. Errors are
// dropped because a destructor must not throw.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    std::filesystem::path m_path;
};
}  // namespace

// Works in a fixed order: sanitize, replace line breaks and forbidden characters with hyphens,
// trim, fall back to a numbered name, shorten, and number duplicates. Q1/Q2 becomes Q1-Q2. `taken`
// holds the lowercased names already given out, because spreadsheets compare sheet names without
// regard to case.
std::string detail::sanitizedSheetName(std::string_view name, std::size_t index,
                                       std::set<std::string>& taken) {
    const icu::UnicodeString clean = detail::toUnicode(sanitizedCellText(name));
    const std::vector<std::int32_t> boundaries = detail::characterBoundaries(clean);
    icu::UnicodeString replaced;
    for (std::size_t position = 0; position + 1 < boundaries.size(); ++position) {
        const icu::UnicodeString character(
            clean, boundaries[position], boundaries[position + 1] - boundaries[position]);
        if (isLineBreak(character.char32At(0)) || isForbiddenInSheetName(character)) {
            replaced += u'-';
        } else {
            replaced += character;
        }
    }
    // Spreadsheets refuse an apostrophe at either end of a name; outer spaces go with it. If
    // nothing else is left, the name falls back to its position, Sheet3 for index 2.
    std::int32_t start = 0;
    std::int32_t end = replaced.length();
    while (start < end && (replaced[start] == u'\'' || replaced[start] == u' ')) ++start;
    while (end > start && (replaced[end - 1] == u'\'' || replaced[end - 1] == u' ')) --end;
    icu::UnicodeString trimmed(replaced, start, end - start);
    if (trimmed.isEmpty()) trimmed = icu::UnicodeString::fromUTF8("Sheet" + std::to_string(index + 1));
    const icu::UnicodeString base = characterPrefix(trimmed, sheetNameLength);

    std::string chosen = detail::toUTF8(base);
    // Each try shortens the base anew to make room for the suffix. After Data, a sheet named data
    // becomes data (2); a base of 31 characters keeps its first 27 before the 4 of that suffix.
    // Fallback names can collide too and are numbered the same way.
    for (std::size_t counter = 2; taken.contains(detail::lowercased(chosen)); ++counter) {
        const std::string suffix = " (" + std::to_string(counter) + ")";
        chosen = detail::toUTF8(characterPrefix(base, sheetNameLength - suffix.size())) + suffix;
    }
    taken.insert(detail::lowercased(chosen));
    return chosen;
}

// A single set spans the workbook, so earlier sheets keep their names and later duplicates are
// numbered.
std::vector<std::string> detail::sanitizedSheetNames(std::span<const XLSXSheet> sheets) {
    std::set<std::string> taken;
    std::vector<std::string> names;
    names.reserve(sheets.size());
    for (std::size_t index = 0; index < sheets.size(); ++index) {
        names.push_back(sanitizedSheetName(sheets[index].name, index, taken));
    }
    return names;
}

void XLSXWriter::write(std::span<const XLSXSheet> sheets, const std::filesystem::path& destination) const {
    writePackage(sheets, destination, 0666);
}

void XLSXWriter::writePackage(std::span<const XLSXSheet> sheets, const std::filesystem::path& destination,
                              mode_t permissions) const {
    if (sheets.empty()) platform::fatal("xlsx: a workbook needs at least one sheet");
    // A spreadsheet would drop the rows beyond its last one without a word.
    for (const XLSXSheet& sheet : sheets) {
        // All sheets are checked before the temporary file is created, so a refusal leaves nothing
        // behind. Exactly maxRowsPerSheet rows still pass.
        if (sheet.rowCount() > maxRowsPerSheet) throw ExportError(ExportError::Case::tooManyRows, sheet.name);
    }
    // The temporary file must share the destination's folder, since rename cannot cross file
    // systems. A bare file name has no parent path and means the current folder.
    const std::filesystem::path folder =
        destination.has_parent_path() ? destination.parent_path() : std::filesystem::path(".");
    std::string temporaryName = ".";
    temporaryName.append(platform::randomUUID()).append(".xlsx.part");
    const std::filesystem::path temporary = folder / temporaryName;
    {
        ZipFileWriter archive(temporary, timeZone, permissions);
        // From here until release, leaving the scope by an exception unlinks the partial file.
        // Being declared after the archive, it is destroyed first; POSIX allows unlinking a file
        // that is still open.
        TemporaryFile cleanup(temporary);
        const std::vector<std::string> names = detail::sanitizedSheetNames(sheets);
        const auto addPart = [&](std::string_view name, std::string_view content) {
            archive.beginEntry(name, modified);
            archive.write(content);
            archive.finishEntry();
        };
        addPart("[Content_Types].xml", contentTypesPart(sheets.size()));
        addPart("_rels/.rels", packageRelationshipsPart());
        addPart("docProps/core.xml", corePropertiesPart(*this));
        addPart("xl/workbook.xml", workbookPart(sheets, names));
        addPart("xl/_rels/workbook.xml.rels", workbookRelationshipsPart(sheets.size()));
        addPart("xl/styles.xml", stylesPart());
        for (std::size_t index = 0; index < sheets.size(); ++index) {
            archive.beginEntry("xl/worksheets/sheet" + std::to_string(index + 1) + ".xml", modified);
            // The sheet goes straight into the open entry in chunks, so the rows of a provider are
            // never all held in memory.
            detail::writeSheet(*this, sheets[index], index == 0, archive);
            archive.finishEntry();
        }
        // Has to precede the rename, so that only a complete archive gets the destination's name.
        archive.finish();

        // One rename replaces the destination, so the old file stays whole until the new one is in place.
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            // These codes arise when a folder stands at the destination; other failures are
            // reported as file errors of the rename.
            if (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) {
                throw ExportError(ExportError::Case::fileNotWritten, destination.string());
            }
            detail::throwFileError("rename", destination);
        }
        cleanup.release();
    }
    // Runs after the rename, since only then does the folder hold the new entry.
    detail::syncFolder(folder);
}

std::vector<std::uint8_t> XLSXWriter::data(std::span<const XLSXSheet> sheets) const {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    std::filesystem::create_directories(parent);
    removeAbandonedFolders(parent);
    // The process id lets a later writer tell a folder left by a killed process.
    const std::filesystem::path folder =
        parent / (std::string(folderPrefix) + std::to_string(::getpid()) + "-" + platform::randomUUID());
    // Private: only this user may look at or swap the workbook while it is written.
    if (::mkdir(folder.c_str(), 0700) != 0) detail::throwFileError("mkdir", folder);
    // Set up only after mkdir has succeeded, so a folder this call did not create is not deleted.
    // On return it goes after readFile has produced the bytes.
    const TemporaryFolder cleanup(folder);
    const std::filesystem::path book = folder / "book.xlsx";
    writePackage(sheets, book, 0600);
    return platform::readFile(book, largestWorkbook);
}
}  // namespace workbook
