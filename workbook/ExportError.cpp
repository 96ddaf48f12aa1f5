/*
 * Builds the sentence for each kind of export failure and stores it as the exception's what()
 * text. The kind, payload and system code are kept beside it; the code does not appear in the
 * sentence.
 */
#include "workbook/ExportError.h"

namespace workbook {
namespace {
std::string describe(ExportError::Case kind, const std::string& payload) {
    switch (kind) {
        case ExportError::Case::invalidEntryName: return "Invalid archive entry name: " + payload;
        case ExportError::Case::cannotCreateFolder:
            return "Could not create the export folder at " + payload + ".";
        case ExportError::Case::fileNotWritten: return "The file was not written: " + payload;
        case ExportError::Case::archiveTooLarge:
            return "The archive is larger than 4 GB, which needs ZIP64 (not supported).";
        case ExportError::Case::tooManyEntries:
            return "The archive has more than 65,535 entries (not supported).";
        case ExportError::Case::tooManyRows:
            return "The sheet \"" + payload + "\" has more than 1,048,575 rows (not supported).";
    }
    // Reached by a value outside the enumerators, since every named case returns above.
    return {};
}
}  // namespace

// The base class is initialised first, so describe() reads the payload before it is moved into the
// member.
ExportError::ExportError(Case kind, std::string payload, int code)
    : std::runtime_error(describe(kind, payload)),
      m_kind(kind),
      m_payload(std::move(payload)),
      m_code(code) {}
}  // namespace workbook
