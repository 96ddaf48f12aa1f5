#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "messages/database/DateRanges.h"
#include "messages/records/ExhibitOptions.h"
#include "messages/records/Redaction.h"
#include "messages/render/ExhibitPageSize.h"

namespace pelliton {
struct Message;

/// What the exhibit application asks the library to export.
struct ExportRequest {
    std::string conversationID{};
    std::optional<DateRange> dateRange{};  // absent: no date limit
    std::set<std::string> pickedMessageIDs{};
    std::int64_t context = 0;  // messages shown around each picked one
    bool includeCalls = false;
    std::vector<Redaction> redactions{};
    ExhibitOptions options{};
    ExhibitPageSize paperSize = ExhibitPageSize::usLetter;
    std::filesystem::path destinationFolder{};
    std::optional<std::vector<std::string>> sourceIDs{};  // absent: every source of the conversation
    std::vector<std::string> redactionTerms{};
    bool includeTextAppendix = false;

    /// The request with the message IDs of its redactions and picks translated to the `id` of the
    /// merged message each names (by `id`, `evidenceID` or one of its `mergedIDs`); an ID that
    /// names no message stays. The redactions come out merged, one per message.
    [[nodiscard]] ExportRequest resolved(const std::vector<Message>& messages) const;
};
}  // namespace pelliton
