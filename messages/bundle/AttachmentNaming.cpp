/*
 * Decides the name under which an attachment is exported, replacing file names that would reveal
 * something redacted. exportName() walks the messages in order and tests a file name against the
 * redaction terms and, through showsPiece(), against the text pieces redacted in the same message.
 */
#include "messages/bundle/AttachmentNaming.h"

#include <algorithm>

#include "messages/bundle/ExportNaming.h"
#include "messages/bundle/RedactionMatcher.h"
#include "messages/bundle/RedactionResolution.h"
#include "platform/Unicode.h"

namespace pelliton::AttachmentNaming {
namespace {
// True when a redacted piece occurs in the name after both have been folded the same way; empty
// pieces are skipped, since they have nothing to reveal.
bool showsPiece(std::string_view filename, const std::vector<std::string>& pieces) {
    const std::vector<char32_t> folded = foldForMatching(filename).scalars;
    return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& piece) {
        return !piece.empty() && !kmpSearch(foldForMatching(piece).scalars, folded).empty();
    });
}
}  // namespace

std::map<std::string, std::string> exportName(const std::vector<Message>& messages,
                                              const std::map<std::string, Redaction>& redactions,
                                              const RedactionTerms& terms) {
    std::map<std::string, std::string> names;
    std::int64_t position = 0;
    for (const Message& message : messages) {
        const std::string text = message.text.empty() ? message.recoveredText.value_or("") : message.text;
        const auto found = redactions.find(message.id);
        const std::vector<std::string> pieces = RedactionResolution::redactedSubstrings(
            found == redactions.end() ? nullptr : &found->second, text);
        for (const Attachment& attachment : message.attachments) {
            // Counted for hidden and shown names alike, so a number depends on the attachment's
            // place and not on what else is redacted.
            ++position;
            const std::string& filename = attachment.filename;
            const bool hidden = (!terms.isEmpty() && !filename.empty() && terms.matches(filename)) ||
                                showsPiece(filename, pieces);
            if (!hidden) {
                names[attachment.id] = filename;
                continue;
            }
            // The extension survives when it has at most 10 characters and matches no term: a
            // hidden "plan.jpg" in third place becomes "attachment-3.jpg".
            const std::string extension = ExportNaming::pathExtension(filename);
            const bool keepsExtension = !extension.empty() &&
                                        platform::Unicode::characterCount(extension) <= 10 &&
                                        (terms.isEmpty() || !terms.matches(extension));
            names[attachment.id] =
                "attachment-" + std::to_string(position) + (keepsExtension ? "." + extension : "");
        }
    }
    return names;
}
}  // namespace pelliton::AttachmentNaming
