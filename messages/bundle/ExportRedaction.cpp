/*
 * Folds a list of redactions into one per message, then places the result on the text a message
 * shows now. byMessage pairs entries of the same message ID through merged, and reanchored sends
 * the entries of the listed messages through reanchor. Merging never looks at message text, so a
 * merged entry may still be words-only or hold ranges made for different texts. Reanchoring
 * resolves the entry, turns term matches into ranges and writes a new fingerprint.
 */
#include "messages/bundle/ExportRedaction.h"

#include <algorithm>

#include "messages/bundle/RedactionMatcher.h"
#include "messages/bundle/RedactionResolution.h"
#include "platform/Unicode.h"

namespace pelliton::ExportRedaction {
namespace {
/// Appends each term not yet listed; canonically equivalent spellings are one term.
void appendMissingTerms(std::vector<std::string>& terms, const std::vector<std::string>& more) {
    for (const std::string& term : more) {
        const std::string key = platform::Unicode::nfc(term);
        // Terms added in earlier rounds are searched too, so repeats inside `more` are dropped as
        // well. The first spelling stays, and letter case still tells terms apart.
        const bool listed = std::any_of(terms.begin(), terms.end(), [&](const std::string& known) {
            return platform::Unicode::nfc(known) == key;
        });
        if (!listed) terms.push_back(term);
    }
}

std::vector<HalfOpenRange> joined(std::vector<HalfOpenRange> first,
                                  const std::vector<HalfOpenRange>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

Redaction merged(const Redaction& stored, const Redaction& next) {
    const bool attachments = stored.redactAttachments || next.redactAttachments;
    // A words-only entry adds just its terms and attachment flag. The stored wordsOnly flag stays,
    // so two words-only entries merge into a words-only one.
    if (next.wordsOnly) {
        Redaction result = stored;
        appendMissingTerms(result.terms, next.terms);
        result.redactAttachments = attachments;
        return result;
    }
    if (stored.wordsOnly) {
        Redaction result = next;
        result.terms = stored.terms;
        appendMissingTerms(result.terms, next.terms);
        result.redactAttachments = attachments;
        result.wordsOnly = false;
        return result;
    }
    if (!next.redactText) {
        Redaction result = stored;
        result.redactAttachments = attachments;
        return result;
    }
    if (!stored.redactText) {
        Redaction result = next;
        result.messageID = stored.messageID;
        result.redactAttachments = attachments;
        result.wordsOnly = false;
        return result;
    }
    // Both black out text: an empty range list means the whole text, which wins.
    Redaction result = stored;
    // With stored ranges empty and next covering [0, 5), plain joining would give [0, 5) and
    // uncover the rest of the text, so the result stays empty.
    const bool whole = stored.ranges().empty() || next.ranges().empty();
    result.setRanges(whole ? std::vector<HalfOpenRange>{} : joined(stored.ranges(), next.ranges()));
    appendMissingTerms(result.terms, next.terms);
    // Offsets into two different texts have no single fingerprint, so joined ranges get the mixed
    // marker, which cannot equal a hex digest. A whole-text redaction has no offsets and goes
    // without one.
    if (stored.textSHA256 != next.textSHA256) {
        result.textSHA256 =
            result.ranges().empty() ? std::nullopt : std::optional<std::string>(std::string(mixedTextSHA256));
    }
    result.redactText = true;
    result.redactAttachments = attachments;
    result.wordsOnly = false;
    return result;
}
}  // namespace

std::map<std::string, Redaction> byMessage(const std::vector<Redaction>& redactions) {
    std::map<std::string, Redaction> result;
    for (const Redaction& redaction : redactions) {
        auto found = result.find(redaction.messageID);
        if (found == result.end()) {
            result.emplace(redaction.messageID, redaction);
        } else {
            found->second = merged(found->second, redaction);
        }
    }
    return result;
}

std::pair<Redaction, bool> reanchor(const Redaction& redaction, const Message& message) {
    const std::string text = displayText(message);
    auto [result, fellBack] = RedactionResolution::resolve(redaction, message);
    if (!result.terms.empty()) {
        std::vector<HalfOpenRange> found = RedactionMatcher::intRanges(result.terms, text);
        // Without a match, a message with no text redaction must stay that way: redactText with
        // empty ranges would black out all of it.
        if (!found.empty()) {
            if (!result.redactText) {
                result.setRanges(std::move(found));
                result.redactText = true;
            } else if (!result.ranges().empty()) {
                // Skipped for empty ranges, since adding matches would narrow a whole-text
                // redaction to those matches.
                result.setRanges(joined(result.ranges(), found));
            }
        }
    }
    result.wordsOnly = false;
    result.textSHA256 = sha256Hex(text);
    return {result, fellBack};
}

std::map<std::string, Redaction> reanchored(std::map<std::string, Redaction> redactions,
                                            const std::vector<Message>& messages) {
    // One entry that needs work sends the entries of all listed messages through reanchor, even
    // those without terms or a fingerprint.
    const bool needsWork = std::any_of(redactions.begin(), redactions.end(), [](const auto& entry) {
        const Redaction& redaction = entry.second;
        return redaction.wordsOnly || !redaction.terms.empty() || redaction.textSHA256.has_value();
    });
    if (!needsWork || messages.empty()) return redactions;
    for (const Message& message : messages) {
        auto found = redactions.find(message.id);
        if (found != redactions.end()) found->second = reanchor(found->second, message).first;
    }
    return redactions;
}
}  // namespace pelliton::ExportRedaction
