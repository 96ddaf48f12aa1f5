#include "messages/merge/LibraryMerge.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "messages/merge/MergeSupport.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Cancellation.h"
#include "platform/HashAll.h"

namespace pelliton::LibraryMerge {
namespace {
constexpr std::int64_t noRowID = std::numeric_limits<std::int64_t>::max();
constexpr double contentWindow = 2.0;
constexpr std::size_t cancellationStride = 1000;

struct Item {
    std::size_t source = 0;
    std::int64_t rowID = 0;
    const Message* message = nullptr;
};

// Views into the messages or into `KeyTexts`, both alive for the whole merge.
struct ContentKey {
    std::string_view sender;
    std::string_view text;
    std::int64_t bucket = 0;
    friend bool operator==(const ContentKey&, const ContentKey&) = default;
};

struct ContentKeyHash {
    std::size_t operator()(const ContentKey& key) const noexcept {
        return platform::hashAll(key.sender, key.text, key.bucket);
    }
};

// An empty GUID names no message: copies are never matched through it.
bool hasGUID(const Message& message) { return message.guid.has_value() && !message.guid->empty(); }

// The canonical forms a merge needs, each computed once: most texts are their own NFC form and
// are used in place; senders repeat, so their keys are kept by handle.
class KeyTexts {
public:
    std::string_view text(std::string_view original) {
        if (platform::Unicode::isASCII(original)) return original;
        std::string key = MergeSupport::textKey(original);
        if (key == original) return original;
        return m_stored.emplace_back(std::move(key));
    }
    std::string_view sender(const Message& message) {
        if (message.isFromMe) return ReactionEvent::ownerActorKey;
        auto found = m_senders.find(message.sender.handle);
        if (found == m_senders.end()) {
            found = m_senders.emplace(message.sender.handle, HandleIdentity::canonical(message.sender.handle))
                        .first;
        }
        return found->second;
    }

private:
    std::deque<std::string> m_stored;
    std::unordered_map<std::string, std::string> m_senders;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// floor(date × 0.5), saturated: a far date never overflows, a non-finite one never is cast.
std::int64_t bucketOf(Date date) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    if (!std::isfinite(date)) return date > 0 ? highest : lowest;
    const double bucket = std::floor(date * 0.5);
    if (bucket <= -9.2e18) return lowest;
    if (bucket >= 9.2e18) return highest;
    return static_cast<std::int64_t>(bucket);
}

std::int64_t saturatedAdd(std::int64_t value, std::int64_t step) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(value, step, &sum)) return value;
    return sum;
}

bool itemBefore(const Item& a, const Item& b) {
    if (MergeSupport::dateBefore(a.message->date, b.message->date)) return true;
    if (MergeSupport::dateBefore(b.message->date, a.message->date)) return false;
    if (a.source != b.source) return a.source < b.source;
    return a.rowID < b.rowID;
}

struct GUIDEntry;

struct Group {
    std::vector<Item> items;
    std::vector<std::size_t> sources;                 // a group holds at most one copy per list
    std::vector<const GUIDEntry*> registeredUnder{};  // at most one per copy
    [[nodiscard]] bool holds(std::size_t source) const {
        return std::find(sources.begin(), sources.end(), source) != sources.end();
    }
};

// The groups registered under one GUID, with a cursor per list: groups only ever gain lists,
// so the first group without a given list never moves back.
struct GUIDEntry {
    std::vector<std::size_t> groups;
    std::vector<std::pair<std::size_t, std::size_t>> cursors;  // (list, position); few lists per GUID

    std::size_t& cursor(std::size_t source) {
        for (auto& [list, position] : cursors) {
            if (list == source) return position;
        }
        return cursors.emplace_back(source, 0).second;
    }
};

