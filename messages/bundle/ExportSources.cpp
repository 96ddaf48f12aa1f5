/*
 * Works out who took part in an export and describes where its data came from. Handles are
 * compared in canonical form and by a looser match to find repeats, and the first one met is kept.
 * The source texts build on each other: sourceSummaryLine joins the description, device name,
 * system and capture time into one line. The functions share no state, and the lists they return
 * keep the order of first appearance, so the order of sources and messages decides which entry
 * wins.
 */
#include "messages/bundle/ExportSources.h"

#include <algorithm>
#include <set>

#include "messages/library/LibraryText.h"
#include "messages/records/ParticipantList.h"
#include "messages/records/RankedHandleIndex.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Joined.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
namespace Unicode = platform::Unicode;

bool isOwnMessage(const Message& message) { return message.isFromMe || message.sender.isMe; }

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are gone by now, so "/a/b/" gives "b"; a path of slashes alone is down to
    // one and has no name.
    if (path == "/") return {};
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

/// The last `count` characters (grapheme clusters) of `text`.
std::string characterSuffix(std::string_view text, std::size_t count) {
    const std::vector<std::size_t> cuts = Unicode::characterBoundaries(text);
    // The cuts hold both ends of the text, so there is one more cut than characters. With 10
    // characters and a count of 8, the suffix starts at cuts[2].
    const std::size_t characters = cuts.size() - 1;
    if (characters <= count) return std::string(text);
    return std::string(text.substr(cuts[characters - count]));
}

// Strips U+0020 only; tabs and other white space stay. The view points into the argument's text,
// which must outlive it.
std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}
}  // namespace

std::vector<Participant> listedParticipants(const Conversation& conversation,
                                            const std::vector<Message>& messages,
                                            const std::set<std::string>& damaged) {
    std::vector<Participant> listed;
    std::set<std::string> seenCanonical;
    RankedHandleIndex<bool> index;
    const auto consider = [&](const Participant& participant) {
        const std::string canonical = HandleIdentity::canonical(participant.handle);
        if (seenCanonical.contains(canonical)) return;
        // A handle spelled differently can have its own canonical form and still match the index,
        // so both checks are needed.
        if (ParticipantList::lookUpFlag(participant.handle, index)) return;
        seenCanonical.insert(canonical);
        ParticipantList::recordFlag(participant.handle, true, index);
        listed.push_back(participant);
    };
    // Participants go first, so their record wins over an event's or a sender's for the same
    // person.
    for (const Participant& participant : conversation.participants)
        if (!participant.isMe) consider(participant);
    for (const ConversationEvent& event : conversation.events) {
        for (const auto* person : {&event.actor, &event.target}) {
            if (*person && !(*person)->isMe && !(*person)->handle.empty()) consider(**person);
        }
    }
    std::set<std::string> senderHandles;
    for (const Message& message : messages) {
        if (isOwnMessage(message) || damaged.contains(message.id)) continue;
        // Repeated spellings skip the lookups in consider. The set is filled after the checks
        // above, so the handle of an own or damaged message does not hide a later message from
        // that same handle.
        if (!senderHandles.insert(message.sender.handle).second) continue;
        consider(message.sender);
    }
    return listed;
}

std::optional<std::string> usableOwnerHandle(const std::optional<std::string>& handle) {
    if (!handle) return std::nullopt;
    const std::string trimmed(Unicode::trimWhiteSpace(*handle));
    // " Me " is trimmed and lowercased for the test and gives none; a usable handle keeps its own
    // case.
    if (trimmed.empty() || Unicode::lowercased(trimmed) == "me") return std::nullopt;
    return trimmed;
}

std::optional<std::string> primaryOwnerHandle(const std::vector<SourceInfo>& sources,
                                              const std::vector<Message>& messages) {
    for (const SourceInfo& source : sources) {
        if (auto handle = usableOwnerHandle(source.ownerHandle)) return handle;
    }
    for (const Message& message : messages) {
        if (!isOwnMessage(message)) continue;
        if (auto handle = usableOwnerHandle(message.sender.handle)) return handle;
    }
    return std::nullopt;
}

