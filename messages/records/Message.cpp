/*
 * Builds messages, answers questions about their identity and earlier texts, and gives them a
 * keyed form and a hash. A message comes into being in two ways: the constructor derives a missing
 * evidence ID and merged list from the guid and id, while reading takes both from the JSON and
 * derives nothing. Writing, reading and hashing each name the fields one by one, so a new field
 * has to be added to all three by hand, whereas equality picks it up by itself.
 */
#include "messages/records/Message.h"

#include <algorithm>

#include "messages/records/KeyedCoding.h"
#include "messages/records/RecordHashing.h"

namespace pelliton {
// Members are initialised in the order the class declares them, not the order of this list. The
// fallbacks for evidenceID and mergedIDs therefore read the members guid and id, which are already
// set; fields.guid and fields.id have been moved from by then. Both must stay declared after id
// and guid. With id "42", guid "ABC" and neither optional given, evidenceID becomes "guid:ABC" and
// mergedIDs holds just "42". An evidenceID that is present but empty is kept as it is.
Message::Message(Fields fields)
    : id(std::move(fields.id)),
      guid(std::move(fields.guid)),
      date(fields.date),
      dateRead(fields.dateRead),
      dateDelivered(fields.dateDelivered),
      dateEdited(fields.dateEdited),
      sender(std::move(fields.sender)),
      isFromMe(fields.isFromMe),
      service(fields.service),
      text(std::move(fields.text)),
      attachments(std::move(fields.attachments)),
      isEdited(fields.isEdited),
      isUnsent(fields.isUnsent),
      reactions(std::move(fields.reactions)),
      replyToGUID(std::move(fields.replyToGUID)),
      source(fields.source),
      evidenceID(fields.evidenceID ? std::move(*fields.evidenceID) : evidenceKey(guid, id)),
      dateUnsent(fields.dateUnsent),
      previousVersions(std::move(fields.previousVersions)),
      bodyUndecodable(fields.bodyUndecodable),
      recoveredText(std::move(fields.recoveredText)),
      mergedIDs(fields.mergedIDs ? std::move(*fields.mergedIDs) : std::vector<std::string>{id}) {}

std::string Message::evidenceKey(const std::optional<std::string>& guid, std::string_view id) {
    // An empty guid counts as none, or every message with one would share the key "guid:". The
    // prefixes keep the two kinds apart: guid "7" gives "guid:7", while id "7" without a guid
    // gives "id:7".
    if (guid && !guid->empty()) return "guid:" + *guid;
    return "id:" + std::string(id);
}

// Returns copies of the texts alone; the dates of the versions are not carried along.
std::vector<std::string> Message::previousTexts() const {
    std::vector<std::string> texts;
    texts.reserve(previousVersions.size());
    for (const MessageVersion& version : previousVersions) texts.push_back(version.text);
    return texts;
}

// Dates held before the call are lost, so passing the result of previousTexts back in keeps the
// texts and their order but leaves each version undated.
void Message::setPreviousTexts(const std::vector<std::string>& texts) {
    previousVersions.clear();
    for (const std::string& text : texts)
        previousVersions.push_back(MessageVersion{.date = {}, .text = text});
}

// The id is compared on its own because mergedIDs is a public field that need not contain it: a
// default-built message has an empty list, and a read one has whatever the JSON held. The evidence
// ID has to be given with its prefix, so for guid "ABC" the text "guid:ABC" matches through it and
// a bare "ABC" does not.
bool Message::matchesID(std::string_view text) const {
    return text == id || text == evidenceID ||
           std::find(mergedIDs.begin(), mergedIDs.end(), text) != mergedIDs.end();
}

// The key names are the stored format and must stay the same as those in readValue. Fields written
// with put always get a key, which the reader relies on, since it demands each of them; fields
// written with putOptional may be missing.
nlohmann::json writeValue(const Message& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "id", value.id);
    KeyedCoding::putOptional(json, "guid", value.guid);
    KeyedCoding::put(json, "date", value.date);
    KeyedCoding::putOptional(json, "dateRead", value.dateRead);
    KeyedCoding::putOptional(json, "dateDelivered", value.dateDelivered);
    KeyedCoding::putOptional(json, "dateEdited", value.dateEdited);
    KeyedCoding::put(json, "sender", value.sender);
    KeyedCoding::put(json, "isFromMe", value.isFromMe);
    KeyedCoding::put(json, "service", value.service);
    KeyedCoding::put(json, "text", value.text);
    KeyedCoding::put(json, "attachments", value.attachments);
    KeyedCoding::put(json, "isEdited", value.isEdited);
    KeyedCoding::put(json, "isUnsent", value.isUnsent);
    KeyedCoding::put(json, "reactions", value.reactions);
    KeyedCoding::putOptional(json, "replyToGUID", value.replyToGUID);
    KeyedCoding::put(json, "source", value.source);
    KeyedCoding::put(json, "evidenceID", value.evidenceID);
    KeyedCoding::putOptional(json, "dateUnsent", value.dateUnsent);
    KeyedCoding::put(json, "previousVersions", value.previousVersions);
    KeyedCoding::put(json, "bodyUndecodable", value.bodyUndecodable);
    KeyedCoding::putOptional(json, "recoveredText", value.recoveredText);
    KeyedCoding::put(json, "mergedIDs", value.mergedIDs);
    // These two lists are not among the constructor's inputs, so whoever builds a message sets
    // them afterwards; they are stored like the other required members.
    KeyedCoding::put(json, "reactionEvents", value.reactionEvents);
    KeyedCoding::put(json, "recoveredTextSources", value.recoveredTextSources);
    return json;
}

