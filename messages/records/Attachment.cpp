/*
 * Converts an attachment to and from keyed JSON, builds one from loose inputs, and names its keys.
 * The constructor derives availability when the caller gives none, while the JSON reader takes it
 * from the data as it stands. The key texts are spelled out separately in the writer, the reader
 * and rawValue, so a renamed key must change in all three.
 */
#include "messages/records/Attachment.h"

#include "messages/records/KeyedCoding.h"

namespace pelliton {
// Availability falls back on the member localURL, not on the moved-from input; this works because
// localURL is declared before isAvailable and so is initialised first. An explicit false wins even
// when there is a URL.
Attachment::Attachment(Fields fields)
    : id(std::move(fields.id)),
      filename(std::move(fields.filename)),
      mimeType(std::move(fields.mimeType)),
      byteCount(fields.byteCount),
      localURL(std::move(fields.localURL)),
      isAvailable(fields.isAvailable.value_or(localURL.has_value())),
      storedPath(std::move(fields.storedPath)),
      sourceEntryID(std::move(fields.sourceEntryID)),
      isRecordLost(fields.isRecordLost) {}

// A missing MIME type counts as no image.
bool Attachment::isImage() const { return mimeType && mimeType->starts_with("image/"); }

nlohmann::json writeValue(const Attachment& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "id", value.id);
    KeyedCoding::put(json, "filename", value.filename);
    KeyedCoding::putOptional(json, "mimeType", value.mimeType);
    KeyedCoding::putOptional(json, "byteCount", value.byteCount);
    KeyedCoding::putOptional(json, "localURL", value.localURL);
    KeyedCoding::put(json, "isAvailable", value.isAvailable);
    KeyedCoding::putOptional(json, "storedPath", value.storedPath);
    KeyedCoding::putOptional(json, "sourceEntryID", value.sourceEntryID);
    if (value.isRecordLost) KeyedCoding::put(json, "isRecordLost", true);
    return json;
}

Attachment readValue(const nlohmann::json& json, Attachment*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // Starts from the default constructor, so isAvailable is exactly what was stored: true without
    // a URL survives a round trip.
    Attachment attachment;
    attachment.id = KeyedCoding::required<std::string>(object, "id");
    attachment.filename = KeyedCoding::required<std::string>(object, "filename");
    attachment.mimeType = KeyedCoding::optional<std::string>(object, "mimeType");
    attachment.byteCount = KeyedCoding::optional<std::int64_t>(object, "byteCount");
    attachment.localURL = KeyedCoding::optional<FileURL>(object, "localURL");
    attachment.isAvailable = KeyedCoding::required<bool>(object, "isAvailable");
    attachment.storedPath = KeyedCoding::optional<std::string>(object, "storedPath");
    attachment.sourceEntryID = KeyedCoding::optional<std::string>(object, "sourceEntryID");
    // The writer leaves this key out when the flag is false, so absence must read as false.
    attachment.isRecordLost = KeyedCoding::optional<bool>(object, "isRecordLost").value_or(false);
    return attachment;
}

std::string_view rawValue(Attachment::CodingKeys key) {
    switch (key) {
        case Attachment::CodingKeys::id: return "id";
        case Attachment::CodingKeys::filename: return "filename";
        case Attachment::CodingKeys::mimeType: return "mimeType";
        case Attachment::CodingKeys::byteCount: return "byteCount";
        case Attachment::CodingKeys::localURL: return "localURL";
        case Attachment::CodingKeys::isAvailable: return "isAvailable";
        case Attachment::CodingKeys::storedPath: return "storedPath";
        case Attachment::CodingKeys::sourceEntryID: return "sourceEntryID";
    }
    // Reached only by a value outside the enumerators.
    return {};
}
}  // namespace pelliton