std::vector<std::string> ownerHandles(const std::vector<SourceInfo>& sources,
                                      const std::vector<Message>& messages) {
    std::vector<std::string> candidates;
    const auto consider = [&](const std::optional<std::string>& handle) {
        auto usable = usableOwnerHandle(handle);
        // Exact repeats go here, so the pairwise comparison below runs once per spelling rather
        // than once per message.
        if (usable && std::find(candidates.begin(), candidates.end(), *usable) == candidates.end())
            candidates.push_back(std::move(*usable));
    };
    for (const SourceInfo& source : sources) consider(source.ownerHandle);
    for (const Message& message : messages) {
        if (isOwnMessage(message)) consider(message.sender.handle);
    }
    std::vector<std::string> keys;
    std::vector<std::string> result;
    for (const std::string& candidate : candidates) {
        const std::string key = HandleIdentity::canonical(candidate);
        const bool known = std::any_of(keys.begin(), keys.end(), [&](const std::string& earlier) {
            // Equal keys are the quick test; sameHandle can also match keys that differ. The key
            // serves only for comparing, and the result shows the handle as first met.
            return earlier == key || HandleIdentity::sameHandle(earlier, key, std::nullopt);
        });
        if (known) continue;
        keys.push_back(key);
        result.push_back(displayHandle(candidate));
    }
    return result;
}

// "+1 (555) 010-0199" becomes "+15550100199". "Bank 24-7" loses its separators only in the compact
// copy, which is not all digits, so it comes back as trimmed.
std::string displayHandle(std::string_view handle) {
    const std::string trimmed(Unicode::trimWhiteSpace(handle));
    if (trimmed.find('@') != std::string::npos) return trimmed;
    std::string compact;
    // Steps by code point, because some separators take several bytes in UTF-8. nextCodePoint
    // moves offset on, and the bytes between start and offset are copied unchanged.
    for (std::size_t offset = 0; offset < trimmed.size();) {
        const std::size_t start = offset;
        const char32_t c = Unicode::nextCodePoint(trimmed, offset);
        if (c == U' ' || c == U'-' || c == U'(' || c == U')' || c == U'.' || c == 0x00A0 || c == 0x2009 ||
            c == 0x202F)
            continue;
        compact.append(trimmed, start, offset - start);
    }
    // One leading "+" is allowed; a "+" alone leaves no digits and falls back to the trimmed text.
    const std::string_view digits =
        std::string_view(compact).substr(!compact.empty() && compact[0] == '+' ? 1 : 0);
    const bool allDigits =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), Unicode::isASCIIDigit);
    return allDigits ? compact : trimmed;
}

std::vector<std::string> normalizedSourceNotes(const std::vector<std::string>& notes) {
    static constexpr std::string_view oldWording =
        "Calls not available: the call history could not be read, so no calls are included";
    static constexpr std::string_view newWording =
        "Calls not available from this source: its call history could not be read";
    std::vector<std::string> result;
    for (std::string note : notes) {
        // The search resumes after the inserted text, and whatever surrounds the old wording in
        // the note stays.
        for (std::size_t at = note.find(oldWording); at != std::string::npos;
             at = note.find(oldWording, at + newWording.size()))
            note.replace(at, oldWording.size(), newWording);
        // Checked after the rewording, so an old and a new note that now read alike become one.
        if (std::find(result.begin(), result.end(), note) == result.end()) result.push_back(std::move(note));
    }
    return result;
}

std::string sourceDescription(const SourceInfo& source, bool encrypted) {
    switch (source.kind) {
        case SourceKind::macMessages: return "Messages on this computer";
        case SourceKind::iPhoneBackup: break;
    }
    std::vector<std::string> parts;
    if (encrypted) parts.emplace_back("encrypted");
    const std::string folder = lastPathComponent(source.path);
    if (!folder.empty()) {
        // Characters, not bytes, are counted: a name of 8 is shown whole, and "abcdefghijkl"
        // becomes "…efghijkl".
        const bool longName = Unicode::characterCount(folder) > 8;
        parts.push_back("ID " + (longName ? "…" + characterSuffix(folder, 8) : folder));
    }
    // Reached for an unencrypted backup whose path is empty or just slashes.
    if (parts.empty()) return "iPhone backup";
    return "iPhone backup (" + platform::joined(parts, ", ") + ")";
}

