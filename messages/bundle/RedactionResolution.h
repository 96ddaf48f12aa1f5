#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/bundle/RedactionTerms.h"
#include "messages/bundle/TextSpan.h"
#include "messages/records/HalfOpenRange.h"
#include "messages/records/Message.h"
#include "messages/records/Redaction.h"

namespace pelliton {
/// The text redactions are measured against: `text`, else `recoveredText` when present, else "".
[[nodiscard]] std::string displayText(const Message& message);

/// How a stored per-message redaction is placed on the message's current text.
namespace RedactionResolution {
/// The redaction placed on the current display text, and whether it fell back to the whole
/// text because the text changed and its ranges could not be placed again.
[[nodiscard]] std::pair<Redaction, bool> resolve(const Redaction& redaction, const Message& message);
/// A range redaction of the user's selection; the selected words that are valid terms become
/// its terms, so it can be found again when the text changes.
[[nodiscard]] Redaction forSelection(const Message& message, const std::vector<HalfOpenRange>& ranges,
                                     bool redactAttachments);
/// A words-only redaction of the valid words, exactly as passed and with repeats.
[[nodiscard]] Redaction forWords(const std::vector<std::string>& words, const Message& message,
                                 bool redactAttachments);
/// The spans to black out in `text` (the display text the redaction was re-anchored to).
[[nodiscard]] std::vector<TextSpan> textRanges(const Redaction& redaction, std::string_view text);
/// The hidden pieces of `text` and then the redaction's terms, blank ones and repeats dropped;
/// empty for no redaction.
[[nodiscard]] std::vector<std::string> redactedSubstrings(const Redaction* redaction, std::string_view text);
/// The message's entry of the export's redactions; none when it has none.
[[nodiscard]] const Redaction* find(const std::map<std::string, Redaction>& redactions,
                                    const std::string& id);
/// `text` scrubbed of the export's terms, then with the pieces of `hidden` (`redactedSubstrings`
/// of the message's own text) replaced too: for the texts that hang off a message.
[[nodiscard]] std::string blanked(std::string_view text, const std::vector<std::string>& hidden,
                                  const RedactionTerms& terms);
}  // namespace RedactionResolution
}  // namespace pelliton
