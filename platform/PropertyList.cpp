// Binary property lists: the format notes in CFBinaryPList.c of Apple's CoreFoundation sources
// (https://opensource.apple.com/source/CF/CF-1153.18/CFBinaryPList.c).
#include "platform/PropertyList.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <plist/plist.h>

namespace platform {
namespace {
// The trailer is a fixed block at the very end of the data. It holds the widths, counts and
// offsets that readTrailer needs before any object can be located.
constexpr std::size_t trailerSize = 32;
constexpr std::string_view binaryMagic = "bplist00";

// Folds the bytes in from the most significant end: 0x01 0x02 with width 2 gives 0x0102, or 258.
// There is no bounds check here, so callers must already know that offset + width lies inside the
// data. A width above 8 would shift the leading bytes out of the result.
std::uint64_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < width; ++index) value = (value << 8) | bytes[offset + index];
    return value;
}

/// One object of a binary property list, as far as the walk needs it.
struct BinaryObject {
    // Byte position of the first reference, meaningful only when referenceCount is not zero.
    std::size_t referencesStart = 0;
    std::uint64_t referenceCount = 0;  // keys and values of a dictionary both count
    std::uint64_t keyCount = 0;        // dictionaries: the first references are keys
    std::uint64_t payload = 0;         // data and strings: their bytes
};

