// The typed-stream format of NSArchiver: a header, then typed groups. A group is a type
// encoding (a shared string, see the Objective-C runtime's "Type Encodings") followed by one
// value per type. Integers are one signed byte, or 0x81 + int16 or 0x82 + int32 (little-endian);
// 0x83 introduces a raw float or double, 0x84 a new string, class or object, 0x85 is nil and
// 0x86 ends an object. Other values refer back to earlier shared strings or objects, counted
// from 0 at the byte 0x92.
#include "platform/PVSafeUnarchiver.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Unicode.h"

namespace platform::PVSafeUnarchiver {
namespace {
constexpr std::uint8_t tagInteger2 = 0x81;
constexpr std::uint8_t tagInteger4 = 0x82;
constexpr std::uint8_t tagFloatingPoint = 0x83;
constexpr std::uint8_t tagNew = 0x84;
constexpr std::uint8_t tagNil = 0x85;
constexpr std::uint8_t tagEndOfObject = 0x86;
constexpr std::int64_t firstReferenceNumber = -110;  // the byte 0x92
// Real encodings are a few characters; the bound keeps the per-value parse of one constant.
constexpr std::size_t maxEncodingLength = 256;
constexpr std::string_view header =
    "\x04\x0B"
    "streamtyped";

/// An entry of the object table: an object or a class.
struct Entry {
    bool isClass = false;
    std::int64_t className = -1;              // classes: the shared string of the name
    std::int64_t superclass = -1;             // classes: the entry of the superclass
    std::int64_t objectClass = -1;            // objects: the entry of its class
    std::optional<std::string> firstBytes{};  // objects: the first "+" value of their contents
    std::int64_t firstObject = -1;            // objects: the first object value of their contents
};

struct Failure {};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes), m_stepBudget(2 * bytes.size() + 4096) {}

    /// The index of the root object.
    std::int64_t readRoot() {
        if (m_bytes.size() < header.size() ||
            std::memcmp(m_bytes.data(), header.data(), header.size()) != 0) {
            throw Failure{};
        }
        m_position = header.size();
        readInteger(readByte());  // the system version
        const std::string_view encoding = m_strings.at(readSharedStringIndex(/*allowNil=*/false));
        if (encoding != "@") throw Failure{};
        const std::int64_t root = readObject(0);
        if (root < 0) throw Failure{};
        return root;
    }

    const Entry& entry(std::int64_t index) const { return m_entries[static_cast<std::size_t>(index)]; }

    bool classChainContains(std::int64_t classIndex, std::string_view name,
                            std::string_view mutableName) const {
        // A new class links only to a later new class or an earlier entry; the hops are bounded
        // so that a reference chain cannot loop.
        std::size_t hops = 0;
        for (std::int64_t index = classIndex; index >= 0 && hops <= m_entries.size();
             index = entry(index).superclass) {
            // Names stay in the shared-string table: a class refers to its name, never copies it.
            const std::string& className = m_strings[static_cast<std::size_t>(entry(index).className)];
            if (className == name || className == mutableName) return true;
            ++hops;
        }
        return false;
    }

private:
    std::uint8_t readByte() {
        if (m_position >= m_bytes.size()) throw Failure{};
        return m_bytes[m_position++];
    }

    std::string_view readRaw(std::uint64_t length) {
        if (length > m_bytes.size() - m_position) throw Failure{};
        const auto* start = reinterpret_cast<const char*>(m_bytes.data() + m_position);
        m_position += length;
        return {start, static_cast<std::size_t>(length)};
    }

    std::uint64_t readLittleEndian(std::size_t width) {
        const std::string_view raw = readRaw(width);
        std::uint64_t value = 0;
        for (std::size_t index = width; index > 0; --index) {
            value = (value << 8) | static_cast<std::uint8_t>(raw[index - 1]);
        }
        return value;
    }

    std::int64_t readInteger(std::uint8_t head) {
        if (head == tagInteger2) return static_cast<std::int16_t>(readLittleEndian(2));
        if (head == tagInteger4) return static_cast<std::int32_t>(readLittleEndian(4));
        if (head >= 0x80 && head <= 0x91) throw Failure{};
        return static_cast<std::int8_t>(head);
    }

