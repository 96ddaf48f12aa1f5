/*
 * Works out which reactions to a message are still in force, words them for display, and converts
 * single events to and from JSON. The three public text methods differ only in the name lookup
 * they hand to `texts`, which calls `replay` and then builds one text for each surviving entry.
 * `replay` sorts by date itself, so callers may pass events in any order; input order decides only
 * between events that sort as equal. Nothing is kept between calls.
 */
#include "messages/records/ReactionEvent.h"

#include <algorithm>
#include <compare>
#include <numeric>

#include "messages/records/KeyedCoding.h"
#include "messages/records/RecordTexts.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
constexpr std::int64_t sticker = 2007;
// Both the top of the tapback range and the one kind whose removals also compare the emoji.
constexpr std::int64_t emojiReaction = 2006;

// Kind 2007 lies outside this range, so stickers pile up in `replay` instead of replacing one
// another.
bool isTapback(std::int64_t kind) { return kind >= 2000 && kind <= emojiReaction; }

/// Undated events first, then by date; a total order even for NaN, so sorting stays defined.
bool sortsBefore(const ReactionEvent& left, const ReactionEvent& right) {
    // Two undated events compare false both ways and so count as equal, which leaves their order
    // to the stable sort.
    if (!left.date || !right.date) return !left.date && right.date;
    return std::weak_order(*left.date, *right.date) < 0;
}

// Actor, part and kind must all agree before a removal can take an entry back.
bool removes(const ReactionEvent& removal, const std::string& key, const ReactionEvent::Active& entry) {
    if (entry.actor != key || entry.event.part != removal.part || entry.event.kind != removal.kind)
        return false;
    // A removal of kind 2006 without an emoji matches whichever emoji the entry holds.
    if (removal.kind != emojiReaction || !removal.emoji) return true;
    // Normalising both sides lets composed and decomposed spellings of the same emoji match. An
    // entry without an emoji never matches a removal that names one.
    return entry.event.emoji &&
           platform::Unicode::nfc(*entry.event.emoji) == platform::Unicode::nfc(*removal.emoji);
}

// Names come from the first source that shows something: the owner label, then `lookUp`, then the
// raw handle, then the unknown label.
std::vector<std::string> texts(
    const std::vector<ReactionEvent>& events,
    const std::function<std::optional<std::string>(const ReactionEvent&)>& lookUp) {
    std::vector<std::string> result;
    for (const ReactionEvent::Active& entry : ReactionEvent::replay(events)) {
        const ReactionEvent& event = entry.event;
        std::string name;
        // Owner events never reach `lookUp`, so no supplied name can replace the owner label.
        if (event.isFromMe) {
            name = RecordTexts::me;
        } else if (auto found = lookUp(event); found && !RecordTexts::isBlank(*found)) {
            name = std::move(*found);
        } else if (!RecordTexts::isBlank(event.actorHandle)) {
            name = event.actorHandle;
        } else {
            name = RecordTexts::unknownPerson;
        }
        // Kind 2000 on part 1 by Ann gives "Loved (item 2) by Ann".
        result.push_back(RecordTexts::reactionText(
            ReactionEvent::kindLabel(event.kind, event.emoji), RecordTexts::reactionItem(event.part), name));
    }
    return result;
}
}  // namespace

ReactionEvent::ReactionEvent(Fields fields)
    : guid(std::move(fields.guid)),
      date(fields.date),
      actorHandle(std::move(fields.actorHandle)),
      actorName(std::move(fields.actorName)),
      isFromMe(fields.isFromMe),
      kind(fields.kind),
      part(clampedPart(fields.part)),
      emoji(std::move(fields.emoji)),
      isRemoval(fields.isRemoval) {}

std::string ReactionEvent::kindLabel(std::int64_t kind, const std::optional<std::string>& emoji) {
    return RecordTexts::reactionLabel(kind, emoji);
}

// Out-of-range values fall back to 0 rather than to the nearest bound: 10001 becomes 0, not 10000.
std::int64_t ReactionEvent::clampedPart(std::int64_t part) { return part >= 0 && part <= maxPart ? part : 0; }

// The owner's handle is ignored, so owner events share one key whatever handle they carry. Other
// events share a key when their canonical handles are equal, and then replace or remove each
// other's reactions.
std::string ReactionEvent::actorKey(const ReactionEvent& event) {
    if (event.isFromMe) return std::string(ownerActorKey);
    return HandleIdentity::canonical(event.actorHandle);
}