// Walks the object graph directly in the raw bytes, without building any values, so that a
// damaged, cyclic, too deep or hugely expanding list is refused before libplist sees it. The
// trailer has to be accepted first, because every later read relies on the widths and table bounds
// it sets. The span is not owned, so the bytes must outlive the walk.
class BinaryWalk {
public:
    explicit BinaryWalk(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool run(std::size_t maxDepth) {
        if (!readTrailer()) return false;
        return walkFrom(m_topObject, maxDepth);
    }

private:
    // Fills the members only after every test has passed, apart from the two widths, which the
    // tests themselves need. A false result ends run before anything uses them.
    bool readTrailer() {
        const std::size_t size = m_bytes.size();
        if (size < binaryMagic.size() + trailerSize) return false;
        if (std::memcmp(m_bytes.data(), binaryMagic.data(), binaryMagic.size()) != 0) return false;
        const std::size_t trailer = size - trailerSize;
        // Both widths are single bytes in the file and could be anything up to 255. The range test
        // below keeps them to 1 to 8, which readBigEndian can hold and which also rules out a
        // division by zero.
        m_offsetWidth = m_bytes[trailer + 6];
        m_referenceWidth = m_bytes[trailer + 7];
        const std::uint64_t objectCount = readBigEndian(m_bytes, trailer + 8, 8);
        const std::uint64_t topObject = readBigEndian(m_bytes, trailer + 16, 8);
        const std::uint64_t tableOffset = readBigEndian(m_bytes, trailer + 24, 8);
        if (m_offsetWidth < 1 || m_offsetWidth > 8 || m_referenceWidth < 1 || m_referenceWidth > 8)
            return false;
        // The upper bound also limits the per-object vectors that walkFrom allocates from this
        // count.
        if (objectCount < 1 || objectCount > PropertyList::maxExpandedValues || topObject >= objectCount) {
            return false;
        }
        if (tableOffset < binaryMagic.size() || tableOffset > trailer) return false;
        // Dividing instead of multiplying avoids overflow with a huge count. With 10 bytes between
        // table and trailer and 2-byte offsets, at most 5 objects pass. From here on, any index
        // below the count has its table entry inside the data.
        if (objectCount > (trailer - tableOffset) / m_offsetWidth) return false;
        m_objectCount = objectCount;
        m_topObject = topObject;
        m_tableOffset = tableOffset;
        return true;
    }

    /// The object's extent checked against the object area; its references found.
    std::optional<BinaryObject> readObject(std::uint64_t index) const {
        // The index must be below m_objectCount; walkFrom checks each reference before it gets
        // here.
        const std::uint64_t offset =
            readBigEndian(m_bytes, m_tableOffset + index * m_offsetWidth, m_offsetWidth);
        // Objects have to end before the offset table starts, so one that runs into the table or
        // the trailer is refused.
        const std::size_t end = m_tableOffset;
        if (offset < binaryMagic.size() || offset >= end) return std::nullopt;
        std::size_t position = offset;
        const std::uint8_t marker = m_bytes[position++];
        const unsigned kind = marker >> 4;
        const unsigned info = marker & 0x0F;
        // The lambda captures position by reference, so it measures the space left after whatever
        // has been consumed so far. The subtraction cannot wrap, because position starts at most
        // at end and moves only over bytes already checked.
        const auto fits = [&](std::uint64_t length) { return length <= end - position; };
        // The high four bits of the marker select the type and the low four bits carry a size or a
        // count. Scalars are settled inside the switch and return an empty BinaryObject, as they
        // have neither references nor payload to count. Types with a count leave the switch and go
        // on below.
        switch (kind) {
            case 0x0:
                return (info == 0 || info == 8 || info == 9 || info == 0xF) ? std::optional(BinaryObject{})
                                                                            : std::nullopt;
            // Here the low bits are a power of two: info 3 means 1 << 3, or 8 bytes, and the
            // largest accepted value, 4, means 16 bytes.
            case 0x1: return info <= 4 && fits(1ULL << info) ? std::optional(BinaryObject{}) : std::nullopt;
            case 0x2:
                return info >= 2 && info <= 3 && fits(1ULL << info) ? std::optional(BinaryObject{})
                                                                    : std::nullopt;
            case 0x3: return info == 3 && fits(8) ? std::optional(BinaryObject{}) : std::nullopt;
            // The stored length is one less than the real one, so info 0 still takes one byte.
            case 0x8: return fits(info + 1ULL) ? std::optional(BinaryObject{}) : std::nullopt;
            case 0x4:
            case 0x5:
            case 0x6:
            case 0xA:
            case 0xC:
            case 0xD: break;
            default: return std::nullopt;
        }
        std::uint64_t count = info;
        // A low half of 15 means that the count did not fit and follows as an integer object of
        // its own. For the bytes 0x5F 0x11 0x01 0x00, the second marker gives a width of 1 << 1,
        // or 2, and the count is 256.
        if (info == 0xF) {
            if (position >= end) return std::nullopt;
            const std::uint8_t countMarker = m_bytes[position++];
            if ((countMarker >> 4) != 0x1 || (countMarker & 0x0F) > 3) return std::nullopt;
            const std::size_t width = std::size_t{1} << (countMarker & 0x0F);
            if (!fits(width)) return std::nullopt;
            count = readBigEndian(m_bytes, position, width);
            position += width;
        }
        if (kind == 0x4 || kind == 0x5) {
            return fits(count) ? std::optional(BinaryObject{.payload = count}) : std::nullopt;
        }
        // The count is in 16-bit units, so the payload is twice as many bytes. Comparing with half
        // the remaining space keeps the doubling from overflowing.
        if (kind == 0x6) {
            return count <= (end - position) / 2 ? std::optional(BinaryObject{.payload = 2 * count})
                                                 : std::nullopt;
        }
        // The doubled value may wrap for an enormous count, but the test that follows works on the
        // undoubled count and rejects such an object before the product is used.
        const std::uint64_t references = kind == 0xD ? count * 2 : count;
        if (count > (end - position) / m_referenceWidth / (kind == 0xD ? 2 : 1)) return std::nullopt;
        return BinaryObject{
            .referencesStart = position, .referenceCount = references, .keyCount = kind == 0xD ? count : 0};
    }

    /// libplist 2.2 aborts on a dictionary key holding a NUL character (an assertion), so keys
    /// must be strings without one. Each object is checked once.
    bool isAcceptableKey(std::uint64_t index) {
        // Allocated on the first key, so a list without dictionaries never pays for it.
        if (m_keyState.empty()) m_keyState.assign(m_objectCount, KeyState::unchecked);
        if (m_keyState[index] != KeyState::unchecked) return m_keyState[index] == KeyState::good;
        // Recorded as bad up front, so that each early return below leaves the right answer for
        // the next reference to the same object.
        m_keyState[index] = KeyState::bad;
        // Nothing here is checked against the end of the data: readObject must have accepted this
        // index already, which walkFrom ensures before it calls.
        std::size_t position = readBigEndian(m_bytes, m_tableOffset + index * m_offsetWidth, m_offsetWidth);
        const std::uint8_t marker = m_bytes[position++];
        const unsigned kind = marker >> 4;
        if (kind != 0x5 && kind != 0x6) return false;
        std::uint64_t count = marker & 0x0F;
        if (count == 0xF) {
            const std::size_t width = std::size_t{1} << (m_bytes[position++] & 0x0F);
            count = readBigEndian(m_bytes, position, width);
            position += width;
        }
        if (kind == 0x5) {
            if (std::find(m_bytes.begin() + static_cast<std::ptrdiff_t>(position),
                          m_bytes.begin() + static_cast<std::ptrdiff_t>(position + count),
                          0) != m_bytes.begin() + static_cast<std::ptrdiff_t>(position + count)) {
                return false;
            }
        } else {
            // Compares whole units, not single bytes. The bytes 0x01 0x00 0x00 0x41 contain two
            // adjacent zeros but no NUL character, and the plain letter 0x00 0x41 has a zero byte
            // too.
            for (std::uint64_t unit = 0; unit < count; ++unit) {
                if (m_bytes[position + 2 * unit] == 0 && m_bytes[position + 2 * unit + 1] == 0) return false;
            }
        }
        m_keyState[index] = KeyState::good;
        return true;
    }

    // For a dictionary, the keys come first and the values after them: with 3 entries, references
    // 0 to 2 are keys and 3 to 5 are values.
    std::uint64_t reference(const BinaryObject& object, std::uint64_t index) const {
        return readBigEndian(m_bytes, object.referencesStart + index * m_referenceWidth, m_referenceWidth);
    }

    /// Depth-first over the references with an explicit stack: a reference back into the path
    /// is a cycle; heights and expanded sizes are remembered per object, so shared objects are
    /// walked once.
    bool walkFrom(std::uint64_t top, std::size_t maxDepth) {
        // An object moves from unseen to onPath when it is entered, and to done when all its
        // references are finished. The height and the sizes in the vectors below are valid only in
        // the done state.
        enum class State : std::uint8_t { unseen, onPath, done };
        std::vector<State> state(m_objectCount, State::unseen);
        std::vector<std::uint32_t> height(m_objectCount, 0);
        std::vector<std::uint32_t> expanded(m_objectCount, 0);
        std::vector<std::uint64_t> expandedBytes(m_objectCount, 0);
        struct Frame {
            std::uint64_t index;
            BinaryObject object;
            std::uint64_t next = 0;
            std::uint32_t height = 0;
            // Starts at 1 for the object itself; the totals of its children are added as they
            // finish. A leaf counts 1, an array holding that leaf twice counts 3, and an array
            // holding that array twice counts 7. Thirty objects chained this way would expand to
            // 2^30 - 1 values, which is why size is limited as well as depth.
            std::uint64_t expanded = 1;
            std::uint64_t expandedBytes = 0;
        };
        // libplist copies a shared object wherever it is referenced: count values and bytes.
        const auto add = [](Frame& frame, std::uint64_t values, std::uint64_t bytes) {
            frame.expanded += values;
            frame.expandedBytes += bytes;
            return frame.expanded <= PropertyList::maxExpandedValues &&
                   frame.expandedBytes <= PropertyList::maxExpandedBytes;
        };
        std::vector<Frame> path;
        const auto enter = [&](std::uint64_t index) {
            const auto object = readObject(index);
            if (!object) return false;
            state[index] = State::onPath;
            path.push_back(Frame{.index = index, .object = *object, .expandedBytes = object->payload});
            // The top object sits at depth 0, so a path of maxDepth + 1 frames is the longest
            // allowed.
            return path.size() <= maxDepth + 1;
        };
        if (!enter(top)) return false;
        while (!path.empty()) {
            Frame& frame = path.back();
            // All references are done, or there were none, so the totals are final and can be
            // stored for later references.
            if (frame.next == frame.object.referenceCount) {
                // Height counts container levels: a leaf or an empty container has 0, an array
                // around a leaf 1, an array around that one 2.
                if (frame.object.referenceCount > 0) ++frame.height;
                // The path length alone misses depth that comes from an object already done, since
                // it is not entered again. Its stored height flows into the parents instead, and
                // this test catches the sum.
                if (frame.height > maxDepth) return false;
                state[frame.index] = State::done;
                height[frame.index] = frame.height;
                expanded[frame.index] = static_cast<std::uint32_t>(frame.expanded);
                expandedBytes[frame.index] = frame.expandedBytes;
                // Copied because pop_back destroys the frame that the reference points to.
                const Frame finished = frame;
                path.pop_back();
                if (!path.empty()) {
                    Frame& parent = path.back();
                    parent.height = std::max(parent.height, finished.height);
                    if (!add(parent, finished.expanded, finished.expandedBytes)) return false;
                }
                continue;
            }
            const bool isKey = frame.next < frame.object.keyCount;
            // Advances next before the child is handled, so the loop resumes with the following
            // reference once the child's frame is gone.
            const std::uint64_t child = reference(frame.object, frame.next++);
            if (child >= m_objectCount) return false;
            // A key is read (and so extent-checked) by readObject when it is entered or was done.
            if (isKey && state[child] == State::unseen && !readObject(child)) return false;
            if (isKey && !isAcceptableKey(child)) return false;
            switch (state[child]) {
                case State::onPath: return false;
                case State::done:
                    frame.height = std::max(frame.height, height[child]);
                    if (!add(frame, expanded[child], expandedBytes[child])) return false;
                    break;
                case State::unseen:
                    // Entering pushes onto path and may move its frames, so frame must not be used
                    // after this call.
                    if (!enter(child)) return false;
                    break;
            }
        }
        return true;
    }

    enum class KeyState : std::uint8_t { unchecked, good, bad };

    std::span<const std::uint8_t> m_bytes;
    std::vector<KeyState> m_keyState;
    std::size_t m_offsetWidth = 0;
    std::size_t m_referenceWidth = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::size_t m_tableOffset = 0;
};

/// libplist 2.2 also recurses once per level when it frees an XML list (200,000 nested arrays
/// overflow an 8 MiB stack), so XML is measured first: element nesting, with quoted attribute
/// values, comments, CDATA sections and declarations skipped as libplist skips them.
bool isXMLNestingWithin(std::span<const std::uint8_t> bytes, std::size_t maxElementDepth) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t depth = 0;
    std::size_t position = 0;
    // Searches from the current position and leaves it just behind the terminator, where the main
    // loop looks for the next '<'.
    const auto skipPast = [&](std::string_view terminator) {
        const std::size_t end = text.find(terminator, position);
        if (end == std::string_view::npos) return false;
        position = end + terminator.size();
        return true;
    };
    while ((position = text.find('<', position)) != std::string_view::npos) {
        const std::string_view rest = text.substr(position);
        if (rest.starts_with("<!--")) {
            if (!skipPast("-->")) return false;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (!skipPast("]]>")) return false;
            continue;
        }
        if (rest.starts_with("<?")) {
            if (!skipPast("?>")) return false;
            continue;
        }
        const bool closing = rest.starts_with("</");
        const bool declaration = rest.starts_with("<!");
        // The tag runs to the first '>' outside quotes.
        char quote = 0;
        // A '>' inside a quoted value does not end the tag: in <a b="x>y">, the scan stops at the
        // last character. A quote is closed only by the same kind of quote.
        std::size_t end = position + 1;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (end >= text.size()) return false;
        // The tag holds at least the '<', so there is a character before end. An element such as
        // <dict/> opens and closes at once and leaves the depth alone.
        const bool selfClosing = text[end - 1] == '/';
        position = end + 1;
        if (declaration || selfClosing) continue;
        if (closing) {
            // Stray closing tags stop at zero; without the test the unsigned depth would wrap to a
            // huge value.
            if (depth > 0) --depth;
            continue;
        }
        if (++depth > maxElementDepth) return false;
    }
    return true;
}

