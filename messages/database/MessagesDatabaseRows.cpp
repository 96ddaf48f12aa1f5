/*
 * Turns rows of SQLite results into chat, message, attachment, member and sender records, and
 * holds the rules for handles, associated GUIDs and edit histories those records rest on. Several
 * row readers add to maps and sets the caller owns, so duplicates are noticed only while the same
 * set is passed from row to row. A message's text is settled first, from its text column or its
 * encoded body, because the stored edit history is then compared with it. Input that does not fit
 * becomes an empty optional, a default or a skipped row.
 */
#include "messages/database/MessagesDatabase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <sqlite3.h>

#include "messages/database/AppleTimestamp.h"
#include "messages/database/AttributedBodyDecoder.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Filled.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

/// A decimal integer with an optional sign and digits only, within 64 bits.
std::optional<std::int64_t> decimal(std::string_view text) {
    // std::from_chars takes a minus sign but no plus, so the plus is removed by hand; "+-5" is
    // refused here, or it would be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, so "12a" is no number; a value beyond 64 bits
    // arrives as an error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<Date> dateAllowingZero(const SQLiteRow& row, std::string_view name) {
    return AppleTimestamp::dateFromRealAllowingZero(MessagesDatabase::numericValue(row, name));
}

std::optional<Date> dateOrNever(const SQLiteRow& row, std::string_view name) {
    return AppleTimestamp::dateFromReal(MessagesDatabase::numericValue(row, name));
}

/// The normalised handle of the first column, else of the second.
std::optional<std::string> ownHandleOf(const SQLiteRow& row, std::string_view first,
                                       std::string_view second) {
    // Blank and placeholder values normalise to nothing, so they too fall through to the second
    // column.
    if (auto handle = MessagesDatabase::normalizeHandle(row.string(first))) return handle;
    return MessagesDatabase::normalizeHandle(row.string(second));
}