std::vector<ReactionEvent::Active> ReactionEvent::replay(const std::vector<ReactionEvent>& events) {
    // Sorting indices leaves the caller's events untouched and avoids moving whole events around.
    std::vector<std::size_t> order(events.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stability matters: an addition and its removal with the same date must keep their input
    // order, or the reaction would survive.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        return sortsBefore(events[left], events[right]);
    });
    std::vector<Active> active;
    for (const std::size_t index : order) {
        const ReactionEvent& event = events[index];
        std::string key = actorKey(event);
        if (event.isRemoval) {
            // The search runs from the newest entry back, so one removal undoes one addition:
            // after two equal stickers and one removal, the first sticker stays.
            const auto latest = std::find_if(active.rbegin(), active.rend(), [&](const Active& entry) {
                return removes(event, key, entry);
            });
            // A reverse iterator's `base()` points one element past it, hence the `next`. A
            // removal without a match is dropped: after 2000, then 2001, removing 2000 leaves 2001
            // in force.
            if (latest != active.rend()) active.erase(std::next(latest).base());
            continue;
        }
        if (isTapback(event.kind)) {
            // One tapback per person and part: a newer one replaces the older, whatever its kind.
            std::erase_if(active, [&](const Active& entry) {
                return entry.actor == key && entry.event.part == event.part && isTapback(entry.event.kind);
            });
        }
        // A replacing tapback goes to the end of the list and does not inherit the place of the
        // one it replaced.
        active.push_back(Active{event, std::move(key)});
    }
    return active;
}

std::vector<std::string> ReactionEvent::reactionTexts(const std::vector<ReactionEvent>& events) {
    return texts(events, [](const ReactionEvent& event) { return event.actorName; });
}

std::vector<std::string> ReactionEvent::activeSummary(
    const std::vector<ReactionEvent>& events, const std::unordered_map<std::string, std::string>& names) {
    return texts(events, [&](const ReactionEvent& event) -> std::optional<std::string> {
        if (!names.empty()) {
            // The map is searched by canonical handle, so keys in any other form are missed.
            const auto found = names.find(HandleIdentity::canonical(event.actorHandle));
            // A blank name found here still hides the event's own name; `texts` then falls back to
            // the handle.
            if (found != names.end()) return found->second;
        }
        return event.actorName;
    });
}

std::vector<std::string> ReactionEvent::summary(
    const std::vector<ReactionEvent>& events,
    const std::function<std::optional<std::string>(const ReactionEvent&)>& name) {
    // `name` must hold a callable as soon as a reaction by someone other than the owner is in
    // force.
    return texts(events, name);
}

// The key strings here and in `readValue` must stay the same, or stored events no longer load.
nlohmann::json writeValue(const ReactionEvent& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::putOptional(json, "guid", value.guid);
    KeyedCoding::putOptional(json, "date", value.date);
    KeyedCoding::put(json, "actorHandle", value.actorHandle);
    KeyedCoding::putOptional(json, "actorName", value.actorName);
    KeyedCoding::put(json, "isFromMe", value.isFromMe);
    KeyedCoding::put(json, "kind", value.kind);
    KeyedCoding::put(json, "part", value.part);
    KeyedCoding::putOptional(json, "emoji", value.emoji);
    KeyedCoding::put(json, "isRemoval", value.isRemoval);
    return json;
}

// The unnamed pointer is never read; it only selects the overload by result type.
ReactionEvent readValue(const nlohmann::json& json, ReactionEvent*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // Field by field: decoding keeps `part` as written, unlike the constructor.
    ReactionEvent event;
    event.guid = KeyedCoding::optional<std::string>(object, "guid");
    event.date = KeyedCoding::optional<Date>(object, "date");
    event.actorHandle = KeyedCoding::required<std::string>(object, "actorHandle");
    event.actorName = KeyedCoding::optional<std::string>(object, "actorName");
    event.isFromMe = KeyedCoding::required<bool>(object, "isFromMe");
    event.kind = KeyedCoding::required<std::int64_t>(object, "kind");
    // A stored 20000 stays 20000 here, and `reactionItem` then gives it no item text.
    event.part = KeyedCoding::required<std::int64_t>(object, "part");
    event.emoji = KeyedCoding::optional<std::string>(object, "emoji");
    event.isRemoval = KeyedCoding::required<bool>(object, "isRemoval");
    return event;
}

std::string_view rawValue(ReactionEvent::CodingKeys key) {
    switch (key) {
        case ReactionEvent::CodingKeys::guid: return "guid";
        case ReactionEvent::CodingKeys::date: return "date";
        case ReactionEvent::CodingKeys::actorHandle: return "actorHandle";
        case ReactionEvent::CodingKeys::actorName: return "actorName";
        case ReactionEvent::CodingKeys::isFromMe: return "isFromMe";
        case ReactionEvent::CodingKeys::kind: return "kind";
        case ReactionEvent::CodingKeys::part: return "part";
        case ReactionEvent::CodingKeys::emoji: return "emoji";
        case ReactionEvent::CodingKeys::isRemoval: return "isRemoval";
    }
    return {};
}
}  // namespace pelliton
