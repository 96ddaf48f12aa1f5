/*
 * Walks the nested boxes of a HEIF file to collect what a decoder needs for its primary image. One
 * routine splits each level into boxes that are views of the caller's bytes, so those bytes must
 * outlive the result. The main function finds the primary item's id and type, then its properties
 * and parameter sets, then its data; a malformed or unsupported part on that path ends the search
 * with no result. A failed read sticks to its reader, so a run of reads can be checked once at the
 * end.
 */
#include "messages/render/detail/HEVCItem.h"

#include <cstring>
#include <map>
#include <string_view>

namespace pelliton::detail {
namespace {
using Bytes = std::span<const std::uint8_t>;

/// Reads big-endian fields from `bytes`; a read past the end fails the reader and gives 0.
class Reader {
public:
    explicit Reader(Bytes bytes) : m_bytes(bytes) {}
    [[nodiscard]] bool ok() const { return m_ok; }
    // A failed reader has nothing left, so later reads of one byte or more yield 0 or an empty
    // span.
    [[nodiscard]] std::size_t left() const { return m_ok ? m_bytes.size() - m_at : 0; }
    // A size of 0 reads nothing and gives 0 without failing, which the 'iloc' parser relies on for
    // fields a file leaves out. The bytes 01 02 give 1, then 1 << 8 | 2 = 258.
    std::uint64_t number(std::size_t size) {
        if (size > 8 || left() < size) {
            m_ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < size; ++index) value = value << 8 | m_bytes[m_at++];
        return value;
    }
    Bytes take(std::uint64_t size) {
        // The 64-bit size is compared before it is narrowed, so a huge value fails instead of
        // wrapping to a small one.
        if (left() < size) {
            m_ok = false;
            return {};
        }
        const Bytes part = m_bytes.subspan(m_at, static_cast<std::size_t>(size));
        m_at += static_cast<std::size_t>(size);
        return part;
    }

private:
    Bytes m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// Both members are views into the parsed bytes; the body excludes the size and type header.
struct Box {
    std::string_view type;
    Bytes body;
};

/// The boxes of `bytes` in order; none when one runs past the end.
std::optional<std::vector<Box>> boxesOf(Bytes bytes) {
    std::vector<Box> boxes;
    Reader reader(bytes);
    while (reader.ok() && reader.left() > 0) {
        // The size counts the header too: a box of size 20 has a body of 12 bytes. Size 1
        // announces a 64-bit size after the type, and size 0 a box that reaches to the end of the
        // data.
        std::uint64_t size = reader.number(4);
        const Bytes type = reader.take(4);
        std::uint64_t header = 8;
        if (size == 1) {
            size = reader.number(8);
            header = 16;
        } else if (size == 0) {
            size = header + reader.left();
        }
        // A size smaller than the header would make the subtraction below wrap around to a huge
        // number.
        if (!reader.ok() || size < header) return std::nullopt;
        const Bytes body = reader.take(size - header);
        if (!reader.ok()) return std::nullopt;
        boxes.push_back({std::string_view(reinterpret_cast<const char*>(type.data()), 4), body});
    }
    if (!reader.ok()) return std::nullopt;
    return boxes;
}

// The first match wins. The pointer refers into the vector, so it holds only while the vector
// lives unchanged.
const Box* find(const std::vector<Box>& boxes, std::string_view type) {
    for (const Box& box : boxes)
        if (box.type == type) return &box;
    return nullptr;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
struct Location {
    int construction = 0;  // 0: offsets in the file; 1: in the 'idat' box
    std::vector<Extent> extents;
};

/// The item locations of an 'iloc' box by item; none when it is malformed.
std::optional<std::map<std::uint32_t, Location>> locations(Bytes body) {
    Reader reader(body);
    const auto version = reader.number(1);
    reader.number(3);
    const auto sizes = reader.number(1);
    const auto moreSizes = reader.number(1);
    // Each half byte is a field width in bytes: 0x44 means 4-byte offsets and 4-byte lengths.
    // Width 0 means the field is absent and reads as 0; a width above 8 fails the reader.
    const std::size_t offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = moreSizes >> 4;
    const std::size_t indexSize = version >= 1 ? moreSizes & 15 : 0;
    if (version > 2) return std::nullopt;
    const auto count = reader.number(version < 2 ? 2 : 4);
    std::map<std::uint32_t, Location> found;
    // The counts come from the file, so the loops also stop at the first failed read instead of
    // running a false count to its end.
    for (std::uint64_t item = 0; item < count && reader.ok(); ++item) {
        const auto id = static_cast<std::uint32_t>(reader.number(version < 2 ? 2 : 4));
        Location location;
        if (version >= 1) location.construction = static_cast<int>(reader.number(2) & 15);
        const auto reference = reader.number(2);
        const auto base = reader.number(baseSize);
        const auto extents = reader.number(2);
        for (std::uint64_t extent = 0; extent < extents && reader.ok(); ++extent) {
            reader.number(indexSize);
            const auto offset = reader.number(offsetSize);
            const auto length = reader.number(lengthSize);
            location.extents.push_back({base + offset, length});
        }
        // Data in another file, or an extent up to the end of the file, is not read here.
        if (reference != 0) location.construction = -1;
        for (const Extent& extent : location.extents)
            if (extent.length == 0) location.construction = -1;
        // An item listed twice keeps its last entry.
        found[id] = std::move(location);
    }
    if (!reader.ok()) return std::nullopt;
    return found;
}

/// The item types of an 'iinf' box by item (version 2 and 3 entries only).
std::optional<std::map<std::uint32_t, std::string_view>> itemTypes(Bytes body) {
    Reader reader(body);
    const auto version = reader.number(1);
    reader.number(3);
    reader.number(version == 0 ? 2 : 4);  // the entry count: the boxes that follow tell it
    if (!reader.ok()) return std::nullopt;
    const auto entries = boxesOf(reader.take(reader.left()));
    if (!entries) return std::nullopt;
    std::map<std::uint32_t, std::string_view> found;
    for (const Box& entry : *entries) {
        if (entry.type != "infe") continue;
        Reader fields(entry.body);
        const auto entryVersion = fields.number(1);
        fields.number(3);
        if (entryVersion < 2) continue;
        const auto id = static_cast<std::uint32_t>(fields.number(entryVersion == 2 ? 2 : 4));
        fields.number(2);
        const Bytes type = fields.take(4);
        // An entry cut short is left out without failing the others; if it was the primary item's,
        // the caller finds no type for it and gives up.
        if (fields.ok()) found[id] = std::string_view(reinterpret_cast<const char*>(type.data()), 4);
    }
    return found;
}

/// The properties of `item` in the order its 'ipma' entries list them, as boxes of 'ipco'.
std::optional<std::vector<Box>> propertiesOf(const Box& iprp, std::uint32_t item) {
    const auto children = boxesOf(iprp.body);
    if (!children) return std::nullopt;
    const Box* ipco = find(*children, "ipco");
    if (!ipco) return std::nullopt;
    const auto properties = boxesOf(ipco->body);
    if (!properties) return std::nullopt;
    std::vector<Box> found;
    // There may be several 'ipma' boxes; the matches of each are appended in file order, which
    // matters because turns and mirrorings do not commute.
    for (const Box& ipma : *children) {
        if (ipma.type != "ipma") continue;
        Reader reader(ipma.body);
        const auto version = reader.number(1);
        const auto flags = reader.number(3);
        const auto entries = reader.number(4);
        for (std::uint64_t entry = 0; entry < entries && reader.ok(); ++entry) {
            const auto id = static_cast<std::uint32_t>(reader.number(version < 1 ? 2 : 4));
            const auto count = reader.number(1);
            for (std::uint64_t association = 0; association < count && reader.ok(); ++association) {
                const auto value = reader.number(flags & 1 ? 2 : 1);
                // The top bit marks a property as essential and is masked off: the one-byte value
                // 0x83 means property 3. Indices count from 1, hence the minus 1 below, and 0
                // stands for no property.
                const auto index = value & (flags & 1 ? 0x7fff : 0x7f);
                if (id != item || index == 0) continue;
                if (index > properties->size()) return std::nullopt;
                found.push_back((*properties)[index - 1]);
            }
        }
        if (!reader.ok()) return std::nullopt;
    }
    return found;
}
}  // namespace

std::optional<HEVCItem> primaryHEVCItem(Bytes bytes) {
    const auto top = boxesOf(bytes);
    if (!top) return std::nullopt;
    const Box* meta = find(*top, "meta");
    if (!meta || meta->body.size() < 4) return std::nullopt;
    // 'meta' has 4 bytes of version and flags before its child boxes.
    const auto boxes = boxesOf(meta->body.subspan(4));
    if (!boxes) return std::nullopt;
    const Box* pitm = find(*boxes, "pitm");
    const Box* iinf = find(*boxes, "iinf");
    const Box* iloc = find(*boxes, "iloc");
    const Box* iprp = find(*boxes, "iprp");
    if (!pitm || !iinf || !iloc || !iprp) return std::nullopt;

    Reader pitmReader(pitm->body);
    const auto pitmVersion = pitmReader.number(1);
    pitmReader.number(3);
    const auto primary = static_cast<std::uint32_t>(pitmReader.number(pitmVersion == 0 ? 2 : 4));
    if (!pitmReader.ok()) return std::nullopt;
    const auto types = itemTypes(iinf->body);
    if (!types || !types->contains(primary) || types->at(primary) != "hvc1") return std::nullopt;

    HEVCItem item;
    const auto properties = propertiesOf(*iprp, primary);
    if (!properties) return std::nullopt;
    Bytes configuration;
    for (const Box& property : *properties) {
        Reader reader(property.body);
        if (property.type == "hvcC") {
            configuration = property.body;
        } else if (property.type == "ispe") {
            reader.number(4);
            item.width = static_cast<std::int64_t>(reader.number(4));
            item.height = static_cast<std::int64_t>(reader.number(4));
        } else if (property.type == "irot") {
            // Zero turns change nothing, so no step is recorded.
            if (const int turns = static_cast<int>(reader.number(1) & 3); turns != 0)
                item.transforms.push_back({HEVCItem::Transform::Kind::rotate, turns});
        } else if (property.type == "imir") {
            item.transforms.push_back(
                {HEVCItem::Transform::Kind::mirror, static_cast<int>(reader.number(1) & 1)});
        } else if (property.type == "clap") {
            return std::nullopt;  // a crop by fractions of the coded size: libheif's to make
        }
        if (!reader.ok()) return std::nullopt;
    }
    // This also catches an item without 'hvcC' or 'ispe', whose values are then still empty or 0.
    if (configuration.empty() || item.width <= 0 || item.height <= 0) return std::nullopt;

    // The configuration's parameter sets (ISO/IEC 14496-15): 22 bytes of fields, then arrays of
    // NAL units, each unit after its 2-byte length.
    Reader config(configuration);
    // The low two bits of the 22nd byte hold the width of the picture's NAL length fields less
    // one: 3 means 4-byte lengths. The lengths inside the configuration itself are 2 bytes
    // regardless.
    config.take(21);
    const std::size_t lengthSize = (config.number(1) & 3) + 1;
    const auto arrays = config.number(1);
    for (std::uint64_t array = 0; array < arrays && config.ok(); ++array) {
        config.number(1);
        const auto units = config.number(2);
        for (std::uint64_t unit = 0; unit < units && config.ok(); ++unit) {
            // If the length cannot be read it comes back as 0 and the take gives an empty span;
            // the check below keeps that span out of the list.
            const Bytes nal = config.take(config.number(2));
            if (config.ok()) item.nalUnits.push_back(nal);
        }
    }
    if (!config.ok()) return std::nullopt;

    // The picture's data: its extents one after the other, NAL units each after its length.
    const auto located = locations(iloc->body);
    if (!located || !located->contains(primary)) return std::nullopt;
    const Location& location = located->at(primary);
    // Extent offsets count from the start of the file unless the item is stored in 'idat', where
    // they count from the start of that box's body.
    Bytes source = bytes;
    if (location.construction == 1) {
        const Box* idat = find(*boxes, "idat");
        if (!idat) return std::nullopt;
        source = idat->body;
    } else if (location.construction != 0) {
        return std::nullopt;
    }
    for (const Extent& extent : location.extents) {
        // Comparing with the remainder avoids adding offset and length, which could overflow. In a
        // source of 100 bytes, offset 90 allows a length of at most 10.
        if (extent.offset > source.size() || extent.length > source.size() - extent.offset)
            return std::nullopt;
        Reader data(
            source.subspan(static_cast<std::size_t>(extent.offset), static_cast<std::size_t>(extent.length)));
        while (data.ok() && data.left() > 0) {
            const Bytes nal = data.take(data.number(lengthSize));
            if (data.ok()) item.nalUnits.push_back(nal);
        }
        // A NAL unit split across extents is not read here.
        if (!data.ok()) return std::nullopt;
    }
    return item;
}
}  // namespace pelliton::detail