bool isPhoneLike(const std::string& key) {
    const std::string whole = HandleIdentity::canonical(key);
    std::string_view canonical = whole;
    if (canonical.starts_with('+')) canonical.remove_prefix(1);
    return !canonical.empty() &&
           std::all_of(canonical.begin(), canonical.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const platform::PropertyList* lookup(const platform::PropertyList::Dictionary& dictionary,
                                     std::string_view key) {
    for (const auto& [name, value] : dictionary) {
        if (name == key) return &value;
    }
    return nullptr;
}
}  // namespace

// The base class is initialised before the members, so the message is built from the reason before
// it is moved away.
MessagesDatabaseError::MessagesDatabaseError(Case kind, std::string reason)
    : std::runtime_error("Not a readable Messages database: " + reason),
      m_kind(kind),
      m_reason(std::move(reason)) {}

MessagesDatabaseError MessagesDatabaseError::notAMessagesDatabase(std::string reason) {
    return {Case::notAMessagesDatabase, std::move(reason)};
}

bool MessagesDatabase::ChatRecord::isGroup() const {
    // A stored style decides alone. Without one, a name or more than one member makes a group, and
    // refused members count: one handle and one refused member give 2.
    if (style) return *style == 43;
    return (displayName && !displayName->empty()) ||
           static_cast<std::int64_t>(handles.size()) + refusedMembers > 1;
}

std::optional<std::string> MessagesDatabase::ChatRecord::singleMemberHandle() const {
    // A refused member still belongs to the chat, so one remaining handle does not prove a chat
    // with a single member.
    if (handles.size() != 1 || refusedMembers > 0) return std::nullopt;
    return handles.front();
}

bool MessagesDatabase::MessageRecord::isReaction() const {
    return associatedMessageType >= 2000 && associatedMessageType <= 3999;
}

bool MessagesDatabase::MessageRecord::isUnsent() const {
    // An edit that left nothing counts as unsent even without a retraction date. Attachments are
    // not filled in by makeMessageRecord, so ask only once they have been added, or an edited
    // message with nothing but an attachment looks unsent.
    return dateRetracted || (dateEdited && text.empty() && !hasAttributedBody && !hasReadAttachments());
}

bool MessagesDatabase::MessageRecord::isEdited() const {
    // For a message with an edit date this is the exact opposite of isUnsent; change the two
    // conditions together.
    return dateEdited && !dateRetracted && (!text.empty() || hasAttributedBody || hasReadAttachments());
}

bool MessagesDatabase::MessageRecord::hasReadAttachments() const {
    return std::any_of(attachments.begin(), attachments.end(), [](const AttachmentRecord& record) {
        return !record.isLost;
    });
}

std::optional<std::string> MessagesDatabase::MessageRecord::associatedTargetGUID() const {
    if (!associatedMessageGUID) return std::nullopt;
    return MessagesDatabase::associatedTargetGUID(*associatedMessageGUID);
}

std::int64_t MessagesDatabase::MessageRecord::associatedPartIndex() const {
    return associatedMessageGUID ? MessagesDatabase::associatedPartIndex(*associatedMessageGUID) : 0;
}

std::optional<MessagesDatabase::ChatRecord> MessagesDatabase::makeChatRecord(const SQLiteRow& row) {
    const auto rowID = row.int64("rowid");
    if (!rowID) return std::nullopt;
    ChatRecord record;
    record.rowID = *rowID;
    const auto guid = row.string("guid");
    // The row id stands in for a missing or empty GUID, so row 7 becomes "chat-7" and the field is
    // not left blank.
    record.guid = guid && !guid->empty() ? *guid : "chat-" + std::to_string(*rowID);
    record.chatIdentifier = row.string("chat_identifier");
    record.displayName = row.text("display_name");
    record.serviceName = row.string("service_name");
    record.style = row.int64("style");
    if (auto groupID = row.string("group_id"); groupID && !groupID->empty())
        record.groupID = std::move(groupID);
    record.ownHandle = ownHandleOf(row, "last_addressed_handle", "account_login");
    return record;
}

std::optional<MessagesDatabase::MessageRecord> MessagesDatabase::makeMessageRecord(
    const SQLiteRow& row, std::unordered_set<std::int64_t>& read) {
    const auto rowID = row.int64("rowid");
    // Inserting the id is also the duplicate test: the first row with an id wins, and later ones
    // yield nothing.
    if (!rowID || !read.insert(*rowID).second) return std::nullopt;
    MessageRecord record;
    record.rowID = *rowID;

    const auto body = row.bytes("attributedBody");
    const bool hasBody = body && !body->empty();
    // guardedBlobColumn selects NULL for a blob over its cap but still reports the size, which is
    // how an oversized blob is told from an absent one.
    const bool bodyOverCap = row.int64("attributedBody_size").value_or(0) > blobLimit;
    const bool summaryOverCap = row.int64("message_summary_info_size").value_or(0) > blobLimit;
    // The column comes back as valid UTF-8, so without U+FFFC's bytes cleaning would only copy it.
    if (auto text = row.string("text"); text && text->find("\xEF\xBF\xBC") == std::string::npos) {
        record.text = std::move(*text);
    } else if (text) {
        record.text = AttributedBodyDecoder::cleanText(*text);
    }
    // Tested after cleaning, so the body also serves when cleaning leaves nothing of the text
    // column. Where text remains, the body is not decoded at all.
    if (record.text.empty() && hasBody) {
        if (auto decoded = AttributedBodyDecoder::decode(*body)) {
            record.text = std::move(*decoded);
        } else {
            record.bodyUndecodable = true;
        }
    }

    record.guid = row.string("guid");
    record.guidIsDamaged = row.holdsInvalidText("guid");
    record.date = dateAllowingZero(row, "date");
    record.dateRead = dateOrNever(row, "date_read");
    record.dateDelivered = dateOrNever(row, "date_delivered");
    record.dateEdited = dateOrNever(row, "date_edited");
    record.dateRetracted = dateOrNever(row, "date_retracted");
    record.isFromMe = row.bool_("is_from_me");
    record.service = row.string("service");
    record.handle = row.string("handle");
    record.handleRefused = row.bool_("handle_refused");
    record.threadOriginatorGUID = row.string("thread_originator_guid");
    // A body over the cap counts as present although its bytes were not read; otherwise an edited
    // message with such a body could pass for unsent.
    record.hasAttributedBody = hasBody || bodyOverCap;
    record.associatedMessageGUID = row.string("associated_message_guid");
    record.associatedMessageType = row.int64("associated_message_type").value_or(0);
    record.associatedMessageEmoji = row.string("associated_message_emoji");
    record.itemType = row.int64("item_type").value_or(0);
    record.cacheHasAttachments = row.int64("cache_has_attachments").value_or(0) != 0;
    record.groupActionType = row.int64("group_action_type").value_or(0);
    record.groupTitle = row.text("group_title");
    record.otherHandle = row.string("other_handle_id");
    record.otherHandleRefused = row.bool_("other_handle_refused");
    record.ownHandle = ownHandleOf(row, "destination_caller_id", "account");
    // Must follow the text steps above, since the newest stored version is dropped when it equals
    // the final text.
    if (const auto summary = row.bytes("message_summary_info"); summary && !summary->empty()) {
        record.previousVersions = decodeSummaryInfo(*summary, record.text);
    }
    // An oversized body matters only when no text was found elsewhere, while an oversized summary
    // means the earlier versions could not be read.
    record.oversizedData = (record.text.empty() && bodyOverCap) || summaryOverCap;
    return record;
}

void MessagesDatabase::makeAttachmentRecord(const SQLiteRow& row, PairSet& read,
                                            AttachmentsByMessage& byMessage) {
    const auto message = row.int64("message_id");
    const auto rowID = row.int64("rowid");
    if (!rowID) {
        // A join row whose attachment row is not there: a record the database lost, or never had.
        const auto named = row.int64("attachment_id");
        // Lost and present attachments share one set, so a pair is recorded once, by whichever row
        // comes first. An attachment joined to two messages makes two pairs and is kept for both.
        if (message && named && read.insert(Pair{*message, *named}).second)
            byMessage[*message].push_back(AttachmentRecord{.rowID = *named, .isLost = true});
        return;
    }
    if (!message || !read.insert(Pair{*message, *rowID}).second) return;
    byMessage[*message].push_back(AttachmentRecord{
        .rowID = *rowID,
        .guid = row.string("guid"),
        .storedPath = row.string("filename"),
        .mimeType = row.string("mime_type"),
        .totalBytes = row.int64("total_bytes"),
        .transferName = row.string("transfer_name"),
    });
}

void MessagesDatabase::readBoundsRow(const SQLiteRow& row, std::unordered_map<std::int64_t, Bounds>& bounds) {
    const auto chat = row.int64("chat_id");
    if (!chat) return;
    bounds[*chat] = Bounds{.count = row.int64("n").value_or(0),
                           .first = AppleTimestamp::dateFromRealAllowingZero(row.double_("first")),
                           .last = AppleTimestamp::dateFromRealAllowingZero(row.double_("last"))};
}

void MessagesDatabase::readMemberRow(
    const SQLiteRow& row, std::unordered_map<std::int64_t, std::vector<std::string>>& members,
    std::unordered_map<std::int64_t, std::unordered_set<std::string>>& seen) {
    const auto chat = row.int64("chat_id");
    auto handle = row.string("handle");
    if (!chat || !handle) return;
    // Duplicates are judged within one chat, so the same handle may appear in several chats; the
    // list keeps the order of the rows.
    if (seen[*chat].insert(*handle).second) members[*chat].push_back(std::move(*handle));
}

void MessagesDatabase::readParticipantRow(
    const SQLiteRow& row, std::unordered_map<std::int64_t, std::vector<ChatSender>>& participants) {
    const auto chat = row.int64("chat_id");
    auto handle = row.string("handle");
    if (!chat || !handle) return;
    // A missing "first" becomes the largest 64-bit value, which places that sender last in
    // ascending order.
    participants[*chat].push_back(ChatSender{row.int64("first").value_or(int64Max), std::move(*handle)});
}

void MessagesDatabase::tallyOwnHandle(const SQLiteRow& row, OwnHandleTally& counts) {
    const auto key = normalizeHandle(row.string("value"));
    if (!key) return;
    // The entry is made even when "n" is null or negative, so the handle stays a candidate with a
    // count of 0. Spellings that normalise alike, such as "p:123" and "123", add up under one key.
    std::int64_t count = counts[*key];
    if (const auto added = row.int64("n"); added && *added >= 0) {
        // Compared before adding, because signed overflow is undefined; the sum stops at the
        // largest value.
        count = count > int64Max - *added ? int64Max : count + *added;
    }
    counts[*key] = count;
}

bool MessagesDatabase::ownHandlePrecedes(const std::pair<std::string, std::int64_t>& a,
                                         const std::pair<std::string, std::int64_t>& b) {
    // The kind of handle outranks the count: a phone-like handle seen once precedes any other seen
    // 500 times. Counts decide within a kind, and byte order breaks ties, so the choice does not
    // depend on the order of the tally.
    const bool aPhone = isPhoneLike(a.first);
    const bool bPhone = isPhoneLike(b.first);
    if (aPhone != bPhone) return aPhone;
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
}

std::optional<std::string> MessagesDatabase::chooseOwnHandle(const OwnHandleTally& counts) {
    if (counts.empty()) return std::nullopt;
    std::vector<std::pair<std::string, std::int64_t>> entries(counts.begin(), counts.end());
    std::stable_sort(entries.begin(), entries.end(), ownHandlePrecedes);
    return entries.front().first;
}

std::optional<std::string> MessagesDatabase::normalizeHandle(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    std::string_view text = platform::Unicode::trimWhiteSpace(*value);
    if (text.empty()) return std::nullopt;
    // The length test leaves a bare two-character prefix in place. "E:me" becomes "me", the rest
    // keeping its case.
    if (text.size() >= 3) {
        const std::string prefix = platform::Unicode::asciiLowercased(text.substr(0, 2));
        if (prefix == "e:" || prefix == "p:") text.remove_prefix(2);
    }
    // Checked after the prefix is gone, so "p:0" and "p:e:" are refused just like "0" and "e:".
    if (text.empty() || platform::Unicode::asciiLowercased(text) == "e:" || text == "0") return std::nullopt;
    return std::string(text);
}

std::vector<std::string> MessagesDatabase::uniqueByCanonicalHandle(const std::vector<std::string>& handles,
                                                                   std::unordered_set<std::string>& seen) {
    std::vector<std::string> kept;
    for (const auto& handle : handles) {
        // Handles are compared in canonical form but kept as first spelled. The caller's set
        // carries over, so a handle from an earlier list is left out of a later one.
        if (seen.insert(HandleIdentity::canonical(handle)).second) kept.push_back(handle);
    }
    return kept;
}

std::string MessagesDatabase::guardedBlobColumn(std::string_view name, const std::set<std::string>& columns) {
    // clang-format off
    constexpr std::string_view missing = R"(NULL AS {}, NULL AS {}_size)";
    // A CASE without ELSE gives NULL, so a blob over 67108864 bytes is withheld while its size is
    // still reported. The query must name its message table "m". Both forms select the same two
    // result names, so makeMessageRecord can read either.
    constexpr std::string_view guarded = R"(CASE WHEN length(m.{}) <= 67108864 THEN m.{} END AS {}, CASE WHEN typeof(m.{}) = 'blob' THEN length(m.{}) END AS {}_size)";
    // clang-format on
    if (!columns.contains(platform::Unicode::asciiLowercased(name)))
        return platform::filled(missing, {name, name});
    return platform::filled(guarded, {name, name, name, name, name, name});
}

std::string MessagesDatabase::associatedTargetGUID(std::string_view guid) {
    // "bp:ABC" and "p:2/ABC" both give "ABC"; a "p:" value without a slash is returned whole.
    if (guid.starts_with("bp:")) return std::string(guid.substr(3));
    if (guid.starts_with("p:")) {
        const auto slash = guid.find('/');
        if (slash != std::string_view::npos) return std::string(guid.substr(slash + 1));
    }
    return std::string(guid);
}

std::int64_t MessagesDatabase::associatedPartIndex(std::string_view guid) {
    if (!guid.starts_with("p:")) return 0;
    const auto slash = guid.find('/');
    if (slash == std::string_view::npos) return 0;
    // In "p:12/ABC" the slash is at 4, so two characters from 2 give "12". An empty, malformed,
    // negative or over 10000 index becomes 0.
    const auto value = decimal(guid.substr(2, slash - 2));
    return value && *value >= 0 && *value <= 10000 ? *value : 0;
}

std::optional<double> MessagesDatabase::numericValue(const SQLiteRow& row, std::string_view name) {
    const int type = row.columnType(name);
    // SQLite can convert text to a number on reading, so the storage type is checked first and
    // anything but a number counts as no value.
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
    return row.double_(name);
}

std::optional<MessageVersion> MessagesDatabase::makeMessageVersion(
    const platform::PropertyList::Dictionary& entry) {
    const auto* textValue = lookup(entry, "t");
    if (!textValue) return std::nullopt;
    MessageVersion version;
    if (const auto* bytes = textValue->data()) {
        auto decoded = AttributedBodyDecoder::decode(*bytes);
        // A version whose text cannot be decoded is dropped whole, whereas an unusable date below
        // only leaves the date unset.
        if (!decoded) return std::nullopt;
        version.text = std::move(*decoded);
    } else if (const auto* text = textValue->string()) {
        version.text = AttributedBodyDecoder::cleanText(*text);
    } else {
        return std::nullopt;
    }
    if (const auto* dateValue = lookup(entry, "d")) {
        std::optional<double> number;
        if (const auto* integer = dateValue->integer()) number = static_cast<double>(*integer);
        if (const auto* real = dateValue->real()) number = *real;
        if (number && *number != 0 && std::isfinite(*number)) {
            // Large magnitudes are taken as nanoseconds: 7e17 becomes 7e8 seconds, while 7e8 stays
            // as it is. The range check comes after, so it sees seconds in both cases.
            const double seconds = std::abs(*number) > 1e11 ? *number / 1e9 : *number;
            const auto [earliest, latest] = AppleTimestamp::validRange();
            if (seconds >= earliest && seconds <= latest) version.date = seconds;
        } else if (const auto* date = dateValue->date()) {
            version.date = date->seconds;
        }
    }
    return version;
}

bool MessagesDatabase::summaryKeyPrecedes(std::string_view a, std::string_view b) {
    // Keys are ordered as numbers, so "2" precedes "10". Keys that are not numbers go last, and
    // equal values such as "01" and "1" fall back to text order.
    const std::int64_t left = decimal(a).value_or(int64Max);
    const std::int64_t right = decimal(b).value_or(int64Max);
    if (left != right) return left < right;
    return a < b;
}

std::vector<MessageVersion> MessagesDatabase::decodeSummaryInfo(std::span<const std::uint8_t> bytes,
                                                                std::string_view currentText) {
    const auto root = platform::PropertyList::parse(bytes);
    const auto* ec = root ? root->find("ec") : nullptr;
    if (!root || !root->dictionary() || !ec || !ec->dictionary()) return {};
    // A key met twice is read once, from its first entry, as a lookup would.
    std::vector<const std::pair<std::string, platform::PropertyList>*> parts;
    // These views, like the pointers in parts, refer into root, which must outlive them and stay
    // unchanged.
    std::unordered_set<std::string_view> keys;
    for (const auto& part : *ec->dictionary()) {
        if (keys.insert(part.first).second) parts.push_back(&part);
    }
    std::stable_sort(parts.begin(), parts.end(), [](const auto* left, const auto* right) {
        return summaryKeyPrecedes(left->first, right->first);
    });
    std::vector<MessageVersion> versions;
    for (const auto* part : parts) {
        const auto* entries = part->second.array();
        if (!entries) continue;
        std::vector<MessageVersion> partVersions;
        for (const auto& entry : *entries) {
            if (const auto* dictionary = entry.dictionary()) {
                if (auto version = makeMessageVersion(*dictionary))
                    partVersions.push_back(std::move(*version));
            }
        }
        // A last entry equal to the current text is the present version, not a previous one: "a",
        // "b" with current text "b" leaves "a". Earlier equal entries stay.
        if (!partVersions.empty() && partVersions.back().text == currentText) partVersions.pop_back();
        versions.insert(versions.end(), partVersions.begin(), partVersions.end());
    }
    return versions;
}
}  // namespace pelliton
