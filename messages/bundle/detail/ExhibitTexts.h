#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/records/Call.h"
#include "messages/records/SourceKind.h"

/// Small sentences the workbook and the text copy share with the PDF.
namespace pelliton::detail {
/// "3 attachments: 1 exported, 1 not available in source, 1 redacted (not exported)".
[[nodiscard]] std::string attachmentCountText(std::int64_t total, std::int64_t unavailable,
                                              std::int64_t redacted);
/// Each kind once, in order, joined with " and "; "another source" for none.
[[nodiscard]] std::string sourceNamesText(const std::vector<SourceKind>& kinds);
/// Oldest first; calls of one date keep their order.
[[nodiscard]] std::vector<Call> sortCallsByDate(std::vector<Call> calls);
}  // namespace pelliton::detail