    std::size_t referenceIndex(std::uint8_t head, std::size_t tableSize) {
        const std::int64_t index = readInteger(head) - firstReferenceNumber;
        if (index < 0 || static_cast<std::uint64_t>(index) >= tableSize) throw Failure{};
        return static_cast<std::size_t>(index);
    }

    void step() {
        if (++m_steps > m_stepBudget) throw Failure{};
    }

    /// A shared string: new (registered) or a reference; -1 for nil where nil is allowed.
    std::int64_t readSharedStringIndex(bool allowNil) {
        const std::uint8_t head = readByte();
        if (head == tagNil) {
            if (!allowNil) throw Failure{};
            return -1;
        }
        if (head != tagNew) return static_cast<std::int64_t>(referenceIndex(head, m_strings.size()));
        const std::int64_t length = readInteger(readByte());
        if (length < 0) throw Failure{};
        if (m_strings.size() >= maxTableSize) throw Failure{};
        m_strings.emplace_back(readRaw(static_cast<std::uint64_t>(length)));
        return static_cast<std::int64_t>(m_strings.size() - 1);
    }

    std::int64_t addEntry(Entry entry) {
        if (m_entries.size() >= maxTableSize) throw Failure{};
        m_entries.push_back(std::move(entry));
        return static_cast<std::int64_t>(m_entries.size() - 1);
    }

    /// A class with its superclass chain, read in a loop: each new class is followed by its
    /// superclass, which is new, nil or a reference.
    std::int64_t readClass() {
        std::int64_t first = -1;
        std::int64_t previous = -1;
        while (true) {
            step();
            const std::uint8_t head = readByte();
            std::int64_t current = -1;
            if (head == tagNew) {
                const std::int64_t name = readSharedStringIndex(/*allowNil=*/false);
                readInteger(readByte());  // the class version
                current = addEntry(Entry{.isClass = true, .className = name});
            } else if (head != tagNil) {
                current = static_cast<std::int64_t>(referenceIndex(head, m_entries.size()));
                if (!entry(current).isClass) throw Failure{};
            }
            if (previous >= 0) m_entries[static_cast<std::size_t>(previous)].superclass = current;
            if (first < 0) first = current;
            if (head != tagNew) return first;
            previous = current;
        }
    }

    std::int64_t readObject(std::size_t depth) {
        if (depth > maxDepth) throw Failure{};
        const std::uint8_t head = readByte();
        if (head == tagNil) return -1;
        if (head != tagNew) {
            const auto index = static_cast<std::int64_t>(referenceIndex(head, m_entries.size()));
            if (entry(index).isClass) throw Failure{};
            return index;
        }
        const std::int64_t object = addEntry(Entry{});
        const std::int64_t objectClass = readClass();
        if (objectClass < 0) throw Failure{};
        m_entries[static_cast<std::size_t>(object)].objectClass = objectClass;
        while (true) {
            if (m_position >= m_bytes.size()) throw Failure{};
            if (m_bytes[m_position] == tagEndOfObject) {
                ++m_position;
                return object;
            }
            readGroup(depth + 1, object);
        }
    }

    void readGroup(std::size_t depth, std::int64_t owner) {
        const auto index = static_cast<std::size_t>(readSharedStringIndex(/*allowNil=*/false));
        if (m_strings[index].empty() || m_strings[index].size() > maxEncodingLength) throw Failure{};
        // A copy: reading the values may add shared strings and move the table.
        const std::string encoding = m_strings[index];
        std::string_view types = encoding;
        while (!types.empty()) readValue(types, depth, owner);
    }

    /// The count of an array type "[12i]": the digits after the bracket.
    static std::uint64_t arrayCount(std::string_view& types) {
        std::uint64_t count = 0;
        std::size_t digits = 0;
        while (digits < types.size() && Unicode::isASCIIDigit(types[digits])) {
            if (count > (UINT64_MAX - 9) / 10) throw Failure{};
            count = count * 10 + static_cast<std::uint64_t>(types[digits] - '0');
            ++digits;
        }
        if (digits == 0) throw Failure{};
        types.remove_prefix(digits);
        return count;
    }

