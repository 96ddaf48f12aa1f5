#include "messages/merge/LibraryMerge.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sys/mman.h>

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
    explicit KeyTexts(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : m_stored(memory) {}

    std::string_view text(std::string_view original) {
        if (platform::Unicode::isASCII(original)) return original;
        const std::string key = MergeSupport::textKey(original);
        if (key == original) return original;
        return m_stored.emplace_back(std::string_view(key));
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
    std::pmr::deque<std::pmr::string> m_stored;
    std::unordered_map<std::string, std::string> m_senders;
};

// Memory mapped in large blocks and given back to the system when freed: the grouping's indexes
// take as much as a third of the messages, and are gone before the merged list is made.
class MappedPages final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t /*alignment: at most a page*/) override {
        void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return block;
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t) override { ::munmap(block, bytes); }
    [[nodiscard]] bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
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

// A list of plain values kept in place while it holds one: most groups, GUIDs and content keys
// have exactly one entry, and a heap block for each would cost more than the grouping itself.
template <class T>
class SmallList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>);

public:
    SmallList() = default;
    SmallList(std::initializer_list<T> values) {
        for (const T& value : values) push_back(value);
    }
    SmallList(SmallList&& other) noexcept { take(other); }
    SmallList& operator=(SmallList&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    SmallList(const SmallList&) = delete;
    SmallList& operator=(const SmallList&) = delete;
    ~SmallList() { release(); }

    T& push_back(const T& value) {
        if (m_size == m_capacity) grow();
        return data()[m_size++] = value;
    }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] T* data() { return m_heap ? m_heap : &m_inline; }
    [[nodiscard]] const T* data() const { return m_heap ? m_heap : &m_inline; }
    [[nodiscard]] T* begin() { return data(); }
    [[nodiscard]] T* end() { return data() + m_size; }
    [[nodiscard]] const T* begin() const { return data(); }
    [[nodiscard]] const T* end() const { return data() + m_size; }
    [[nodiscard]] T& operator[](std::size_t index) { return data()[index]; }
    [[nodiscard]] const T& operator[](std::size_t index) const { return data()[index]; }
    [[nodiscard]] const T& front() const { return data()[0]; }

private:
    void grow() {
        const std::size_t capacity = m_capacity * 2;
        T* block = std::allocator<T>().allocate(capacity);
        std::memcpy(static_cast<void*>(block), data(), m_size * sizeof(T));
        release();
        m_heap = block;
        m_capacity = capacity;
    }
    void release() {
        if (m_heap) std::allocator<T>().deallocate(m_heap, m_capacity);
        m_heap = nullptr;
        m_capacity = 1;
    }
    void take(SmallList& other) {
        m_inline = other.m_inline;
        m_heap = std::exchange(other.m_heap, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 1);
    }

    T m_inline{};
    T* m_heap = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 1;
};

struct GUIDEntry;

struct Group {
    SmallList<Item> items;                          // a group holds at most one copy per list
    SmallList<const GUIDEntry*> registeredUnder{};  // at most one per copy
    [[nodiscard]] bool holds(std::size_t source) const {
        return std::any_of(
            items.begin(), items.end(), [source](const Item& item) { return item.source == source; });
    }
};

// Where a list's walk over a GUID's groups has got to.
struct Cursor {
    std::size_t list = 0;
    std::size_t position = 0;
};

// The groups registered under one GUID, with a cursor per list: groups only ever gain lists,
// so the first group without a given list never moves back.
struct GUIDEntry {
    SmallList<std::size_t> groups;
    SmallList<Cursor> cursors;  // few lists per GUID

    std::size_t& cursor(std::size_t source) {
        for (auto& [list, position] : cursors) {
            if (list == source) return position;
        }
        return cursors.push_back({source, 0}).position;
    }
};

// The groups founded under one content key, oldest first. Founders join in date order, so
// walking from the newest, the first group without the copy's list decides: either its founder
// is close enough, or every older one is too far. `skip` jumps over runs of groups that already
// hold a list (a disjoint-set over positions, per list), so many copies cost no more than one.
struct KeyEntry {
    SmallList<std::size_t> groups;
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

    /// The groups, the indexes left behind to go with the grouping.
    std::vector<Group> takeGroups() { return std::move(m_groups); }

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
        m_groups.push_back(Group{{item}, {}});
        if (withGUID) register_(guidKey, number);
        if (!withGUID) m_byKeyWithoutGUID[key].groups.push_back(number);
        m_byKey[key].groups.push_back(number);
    }

    void join(std::size_t group, const Item& item, std::string_view guidKey, bool withGUID) {
        m_groups[group].items.push_back(item);
        if (withGUID) register_(guidKey, group);
    }

    void register_(std::string_view guidKey, std::size_t group) {
        auto found = m_byGUID.find(guidKey);
        if (found == m_byGUID.end()) found = m_byGUID.emplace(guidKey, GUIDEntry{}).first;
        GUIDEntry& entry = found->second;
        auto& registered = m_groups[group].registeredUnder;
        if (std::find(registered.begin(), registered.end(), &entry) != registered.end()) return;
        registered.push_back(&entry);
        entry.groups.push_back(group);
    }

    MappedPages m_pages;
    std::pmr::monotonic_buffer_resource m_arena{std::size_t{1} << 20, &m_pages};
    KeyTexts m_texts{&m_arena};
    std::vector<Group> m_groups;
    // Keyed by views into the messages or `m_texts`, which outlive the grouping's use of them.
    std::pmr::unordered_map<std::string_view, GUIDEntry, TextHash, std::equal_to<>> m_byGUID{&m_arena};
    std::pmr::unordered_map<ContentKey, KeyEntry, ContentKeyHash> m_byKey{&m_arena};
    std::pmr::unordered_map<ContentKey, KeyEntry, ContentKeyHash> m_byKeyWithoutGUID{&m_arena};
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

}  // namespace