// The groups founded under one content key, oldest first. Founders join in date order, so
// walking from the newest, the first group without the copy's list decides: either its founder
// is close enough, or every older one is too far. `skip` jumps over runs of groups that already
// hold a list (a disjoint-set over positions, per list), so many copies cost no more than one.
struct KeyEntry {
    std::vector<std::size_t> groups;
    std::unordered_map<std::size_t, std::unordered_map<std::size_t, std::size_t>> skip;

    // The newest position at or below `start` whose group does not hold `source`; -1 for none.
    std::ptrdiff_t newestWithout(std::ptrdiff_t start, std::size_t source, const std::vector<Group>& all) {
        // Most walks end at once, before any link is needed.
        if (start >= 0 && !all[groups[static_cast<std::size_t>(start)]].holds(source)) {
            const auto links = skip.find(source);
            if (links == skip.end() || !links->second.contains(static_cast<std::size_t>(start))) return start;
        }
        auto& links = skip[source];
        std::vector<std::size_t> walked;
        std::ptrdiff_t position = start;
        while (position >= 0) {
            const auto index = static_cast<std::size_t>(position);
            if (const auto link = links.find(index); link != links.end()) {
                walked.push_back(index);
                position = static_cast<std::ptrdiff_t>(link->second) - 1;
                continue;
            }
            if (!all[groups[index]].holds(source)) break;
            links.emplace(index, index);
            walked.push_back(index);
            position -= 1;
        }
        // Path compression: every position walked now points past the run.
        for (const auto index : walked) links[index] = static_cast<std::size_t>(position + 1);
        return position;
    }
};

class Grouping {
public:
    explicit Grouping(std::size_t items) {
        m_groups.reserve(items);
        m_byGUID.reserve(items);
        m_byKey.reserve(items);
    }

    void add(const Item& item) {
        const Message& message = *item.message;
        const bool withGUID = hasGUID(message);
        const std::string_view guidKey = withGUID ? m_texts.text(*message.guid) : std::string_view();
        if (withGUID) {
            if (const auto group = groupByGUID(guidKey, item.source)) {
                join(*group, item, guidKey, withGUID);
                return;
            }
        }
        ContentKey key{m_texts.sender(message), m_texts.text(message.text), bucketOf(message.date)};
        if (const auto group = groupByContent(key, item, withGUID)) {
            join(*group, item, guidKey, withGUID);
            return;
        }
        found(item, std::move(key), guidKey, withGUID);
    }

    std::vector<Group>& groups() { return m_groups; }

private:
    std::optional<std::size_t> groupByGUID(std::string_view guidKey, std::size_t source) {
        const auto found = m_byGUID.find(guidKey);
        if (found == m_byGUID.end()) return std::nullopt;
        GUIDEntry& entry = found->second;
        std::size_t& position = entry.cursor(source);
        while (position < entry.groups.size() && m_groups[entry.groups[position]].holds(source)) ++position;
        if (position == entry.groups.size()) return std::nullopt;
        return entry.groups[position];
    }

    std::optional<std::size_t> groupByContent(const ContentKey& key, const Item& item, bool withGUID) {
        const Date date = item.message->date;
        if (!std::isfinite(date)) return std::nullopt;  // never within 2.0 s of anything
        auto& index = withGUID ? m_byKeyWithoutGUID : m_byKey;
        ContentKey probe = key;
        for (const std::int64_t step : {0, -1, 1}) {
            probe.bucket = saturatedAdd(key.bucket, step);
            if (step != 0 && probe.bucket == key.bucket) continue;
            const auto found = index.find(probe);
            if (found == index.end()) continue;
            KeyEntry& entry = found->second;
            const auto position = entry.newestWithout(
                static_cast<std::ptrdiff_t>(entry.groups.size()) - 1, item.source, m_groups);
            if (position < 0) continue;
            const std::size_t group = entry.groups[static_cast<std::size_t>(position)];
            if (std::fabs(date - m_groups[group].items.front().message->date) <= contentWindow) return group;
        }
        return std::nullopt;
    }