// plist_t is a plain void pointer, hence the unique_ptr to void. plist_free releases the whole
// tree below a node, so only the root may be owned this way.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

/// libplist 2.2 hands a date over as int32 seconds and microseconds since 2001; before 2001 the
/// microseconds count away from zero, and a date it cannot hold arrives as INT32_MIN seconds.
PropertyList::Date readDate(plist_t node) {
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    if (seconds == INT32_MIN) return {};
    // The fraction has to be applied in the direction of the sign: -1 seconds with 500000
    // microseconds becomes -1 - 0.5, or -1.5.
    const double fraction = microseconds / 1e6;
    return {seconds < 0 ? seconds - fraction : seconds + fraction};
}

// Copies a libplist tree into PropertyList values by recursion, with the root at depth 0. Nodes
// are only borrowed; the caller keeps the root alive and frees it. One child that cannot be
// converted makes the entire result empty, so no partly filled container gets out.
std::optional<PropertyList> convert(plist_t node, std::size_t depth) {
    if (depth > PropertyList::maxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return PropertyList(value != 0);
        }
        case PLIST_UINT: {
            std::uint64_t value = 0;
            plist_get_uint_val(node, &value);
            // The 64 bits are reinterpreted as signed, so a value with all bits set becomes -1.
            return PropertyList(static_cast<std::int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return PropertyList(value);
        }
        case PLIST_STRING: {
            std::uint64_t length = 0;
            // The pointer belongs to the node, so the text is copied. Using the explicit length
            // keeps any NUL characters inside it.
            const char* text = plist_get_string_ptr(node, &length);
            return PropertyList(text ? std::string(text, length) : std::string());
        }
        case PLIST_DATA: {
            std::uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(node, &length);
            const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
            return PropertyList(bytes ? PropertyList::Data(begin, begin + length) : PropertyList::Data());
        }
        case PLIST_DATE: return PropertyList(readDate(node));
        case PLIST_UID: {
            std::uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return PropertyList(PropertyList::UID{value});
        }
        case PLIST_ARRAY: {
            PropertyList::Array items;
            const std::uint32_t count = plist_array_get_size(node);
            items.reserve(count);
            for (std::uint32_t index = 0; index < count; ++index) {
                auto item = convert(plist_array_get_item(node, index), depth + 1);
                if (!item) return std::nullopt;
                items.push_back(std::move(*item));
            }
            return PropertyList(std::move(items));
        }
        case PLIST_DICT: {
            PropertyList::Dictionary entries;
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            // The iterator is allocated by libplist and released with free, also when a failed
            // entry returns early.
            const std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
            while (true) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iterator, &key, &value);
                // Each key is a fresh copy that the caller must free. It gets its owner before any
                // of the exits below, so none of them leaks it.
                const std::unique_ptr<char, decltype(&std::free)> keyOwner(key, &std::free);
                // A null value marks the end of the dictionary.
                if (!value) break;
                auto item = convert(value, depth + 1);
                if (!item || !key) return std::nullopt;
                entries.emplace_back(std::string(key), std::move(*item));
            }
            return PropertyList(std::move(entries));
        }
        // A key node is not a value in its own right, so meeting one here refuses the list.
        case PLIST_KEY:
        case PLIST_NONE: return std::nullopt;
    }
    return std::nullopt;
}
}  // namespace

