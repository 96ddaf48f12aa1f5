#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "messages/bundle/RedactionTerms.h"
#include "messages/records/Date.h"
#include "messages/records/Participant.h"

namespace pelliton {
/// One attachment listed by an export, copied into the bundle or not.
struct ExportedAttachment {
    std::string messageID{};
    std::string attachmentID{};
    Date messageDate = 0;
    Participant sender{};
    std::string originalName{};  // the attachment's `filename` as the source recorded it
    std::string displayName{};   // the name every output shows, free of redacted words
    std::optional<std::string> mimeType{};
    /// Bytes copied when the file was copied, else the attachment's recorded size.
    std::optional<std::int64_t> byteCount{};
    std::optional<std::string> relativePath{};  // "Attachments/" + the copy's name
    std::optional<std::string> sha256{};        // of the copied bytes, lower-case hex
    /// No copy because the source has the file, or may have it, but it could not be read; a record
    /// without a copy otherwise stands for a file the source does not have.
    bool isUnreadable = false;

    /// The export name of the attachment, else its original name with every term match
    /// replaced by "[Redacted]".
    [[nodiscard]] static std::string displayNameFor(const std::string& attachmentID,
                                                    const std::string& originalName,
                                                    const std::map<std::string, std::string>& exportNames,
                                                    const RedactionTerms& terms);

    friend bool operator==(const ExportedAttachment&, const ExportedAttachment&) = default;
};

/// How many of an export's attachment records have no copy in the bundle, told as the PDF tells
/// them: by attachment ID, so a record counts as copied when a record of its ID was. A picture the
/// PDF could not draw is still copied; every summary of the export counts it exported.
[[nodiscard]] std::int64_t uncopiedCount(const std::vector<ExportedAttachment>& records);
/// How many of those uncopied records are so because their file could not be read.
[[nodiscard]] std::int64_t unreadableCount(const std::vector<ExportedAttachment>& records);
}  // namespace pelliton