namespace {
enum class Singles { copy, take };

// The dates, both included, of the merged messages a merge keeps; an open side keeps every date.
struct KeptDates {
    std::optional<Date> start;
    std::optional<Date> end;

    [[nodiscard]] bool all() const { return !start && !end; }
    [[nodiscard]] bool contains(Date date) const {
        return !(start && date < *start) && !(end && date > *end);
    }
};

// Copies from one list never group: a group holds at most one copy per list. Every message is
// its own group, already in the result's order, so it is kept as it is, without the grouping's
// indexes or a move through a sort.
MergedMessages singleList(const std::vector<Message>& list, std::vector<Item> items, Singles singles,
                          KeptDates kept) {
    MergedMessages result;
    if (!kept.all())
        std::erase_if(items, [&](const Item& item) { return !kept.contains(item.message->date); });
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

MergedMessages mergeLists(const std::vector<std::vector<Message>>& lists, Singles singles, KeptDates kept) {
    // 1. Items, each id once per list. 2. Sorted by date, list and row.
    std::vector<Item> items = collectItems(lists);
    // Each list comes in date order, so with one list the sort has nothing to do.
    if (!std::is_sorted(items.begin(), items.end(), itemBefore))
        std::stable_sort(items.begin(), items.end(), itemBefore);
    // 3. The first cancellation test.
    platform::checkCancellation();
    if (lists.size() == 1) return singleList(lists.front(), std::move(items), singles, kept);
    // 4. Grouping by GUID, else by content.
    std::vector<Group> groups;
    {
        Grouping grouping(items.size());
        for (std::size_t position = 0; position < items.size(); ++position) {
            if (position % cancellationStride == cancellationStride - 1) platform::checkCancellation();
            grouping.add(items[position]);
        }
        groups = grouping.takeGroups();
    }
    // 5. Each group's copies in list and row order, the first being the one kept; the kinds of
    // source and the aliases of its copies, in the order the groups were founded. A group whose
    // kept copy is dated outside the dates kept is left out whole.
    MergedMessages result;
    std::vector<std::size_t> order;
    order.reserve(groups.size());
    for (std::size_t number = 0; number < groups.size(); ++number) {
        if (number % cancellationStride == cancellationStride - 1) platform::checkCancellation();
        auto& groupItems = groups[number].items;
        std::stable_sort(groupItems.begin(), groupItems.end(), [](const Item& a, const Item& b) {
            if (a.source != b.source) return a.source < b.source;
            return a.rowID < b.rowID;
        });
        const Message& primary = *groupItems.front().message;
        if (!kept.contains(primary.date)) continue;
        order.push_back(number);
        result.duplicatesRemoved += static_cast<std::int64_t>(groupItems.size()) - 1;
        std::vector<SourceKind> kinds;
        for (const Item& item : groupItems) {
            if (std::find(kinds.begin(), kinds.end(), item.message->source) == kinds.end())
                kinds.push_back(item.message->source);
        }
        result.sources[primary.id] = std::move(kinds);
        if (groupItems.size() > 1) {
            const std::string mergedKey = MergeSupport::textKey(primary.id);
            for (std::size_t copy = 1; copy < groupItems.size(); ++copy) {
                if (MergeSupport::textKey(groupItems[copy].message->id) != mergedKey)
                    result.aliases[groupItems[copy].message->id] = primary.id;
            }
        }
    }
    // 6. Chronological, ties by the kept copy's list and row. The groups are ordered first and
    // each message is then made once, in its place: the messages are large to move.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
        const Item& a = groups[left].items.front();
        const Item& b = groups[right].items.front();
        if (MergeSupport::dateBefore(a.message->date, b.message->date)) return true;
        if (MergeSupport::dateBefore(b.message->date, a.message->date)) return false;
        if (a.source != b.source) return a.source < b.source;
        return a.rowID < b.rowID;
    });
    result.messages.reserve(order.size());
    std::vector<const Message*> copies;
    for (std::size_t position = 0; position < order.size(); ++position) {
        if (position % cancellationStride == cancellationStride - 1) platform::checkCancellation();
        const auto& groupItems = groups[order[position]].items;
        copies.clear();
        for (const Item& item : groupItems) copies.push_back(item.message);
        // A message that had no other copy is moved out when the caller gave its lists away;
        // they are not const then.
        result.messages.push_back(copies.size() == 1 && singles == Singles::take
                                      ? std::move(*const_cast<Message*>(copies.front()))
                                      : combineCopies(copies));
    }
    return result;
}

}  // namespace

MergedMessages merge(const std::vector<std::vector<Message>>& lists) {
    return mergeLists(lists, Singles::copy, {});
}

MergedMessages merge(std::vector<std::vector<Message>>&& lists) {
    return merge(std::move(lists), std::nullopt, std::nullopt);
}

MergedMessages merge(std::vector<std::vector<Message>>&& lists, std::optional<Date> start,
                     std::optional<Date> end) {
    std::vector<std::vector<Message>> given = std::move(lists);  // owned, so never const
    return mergeLists(given, Singles::take, KeptDates{start, end});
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
