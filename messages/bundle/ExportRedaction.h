#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "messages/records/Message.h"
#include "messages/records/Redaction.h"

/// The export's redactions, one per message, placed on the messages' current texts.
namespace pelliton::ExportRedaction {
/// The fingerprint of a merged redaction whose parts were made for different texts.
inline constexpr std::string_view mixedTextSHA256 = "mixed";

/// One merged redaction per message ID.
[[nodiscard]] std::map<std::string, Redaction> byMessage(const std::vector<Redaction>& redactions);
/// The redaction resolved against the message's display text, with its terms' current matches
/// added; the flag says it fell back to the whole text.
[[nodiscard]] std::pair<Redaction, bool> reanchor(const Redaction& redaction, const Message& message);
/// The entries of the listed messages re-anchored; others stay as they are.
[[nodiscard]] std::map<std::string, Redaction> reanchored(std::map<std::string, Redaction> redactions,
                                                          const std::vector<Message>& messages);
}  // namespace pelliton::ExportRedaction