std::optional<std::string> sourceSystemText(const SourceInfo& source) {
    if (!source.systemVersion) return std::nullopt;
    const std::string trimmed(trimSpaces(*source.systemVersion));
    if (trimmed.empty()) return std::nullopt;
    // This computer's database was read on the system it runs on, whose version the source records.
    const std::string system =
        source.kind == SourceKind::iPhoneBackup ? "iOS" : std::string(LibraryText::ThisComputer::systemName);
    // For a backup, "17.4" becomes "iOS 17.4", while "ios 17.4" is returned as it stands instead
    // of getting the name twice.
    if (Unicode::lowercased(trimmed).starts_with(Unicode::lowercased(system))) return trimmed;
    return system + " " + trimmed;
}

std::string sourceSummaryLine(const SourceInfo& source, bool encrypted, const RedactionTerms& terms,
                              const WholeSecondDateFormatter& formatter) {
    std::vector<std::string> parts{sourceDescription(source, encrypted)};
    if (source.deviceName && !source.deviceName->empty())
        parts.push_back(terms.isEmpty() ? *source.deviceName
                                        : terms.scrub(std::string_view(*source.deviceName)));
    if (auto system = sourceSystemText(source)) parts.push_back(std::move(*system));
    if (source.capturedAt) {
        const std::string_view verb = source.kind == SourceKind::iPhoneBackup ? "backup " : "read ";
        parts.push_back(std::string(verb) + formatter.string(*source.capturedAt));
    }
    std::string line;
    // The description is never empty, so an empty line marks the first part, which gets no comma.
    for (const std::string& part : parts) line += (line.empty() ? "" : ", ") + part;
    return line;
}

std::set<std::string> decryptedCopyPaths(const std::vector<SourceFingerprint>& fingerprints) {
    std::set<std::string> paths;
    for (const SourceFingerprint& fingerprint : fingerprints) {
        if (fingerprint.isDecryptedCopy) paths.insert(fingerprint.sourcePath);
    }
    return paths;
}

std::vector<FingerprintRow> fingerprintDescription(const std::vector<SourceFingerprint>& fingerprints) {
    std::vector<SourceFingerprint> unique;
    for (const SourceFingerprint& fingerprint : fingerprints) {
        // Fingerprints are compared with ==, not by digest alone, and the first of equal ones
        // keeps its place.
        if (std::find(unique.begin(), unique.end(), fingerprint) == unique.end())
            unique.push_back(fingerprint);
    }
    std::vector<FingerprintRow> rows;
    for (const SourceFingerprint& fingerprint : unique) {
        if (!fingerprint.isDecryptedCopy) {
            rows.push_back({fingerprint.fileName, fingerprint.sha256, fingerprint.sourcePath});
            continue;
        }
        // The stored path is named only when it differs from the file name: "sms.db" stored as
        // "ab12" is labelled "sms.db (as stored, encrypted; file ab12)".
        const bool namesStoredFile = fingerprint.storedPath && !fingerprint.storedPath->empty() &&
                                     *fingerprint.storedPath != fingerprint.fileName;
        const std::string stored = namesStoredFile ? "; file " + *fingerprint.storedPath : "";
        // The stored digest may be missing and then reads "Not recorded", so a decrypted copy
        // still gets its two rows.
        rows.push_back({fingerprint.fileName + " (as stored, encrypted" + stored + ")",
                        fingerprint.storedSHA256.value_or("Not recorded"),
                        fingerprint.sourcePath});
        rows.push_back(
            {fingerprint.fileName + " (decrypted by Pelliton)", fingerprint.sha256, fingerprint.sourcePath});
    }
    return rows;
}
}  // namespace pelliton
