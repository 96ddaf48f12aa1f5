#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "messages/bundle/RedactionTerms.h"
#include "messages/bundle/SourceFingerprint.h"
#include "messages/records/Conversation.h"
#include "messages/records/Message.h"
#include "messages/records/Participant.h"
#include "messages/records/SourceInfo.h"
#include "messages/render/WholeSecondDateFormatter.h"

/// The owner's handles and the sentences that describe an export's sources, shared by the PDF,
/// the workbook and the text copy.
namespace pelliton {
/// One row of the fingerprint table: what the file is, its SHA-256 text and its source.
struct FingerprintRow {
    std::string label{};
    std::string sha256{};
    std::string sourcePath{};
    friend bool operator==(const FingerprintRow&, const FingerprintRow&) = default;
};

/// The handle trimmed; none when blank or "me" in any case.
[[nodiscard]] std::optional<std::string> usableOwnerHandle(const std::optional<std::string>& handle);
/// The first usable owner handle of the sources, else of the owner's own messages.
[[nodiscard]] std::optional<std::string> primaryOwnerHandle(const std::vector<SourceInfo>& sources,
                                                            const std::vector<Message>& messages);
/// Every distinct owner handle in display form; handles of one person appear once.
[[nodiscard]] std::vector<std::string> ownerHandles(const std::vector<SourceInfo>& sources,
                                                    const std::vector<Message>& messages);
/// The people other than the owner that the PDF and the workbook list, as first met: the
/// conversation's participants, the actors and targets (with a handle) of its events, then the
/// senders of the messages, but for those whose ids are `damaged` (their records look damaged, so
/// their sender may be none). Handles of one person (one canonical form, or matched by the handle
/// index) give one entry, and so do all blank handles together.
[[nodiscard]] std::vector<Participant> listedParticipants(const Conversation& conversation,
                                                          const std::vector<Message>& messages,
                                                          const std::set<std::string>& damaged = {});
/// A phone number in its compact "+" and digits form; anything else as trimmed.
[[nodiscard]] std::string displayHandle(std::string_view handle);
/// The notes in their current wording, repeats dropped, order kept.
[[nodiscard]] std::vector<std::string> normalizedSourceNotes(const std::vector<std::string>& notes);
/// "Messages on this computer", or "iPhone backup (encrypted, ID …4f0c9a1e)".
[[nodiscard]] std::string sourceDescription(const SourceInfo& source, bool encrypted);
/// "iOS 17.4" for a backup, "Linux 6.18" for this computer (the system it was read on); none
/// without a system version.
[[nodiscard]] std::optional<std::string> sourceSystemText(const SourceInfo& source);
/// Description, device name (scrubbed), system and when the source was captured.
[[nodiscard]] std::string sourceSummaryLine(const SourceInfo& source, bool encrypted,
                                            const RedactionTerms& terms,
                                            const WholeSecondDateFormatter& formatter);
/// The source paths of the fingerprints of decrypted copies.
[[nodiscard]] std::set<std::string> decryptedCopyPaths(const std::vector<SourceFingerprint>& fingerprints);
/// One row per file, two for a decrypted copy (as stored, then as decrypted); repeats once.
[[nodiscard]] std::vector<FingerprintRow> fingerprintDescription(
    const std::vector<SourceFingerprint>& fingerprints);
}  // namespace pelliton