    void found(const Item& item, ContentKey key, std::string_view guidKey, bool withGUID) {
        const std::size_t number = m_groups.size();
        m_groups.push_back(Group{{item}, {item.source}, {}});
        if (withGUID) register_(guidKey, number);
        if (!withGUID) m_byKeyWithoutGUID[key].groups.push_back(number);
        m_byKey[key].groups.push_back(number);
    }

    void join(std::size_t group, const Item& item, std::string_view guidKey, bool withGUID) {
        m_groups[group].items.push_back(item);
        m_groups[group].sources.push_back(item.source);
        if (withGUID) register_(guidKey, group);
    }

    void register_(std::string_view guidKey, std::size_t group) {
        auto found = m_byGUID.find(guidKey);
        if (found == m_byGUID.end()) found = m_byGUID.emplace(std::string(guidKey), GUIDEntry{}).first;
        GUIDEntry& entry = found->second;
        auto& registered = m_groups[group].registeredUnder;
        if (std::find(registered.begin(), registered.end(), &entry) != registered.end()) return;
        registered.push_back(&entry);
        entry.groups.push_back(group);
    }

    KeyTexts m_texts;
    std::vector<Group> m_groups;
    std::unordered_map<std::string, GUIDEntry, TextHash, std::equal_to<>> m_byGUID;
    std::unordered_map<ContentKey, KeyEntry, ContentKeyHash> m_byKey;
    std::unordered_map<ContentKey, KeyEntry, ContentKeyHash> m_byKeyWithoutGUID;
};

std::vector<Item> collectItems(const std::vector<std::vector<Message>>& lists) {
    std::vector<Item> items;
    KeyTexts ids;
    for (std::size_t source = 0; source < lists.size(); ++source) {
        std::unordered_set<std::string_view> seen;
        seen.reserve(lists[source].size());
        for (const Message& message : lists[source]) {
            if (!seen.insert(ids.text(message.id)).second) continue;
            items.push_back(Item{source, rowIDFromMessageID(message.id), &message});
        }
    }
    return items;
}

struct Kept {
    Message message;
    std::size_t source = 0;
    std::int64_t rowID = 0;
};
}  // namespace

