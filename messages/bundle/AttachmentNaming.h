#pragma once

#include <map>
#include <string>
#include <vector>

#include "messages/bundle/RedactionTerms.h"
#include "messages/records/Message.h"
#include "messages/records/Redaction.h"

/// The names under which attachments appear in every output of an export.
namespace pelliton::AttachmentNaming {
/// Attachment ID to its name: the recorded file name, or "attachment-" + its position among
/// all attachments (from 1) when the name would show a redaction term or a redacted piece of
/// its message's text.
[[nodiscard]] std::map<std::string, std::string> exportName(
    const std::vector<Message>& messages, const std::map<std::string, Redaction>& redactions,
    const RedactionTerms& terms);
}  // namespace pelliton::AttachmentNaming
