#include "messages/merge/LibraryMerge.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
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

struct ContentKey {
    std::string sender;
    std::string text;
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

std::string senderKey(const Message& message) {
    if (message.isFromMe) return std::string(ReactionEvent::ownerActorKey);
    return HandleIdentity::canonical(message.sender.handle);
}

// floor(date × 0.5), saturated: a far date never overflows, a non-finite one never is cast.
std::int64_t bucketOf(Date date) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    if (std::isnan(date)) return lowest;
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

struct Group {
    std::vector<Item> items;
    std::vector<std::size_t> sources;  // a group holds at most one copy per list
    [[nodiscard]] bool holds(std::size_t source) const {
        return std::find(sources.begin(), sources.end(), source) != sources.end();
    }
};

// The groups registered under one GUID, with a cursor per list: groups only ever gain lists,
// so the first group without a given list never moves back.
struct GUIDEntry {
    std::vector<std::size_t> groups;
    std::unordered_set<std::size_t> registered;
    std::unordered_map<std::size_t, std::size_t> cursor;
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
    void add(const Item& item) {
        const Message& message = *item.message;
        const bool withGUID = hasGUID(message);
        std::string guidKey = withGUID ? MergeSupport::textKey(*message.guid) : std::string();
        if (withGUID) {
            if (const auto group = groupByGUID(guidKey, item.source)) {
                join(*group, item, guidKey, withGUID);
                return;
            }
        }
        ContentKey key{senderKey(message), MergeSupport::textKey(message.text), bucketOf(message.date)};
        if (const auto group = groupByContent(key, item, withGUID)) {
            join(*group, item, guidKey, withGUID);
            return;
        }
        found(item, std::move(key), guidKey, withGUID);
    }

    std::vector<Group>& groups() { return m_groups; }

private:
    std::optional<std::size_t> groupByGUID(const std::string& guidKey, std::size_t source) {
        const auto found = m_byGUID.find(guidKey);
        if (found == m_byGUID.end()) return std::nullopt;
        GUIDEntry& entry = found->second;
        std::size_t& position = entry.cursor[source];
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

    void found(const Item& item, ContentKey key, const std::string& guidKey, bool withGUID) {
        const std::size_t number = m_groups.size();
        m_groups.push_back(Group{{item}, {item.source}});
        if (withGUID) register_(guidKey, number);
        if (!withGUID) m_byKeyWithoutGUID[key].groups.push_back(number);
        m_byKey[std::move(key)].groups.push_back(number);
    }

    void join(std::size_t group, const Item& item, const std::string& guidKey, bool withGUID) {
        m_groups[group].items.push_back(item);
        m_groups[group].sources.push_back(item.source);
        if (withGUID) register_(guidKey, group);
    }

    void register_(const std::string& guidKey, std::size_t group) {
        GUIDEntry& entry = m_byGUID[guidKey];
        if (entry.registered.insert(group).second) entry.groups.push_back(group);
    }

    std::vector<Group> m_groups;
    std::unordered_map<std::string, GUIDEntry> m_byGUID;
    std::unordered_map<ContentKey, KeyEntry, ContentKeyHash> m_byKey;
    std::unordered_map<ContentKey, KeyEntry, ContentKeyHash> m_byKeyWithoutGUID;
};

std::vector<Item> collectItems(const std::vector<std::vector<Message>>& lists) {
    std::vector<Item> items;
    for (std::size_t source = 0; source < lists.size(); ++source) {
        std::unordered_set<std::string> seen;
        for (const Message& message : lists[source]) {
            if (!seen.insert(MergeSupport::textKey(message.id)).second) continue;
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

MergedMessages merge(const std::vector<std::vector<Message>>& lists) {
    // 1. Items, each id once per list. 2. Sorted by date, list and row.
    std::vector<Item> items = collectItems(lists);
    std::stable_sort(items.begin(), items.end(), itemBefore);
    // 3. The first cancellation test.
    platform::checkCancellation();
    // 4. Grouping by GUID, else by content.
    Grouping grouping;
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
        Message merged = combineCopies(copies);
        result.duplicatesRemoved += static_cast<std::int64_t>(copies.size()) - 1;
        std::vector<SourceKind> kinds;
        for (const Message* copy : copies) {
            if (std::find(kinds.begin(), kinds.end(), copy->source) == kinds.end())
                kinds.push_back(copy->source);
        }
        result.sources[merged.id] = std::move(kinds);
        const std::string mergedKey = MergeSupport::textKey(merged.id);
        for (std::size_t copy = 1; copy < copies.size(); ++copy) {
            if (MergeSupport::textKey(copies[copy]->id) != mergedKey)
                result.aliases[copies[copy]->id] = merged.id;
        }
        kept.push_back(Kept{std::move(merged), groupItems.front().source, groupItems.front().rowID});
    }
    // 6. Chronological, ties by the primary copy's list and row.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (MergeSupport::dateBefore(a.message.date, b.message.date)) return true;
        if (MergeSupport::dateBefore(b.message.date, a.message.date)) return false;
        if (a.source != b.source) return a.source < b.source;
        return a.rowID < b.rowID;
    });
    result.messages.reserve(kept.size());
    for (Kept& entry : kept) result.messages.push_back(std::move(entry.message));
    return result;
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
