/*
 * Holds what to black out in one message, decides which messages that applies to, and converts it
 * and its ranges to and from JSON. Constructors, `setRanges` and JSON reading all pass through
 * `normalizedRanges`, so code using the ranges can rely on bounds that are not negative and not
 * reversed.
 */
#include "messages/records/Redaction.h"

#include <algorithm>

#include "messages/records/KeyedCoding.h"
#include "messages/records/Message.h"

namespace pelliton {
// `terms`, `textSHA256` and `wordsOnly` keep their defaults and must be assigned afterwards.
Redaction::Redaction(std::string messageID, std::vector<HalfOpenRange> ranges, bool redactText,
                     bool redactAttachments)
    : messageID(std::move(messageID)),
      redactText(redactText),
      redactAttachments(redactAttachments),
      m_ranges(normalizedRanges(std::move(ranges))) {}

Redaction::Redaction(const Message& message, std::vector<HalfOpenRange> ranges, bool redactText,
                     bool redactAttachments)
    : Redaction(message.evidenceID, std::move(ranges), redactText, redactAttachments) {}

std::vector<HalfOpenRange> Redaction::normalizedRanges(std::vector<HalfOpenRange> ranges) {
    for (HalfOpenRange& range : ranges) {
        const std::int64_t lower = std::max<std::int64_t>(range.lowerBound(), 0);
        // The upper bound is compared with the raised lower bound, so -5 to 3 becomes 0 to 3, and
        // -5 to -2 becomes the empty range 0 to 0.
        range = HalfOpenRange(lower, std::max(range.upperBound(), lower));
    }
    return ranges;
}

void Redaction::setRanges(std::vector<HalfOpenRange> ranges) {
    m_ranges = normalizedRanges(std::move(ranges));
}

// Checking `mergedIDs` too keeps a redaction working when its message has been merged into
// another.
bool Redaction::appliesTo(const Message& message) const {
    return messageID == message.id || messageID == message.evidenceID ||
           std::find(message.mergedIDs.begin(), message.mergedIDs.end(), messageID) !=
               message.mergedIDs.end();
}

nlohmann::json writeValue(const HalfOpenRange& value) {
    return nlohmann::json::array({value.lowerBound(), value.upperBound()});
}

HalfOpenRange readValue(const nlohmann::json& json, HalfOpenRange*) {
    if (!json.is_array() || json.size() != 2) KeyedCoding::detail::failType("an array of two integers");
    std::int64_t bounds[2] = {0, 0};
    for (std::size_t index = 0; index < 2; ++index) {
        try {
            bounds[index] = KeyedCoding::decodeInteger(json[index]);
        } catch (const DecodingError& error) {
            // The index is added to the error so that it tells which of the two bounds failed.
            throw error.inside("[" + std::to_string(index) + "]");
        }
    }
    // Equal bounds pass as an empty range. Negative ones pass too: [-5, 3] is returned as it
    // stands and becomes 0 to 3 only once `setRanges` takes it.
    if (bounds[0] > bounds[1]) {
        throw DecodingError(
            DecodingError::Case::dataCorrupted, "", "range has its lower bound above its upper bound");
    }
    return HalfOpenRange(bounds[0], bounds[1]);
}

nlohmann::json writeValue(const Redaction& value) {
    // The ranges exactly as held: writing never normalises.
    nlohmann::json json = nlohmann::json::object();
    // `readValue` looks up these same keys, so a key renamed in one place alone would be lost or
    // read as its default.
    KeyedCoding::put(json, "messageID", value.messageID);
    KeyedCoding::put(json, "ranges", value.ranges());
    KeyedCoding::put(json, "redactText", value.redactText);
    KeyedCoding::put(json, "redactAttachments", value.redactAttachments);
    KeyedCoding::put(json, "terms", value.terms);
    KeyedCoding::putOptional(json, "textSHA256", value.textSHA256);
    KeyedCoding::put(json, "wordsOnly", value.wordsOnly);
    return json;
}

Redaction readValue(const nlohmann::json& json, Redaction*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    Redaction redaction;
    redaction.messageID = KeyedCoding::required<std::string>(object, "messageID");
    // Going through `setRanges` matters, since stored ranges may hold negative bounds.
    redaction.setRanges(KeyedCoding::optional<std::vector<HalfOpenRange>>(object, "ranges")
                            .value_or(std::vector<HalfOpenRange>{}));
    // Defaulting to true errs towards hiding: with neither this member nor ranges present, the
    // whole text is redacted.
    redaction.redactText = KeyedCoding::optional<bool>(object, "redactText").value_or(true);
    redaction.redactAttachments = KeyedCoding::optional<bool>(object, "redactAttachments").value_or(false);
    redaction.terms =
        KeyedCoding::optional<std::vector<std::string>>(object, "terms").value_or(std::vector<std::string>{});
    redaction.textSHA256 = KeyedCoding::optional<std::string>(object, "textSHA256");
    redaction.wordsOnly = KeyedCoding::optional<bool>(object, "wordsOnly").value_or(false);
    return redaction;
}
}  // namespace pelliton
