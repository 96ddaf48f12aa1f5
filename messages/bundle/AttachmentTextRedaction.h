#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "messages/bundle/BundleRequest.h"
#include "messages/bundle/RedactionTerms.h"
#include "messages/records/Attachment.h"
#include "messages/records/Message.h"
#include "messages/records/Redaction.h"

/// Attachments whose own text holds a redaction term: the redaction of names and texts cannot
/// reach inside a file the bundle copies, so such a file is withheld instead.
namespace pelliton::AttachmentTextRedaction {
/// Whether the attachment is a file of text a reader opens as words (a contact card, a calendar
/// entry, plain text, a table of values, a web page), by its MIME type or its file name's extension.
[[nodiscard]] bool holdsText(const Attachment& attachment);
/// The file's words as a reader sees them: as stored; for a contact card or calendar entry, its
/// folded lines joined, its encoded data (a picture, a key) left out, and its quoted-printable
/// values also decoded.
[[nodiscard]] std::string readableText(std::string_view bytes);
/// For every message with a text attachment whose words hold a term: a redaction that withholds
/// its attachments (and hides no text). The files are found as the bundle finds them, through
/// `materialize` when given, else at their `localURL`; one that cannot be read is left to the
/// copy, which tells it apart. Throws `platform::Cancelled` when the task is cancelled.
[[nodiscard]] std::vector<Redaction> withheld(const std::vector<Message>& messages,
                                              const RedactionTerms& terms,
                                              const BundleRequest::Materialize& materialize);
}  // namespace pelliton::AttachmentTextRedaction