Message readValue(const nlohmann::json& json, Message*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // Filled field by field instead of through the constructor, so evidenceID and mergedIDs come
    // back exactly as stored and are never recomputed from guid and id. JSON lacking either one
    // fails. Members are read in turn, and the first bad one throws, so no half-read message
    // reaches the caller.
    Message message;
    message.id = KeyedCoding::required<std::string>(object, "id");
    message.guid = KeyedCoding::optional<std::string>(object, "guid");
    message.date = KeyedCoding::required<Date>(object, "date");
    message.dateRead = KeyedCoding::optional<Date>(object, "dateRead");
    message.dateDelivered = KeyedCoding::optional<Date>(object, "dateDelivered");
    message.dateEdited = KeyedCoding::optional<Date>(object, "dateEdited");
    message.sender = KeyedCoding::required<Participant>(object, "sender");
    message.isFromMe = KeyedCoding::required<bool>(object, "isFromMe");
    message.service = KeyedCoding::required<Service>(object, "service");
    message.text = KeyedCoding::required<std::string>(object, "text");
    message.attachments = KeyedCoding::required<std::vector<Attachment>>(object, "attachments");
    message.isEdited = KeyedCoding::required<bool>(object, "isEdited");
    message.isUnsent = KeyedCoding::required<bool>(object, "isUnsent");
    message.reactions = KeyedCoding::required<std::vector<std::string>>(object, "reactions");
    message.replyToGUID = KeyedCoding::optional<std::string>(object, "replyToGUID");
    message.source = KeyedCoding::required<SourceKind>(object, "source");
    message.evidenceID = KeyedCoding::required<std::string>(object, "evidenceID");
    message.dateUnsent = KeyedCoding::optional<Date>(object, "dateUnsent");
    message.previousVersions = KeyedCoding::required<std::vector<MessageVersion>>(object, "previousVersions");
    message.bodyUndecodable = KeyedCoding::required<bool>(object, "bodyUndecodable");
    message.recoveredText = KeyedCoding::optional<std::string>(object, "recoveredText");
    message.mergedIDs = KeyedCoding::required<std::vector<std::string>>(object, "mergedIDs");
    message.reactionEvents = KeyedCoding::required<std::vector<ReactionEvent>>(object, "reactionEvents");
    message.recoveredTextSources =
        KeyedCoding::required<std::vector<SourceKind>>(object, "recoveredTextSources");
    return message;
}
}  // namespace pelliton

// Covers the same fields as equality, which keeps the rule that equal messages have equal hashes.
// A field that equality ignored must not be added here.
std::size_t std::hash<pelliton::Message>::operator()(const pelliton::Message& message) const noexcept {
    std::size_t hasher = platform::hashAll(message.id,
                                           message.guid,
                                           message.date,
                                           message.dateRead,
                                           message.dateDelivered,
                                           message.dateEdited,
                                           message.sender,
                                           message.isFromMe,
                                           message.service,
                                           message.text);
    // Attachments and earlier versions go through their own helpers, which update the running hash
    // in place; the fields between them are hashed as a group and then combined into it.
    pelliton::hashAttachments(hasher, message.attachments);
    platform::detail::hashCombine(hasher,
                                  platform::hashAll(message.isEdited,
                                                    message.isUnsent,
                                                    message.reactions,
                                                    message.replyToGUID,
                                                    message.source,
                                                    message.evidenceID,
                                                    message.dateUnsent));
    pelliton::hashMessageVersions(hasher, message.previousVersions);
    platform::detail::hashCombine(hasher,
                                  platform::hashAll(message.bodyUndecodable,
                                                    message.recoveredText,
                                                    message.mergedIDs,
                                                    message.reactionEvents,
                                                    message.recoveredTextSources));
    return hasher;
}
