#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "messages/bundle/ExportDocumentInfo.h"
#include "messages/records/Date.h"
#include "messages/records/ExhibitOptions.h"
#include "messages/records/ExportSelection.h"
#include "messages/records/Redaction.h"

/// The plain-text copy of an exhibit's messages, for searching and copying: UTF-8 without a
/// byte-order mark, LF line ends, the same redactions as the PDF.
namespace pelliton::TextAppendix {
inline constexpr std::string_view fileName = "Messages as text.txt";
inline constexpr std::string_view indent = "  ";

/// The whole text of the copy. Never fails.
[[nodiscard]] std::string write(const ExportSelection& selection, const ExhibitOptions& options,
                                const std::map<std::string, Redaction>& redactions,
                                const std::map<std::string, std::int64_t>& messagePages,
                                const std::map<std::string, std::string>& messageBates,
                                const ExportDocumentInfo& info, Date exportDate);
/// CR, CR LF, NEL, U+2028 and U+2029 become LF; TAB stays; other controls are removed.
[[nodiscard]] std::string clean(std::string_view text);
/// `clean`, then each TAB and LF one space.
[[nodiscard]] std::string singleLine(std::string_view text);
/// `clean`, then every line (empty ones kept) indented and ended with LF.
[[nodiscard]] std::string indented(std::string_view text);
/// LF + "[... n message(s) omitted from this excerpt ...]" + LF.
[[nodiscard]] std::string omittedMarker(std::int64_t count);
}  // namespace pelliton::TextAppendix