    /// The position of the bracket or brace that closes one already opened before `types`.
    static std::size_t closingPosition(std::string_view types) {
        std::size_t open = 1;
        for (std::size_t index = 0; index < types.size(); ++index) {
            const char c = types[index];
            if (c == '[' || c == '{') ++open;
            if ((c == ']' || c == '}') && --open == 0) return index;
        }
        throw Failure{};
    }

    /// Reads one value of the first type of `types` and removes that type.
    void readValue(std::string_view& types, std::size_t depth, std::int64_t owner) {
        if (depth > maxDepth) throw Failure{};
        step();
        const char type = types.front();
        types.remove_prefix(1);
        switch (type) {
            case 'c':
            case 'C':
            case 'B': readRaw(1); return;
            case 's':
            case 'S':
            case 'i':
            case 'I':
            case 'l':
            case 'L':
            case 'q':
            case 'Q': readInteger(readByte()); return;
            case 'f':
            case 'd': {
                const std::uint8_t head = readByte();
                if (head == tagFloatingPoint) {
                    readRaw(type == 'f' ? 4 : 8);
                } else {
                    readInteger(head);
                }
                return;
            }
            case '*':
            case '%':
            case ':': readSharedStringIndex(/*allowNil=*/true); return;
            case '+': {
                const std::int64_t length = readInteger(readByte());
                if (length < 0) throw Failure{};
                const std::string_view bytes = readRaw(static_cast<std::uint64_t>(length));
                Entry& current = m_entries[static_cast<std::size_t>(owner)];
                if (!current.firstBytes) current.firstBytes = std::string(bytes);
                return;
            }
            case '@': {
                const std::int64_t object = readObject(depth + 1);
                Entry& current = m_entries[static_cast<std::size_t>(owner)];
                if (current.firstObject < 0 && object >= 0) current.firstObject = object;
                return;
            }
            case '#': readClass(); return;
            case '[': {
                const std::uint64_t count = arrayCount(types);
                const std::size_t close = closingPosition(types);
                if (types[close] != ']' || close == 0) throw Failure{};
                const std::string_view element = types.substr(0, close);
                types.remove_prefix(close + 1);
                if (element == "c" || element == "C") {
                    readRaw(count);
                    return;
                }
                for (std::uint64_t index = 0; index < count; ++index) {
                    std::string_view rest = element;
                    while (!rest.empty()) readValue(rest, depth + 1, owner);
                }
                return;
            }
            case '{': {
                const std::size_t close = closingPosition(types);
                const std::size_t equals = types.find('=');
                if (types[close] != '}' || equals == std::string_view::npos || equals + 1 >= close)
                    throw Failure{};
                std::string_view members = types.substr(equals + 1, close - equals - 1);
                types.remove_prefix(close + 1);
                while (!members.empty()) readValue(members, depth + 1, owner);
                return;
            }
            default: throw Failure{};
        }
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::vector<std::string> m_strings;
    std::vector<Entry> m_entries;
    std::size_t m_steps = 0;
    std::size_t m_stepBudget;
};
}  // namespace

std::optional<UnarchivedObject> unarchiveObjectWithData(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    Reader reader(bytes);
    try {
        const std::int64_t root = reader.readRoot();
        const Entry& object = reader.entry(root);
        const auto textOf = [&](const Entry& string) -> std::optional<std::string> {
            if (!string.firstBytes || !Unicode::isValidUTF8(*string.firstBytes)) return std::nullopt;
            return string.firstBytes;
        };
        if (reader.classChainContains(
                object.objectClass, "NSAttributedString", "NSMutableAttributedString")) {
            if (object.firstObject < 0) return std::nullopt;
            const Entry& string = reader.entry(object.firstObject);
            if (!reader.classChainContains(string.objectClass, "NSString", "NSMutableString"))
                return std::nullopt;
            auto text = textOf(string);
            if (!text) return std::nullopt;
            return UnarchivedObject{.kind = UnarchivedObject::Kind::attributedString,
                                    .text = std::move(*text)};
        }
        if (reader.classChainContains(object.objectClass, "NSString", "NSMutableString")) {
            auto text = textOf(object);
            if (!text) return std::nullopt;
            return UnarchivedObject{.kind = UnarchivedObject::Kind::string, .text = std::move(*text)};
        }
        return UnarchivedObject{};
    } catch (const Failure&) {
        return std::nullopt;
    }
}
}  // namespace platform::PVSafeUnarchiver