bool isWellFormedBinaryPropertyList(std::span<const std::uint8_t> bytes, std::size_t maxDepth) {
    return BinaryWalk(bytes).run(maxDepth);
}

// Refuses excessive structure in the raw bytes first, and only then lets libplist build its tree,
// which convert copies. The order matters because libplist may abort or overflow the stack on
// input that these tests turn away.
std::optional<PropertyList> PropertyList::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > maxBytes) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    // libplist takes a 32-bit length, so this narrowing depends on maxBytes staying below 2^32.
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const bool binary = bytes.size() >= binaryMagic.size() &&
                        std::memcmp(bytes.data(), binaryMagic.data(), binaryMagic.size()) == 0;
    if (binary && !isWellFormedBinaryPropertyList(bytes)) return std::nullopt;
    // The plist element and a leaf (a key, a string) come on top of the containers.
    if (!binary && !isXMLNestingWithin(bytes, maxDepth + 2)) return std::nullopt;
    plist_t root = nullptr;
    // libplist 2.2 reports a failure only as a null root.
    plist_from_memory(text, length, &root);
    const Node owner(root);
    if (!root) return std::nullopt;
    return convert(root, 0);
}

// A linear search that returns the first entry with this name, or null if there is none or this
// value is not a dictionary. The pointer refers into this object and lasts only as long as its
// entries stay unchanged.
const PropertyList* PropertyList::find(std::string_view key) const {
    const auto* entries = dictionary();
    if (!entries) return nullptr;
    for (const auto& [name, value] : *entries) {
        if (name == key) return &value;
    }
    return nullptr;
}
}  // namespace platform