namespace {
enum class Singles { copy, take };

// Copies from one list never group: a group holds at most one copy per list. Every message is
// its own group, already in the result's order, so it is kept as it is, without the grouping's
// indexes or a move through a sort.
MergedMessages singleList(const std::vector<Message>& list, const std::vector<Item>& items, Singles singles) {
    MergedMessages result;
    const bool inPlace =
        singles == Singles::take && items.size() == list.size() &&
        std::equal(items.begin(), items.end(), list.begin(), [](const Item& item, const Message& message) {
            return item.message == &message;
        });
    if (inPlace) {
        result.messages = std::move(const_cast<std::vector<Message>&>(list));
    } else {
        result.messages.reserve(items.size());
        for (std::size_t position = 0; position < items.size(); ++position) {
            if (position % cancellationStride == cancellationStride - 1) platform::checkCancellation();
            const Message* message = items[position].message;
            result.messages.push_back(singles == Singles::take
                                          ? std::move(*const_cast<Message*>(message))
                                          : combineCopies(std::vector<const Message*>{message}));
        }
    }
    for (std::size_t position = 0; position < result.messages.size(); ++position) {
        if (position % cancellationStride == cancellationStride - 1) platform::checkCancellation();
        const Message& message = result.messages[position];
        result.sources[message.id] = {message.source};
    }
    return result;
}

MergedMessages mergeLists(const std::vector<std::vector<Message>>& lists, Singles singles) {
    // 1. Items, each id once per list. 2. Sorted by date, list and row.
    std::vector<Item> items = collectItems(lists);
    // Each list comes in date order, so with one list the sort has nothing to do.
    if (!std::is_sorted(items.begin(), items.end(), itemBefore))
        std::stable_sort(items.begin(), items.end(), itemBefore);
    // 3. The first cancellation test.
    platform::checkCancellation();
    if (lists.size() == 1) return singleList(lists.front(), items, singles);
    // 4. Grouping by GUID, else by content.
    Grouping grouping(items.size());
    for (std::size_t position = 0; position < items.size(); ++position) {
        if (position % cancellationStride == cancellationStride - 1) platform::checkCancellation();
        grouping.add(items[position]);
    }
    // 5. One message per group.
    MergedMessages result;
    std::vector<Kept> kept;
    auto& groups = grouping.groups();
    kept.reserve(groups.size());
    for (std::size_t number = 0; number < groups.size(); ++number) {
        if (number % cancellationStride == cancellationStride - 1) platform::checkCancellation();
        auto& groupItems = groups[number].items;
        std::stable_sort(groupItems.begin(), groupItems.end(), [](const Item& a, const Item& b) {
            if (a.source != b.source) return a.source < b.source;
            return a.rowID < b.rowID;
        });
        std::vector<const Message*> copies;
        copies.reserve(groupItems.size());
        for (const Item& item : groupItems) copies.push_back(item.message);
        // A message that had no other copy is moved out when the caller gave its lists away;
        // they are not const then.
        Message merged = copies.size() == 1 && singles == Singles::take
                             ? std::move(*const_cast<Message*>(copies.front()))
                             : combineCopies(copies);
        result.duplicatesRemoved += static_cast<std::int64_t>(copies.size()) - 1;
        std::vector<SourceKind> kinds;
        for (const Message* copy : copies) {
            if (std::find(kinds.begin(), kinds.end(), copy->source) == kinds.end())
                kinds.push_back(copy->source);
        }
        result.sources[merged.id] = std::move(kinds);
        if (copies.size() > 1) {
            const std::string mergedKey = MergeSupport::textKey(merged.id);
            for (std::size_t copy = 1; copy < copies.size(); ++copy) {
                if (MergeSupport::textKey(copies[copy]->id) != mergedKey)
                    result.aliases[copies[copy]->id] = merged.id;
            }
        }
        kept.push_back(Kept{std::move(merged), groupItems.front().source, groupItems.front().rowID});
    }
    // 6. Chronological, ties by the primary copy's list and row. Positions are sorted rather
    // than the messages, which are large to move.
    std::vector<std::size_t> order(kept.size());
    for (std::size_t position = 0; position < order.size(); ++position) order[position] = position;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        const Kept& a = kept[left];
        const Kept& b = kept[right];
        if (MergeSupport::dateBefore(a.message.date, b.message.date)) return true;
        if (MergeSupport::dateBefore(b.message.date, a.message.date)) return false;
        if (a.source != b.source) return a.source < b.source;
        return a.rowID < b.rowID;
    });
    result.messages.reserve(kept.size());
    for (const std::size_t position : order) result.messages.push_back(std::move(kept[position].message));
    return result;
}

}  // namespace

MergedMessages merge(const std::vector<std::vector<Message>>& lists) {
    return mergeLists(lists, Singles::copy);
}

MergedMessages merge(std::vector<std::vector<Message>>&& lists) {
    std::vector<std::vector<Message>> given = std::move(lists);  // owned, so never const
    return mergeLists(given, Singles::take);
}

std::int64_t rowIDFromMessageID(std::string_view id) {
    const auto colon = id.rfind(':');
    std::string_view part = colon == std::string_view::npos ? id : id.substr(colon + 1);
    // from_chars takes a "-" but not a "+"; a "+" must be followed by a digit, not a sign.
    if (!part.empty() && part.front() == '+') {
        part.remove_prefix(1);
        if (part.empty() || part.front() < '0' || part.front() > '9') return noRowID;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return noRowID;
    return value;
}
}  // namespace pelliton::LibraryMerge
