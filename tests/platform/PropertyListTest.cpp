/*
 * Checks what PropertyList::parse reads from XML and binary property lists and what it refuses.
 * Ordinary binary input comes from libplist's writer; broken, cyclic or oversized input is put
 * together by hand, with one helper per kind of object and binaryPlist adding header, offset table
 * and trailer. An object's position in the vector is the number by which arrays and dictionaries
 * refer to it. The tests on nesting and sharing set input within the bounds against input beyond
 * them, in depth or in expanded size.
 */
#include "platform/PropertyList.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "tests/support/PlistBytes.h"

namespace platform {
namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Writes the lowest `width` bytes, highest first: 0x0102 with width 4 gives 00 00 01 02. Bits
// above the width are dropped, and width may be at most 8. The index is signed so that the loop
// can end below zero.
void appendBigEndian(Bytes& bytes, std::uint64_t value, int width) {
    for (int index = width - 1; index >= 0; --index)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

/// A binary property list laid out by hand: objects in order, 4-byte offsets and references.
Bytes binaryPlist(const std::vector<Bytes>& objects, std::uint64_t top = 0, std::uint64_t objectCount = 0) {
    // The header takes 8 bytes, so the first object has offset 8. Offsets count from the start of
    // the file.
    Bytes bytes = bytesOf("bplist00");
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        offsets.push_back(bytes.size());
        bytes.insert(bytes.end(), object.begin(), object.end());
    }
    const std::uint64_t table = bytes.size();
    for (const auto offset : offsets) appendBigEndian(bytes, offset, 4);
    // Starts the 32-byte trailer: 6 zero bytes, the two widths, then three 8-byte numbers. Readers
    // find it by counting back from the end, so nothing may follow it.
    bytes.insert(bytes.end(), 6, 0);
    bytes.push_back(4);  // offset width
    bytes.push_back(4);  // reference width
    // An objectCount of 0 means the true number of objects; another value lets a test declare a
    // count that does not match the table.
    appendBigEndian(bytes, objectCount ? objectCount : objects.size(), 8);
    appendBigEndian(bytes, top, 8);
    appendBigEndian(bytes, table, 8);
    return bytes;
}

// Encodes an array of object numbers. Up to 14 the count sits in the low half of the marker, so
// two references start with 0xA2. The value 15 there says that the count follows as an integer:
// 1000 references start with AF 12 00 00 03 E8. Each reference takes 4 bytes, to agree with the
// reference width in binaryPlist's trailer.
Bytes array(const std::vector<std::uint32_t>& references) {
    Bytes object;
    if (references.size() < 15) {
        object.push_back(static_cast<std::uint8_t>(0xA0 | references.size()));
    } else {
        object.push_back(0xAF);
        object.push_back(0x12);
        appendBigEndian(object, references.size(), 4);
    }
    for (const auto reference : references) appendBigEndian(object, reference, 4);
    return object;
}

// Encodes a dictionary with exactly one pair; key and value are object numbers, not the objects
// themselves.
Bytes dictionary(std::uint32_t key, std::uint32_t value) {
    Bytes object{0xD1};
    appendBigEndian(object, key, 4);
    appendBigEndian(object, value, 4);
    return object;
}

// Encodes seconds since the start of 2001 as the bits of a 64-bit floating-point number, high byte
// first.
Bytes date(double seconds) {
    Bytes object{0x33};
    appendBigEndian(object, std::bit_cast<std::uint64_t>(seconds), 8);
    return object;
}

Bytes integer(std::uint64_t value) {
    Bytes object{0x13};
    appendBigEndian(object, value, 8);
    return object;
}

/// libplist's own binary writer, for ordinary property lists.
Bytes written(plist_t root) {
    // Takes over root and frees it once the bytes are made, so callers can pass a new node
    // directly.
    Bytes bytes = tests::plistBinary(root);
    plist_free(root);
    return bytes;
}

TEST(PropertyListTest, ReadsXMLAndBinaryDictionaries) {
    const auto xml = PropertyList::parse(bytesOf(
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>ec</key><dict>)"
        R"(<key>2</key><array><integer>-5</integer><real>1.5</real><string>now</string><data>AAE=</data>)"
        R"(<true/></array></dict></dict></plist>)"));
    ASSERT_TRUE(xml);
    const auto* items = xml->find("ec")->find("2")->array();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 5u);
    EXPECT_EQ(*(*items)[0].integer(), -5);
    EXPECT_EQ(*(*items)[1].real(), 1.5);
    EXPECT_EQ(*(*items)[2].string(), "now");
    EXPECT_EQ(*(*items)[3].data(), (Bytes{0, 1}));
    EXPECT_EQ(*(*items)[4].boolean(), true);

    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "uid", plist_new_uid(7));
    plist_dict_set_item(root, "big", plist_new_uint(UINT64_MAX));
    const auto binary = PropertyList::parse(written(root));
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->find("uid")->uid()->value, 7u);
    EXPECT_EQ(*binary->find("big")->integer(), -1);  // arrives unsigned, read back as signed 64-bit
    EXPECT_EQ(binary->find("missing"), nullptr);

    // Object 1 is the key, stored as two UTF-16 units, and must be found under its UTF-8 spelling
    // "ab". Object 2 is the value.
    const auto handMade =
        PropertyList::parse(binaryPlist({dictionary(1, 2), Bytes{0x62, 0, 'a', 0, 'b'}, integer(9)}));
    ASSERT_TRUE(handMade);
    EXPECT_EQ(*handMade->find("ab")->integer(), 9);
}

TEST(PropertyListTest, ReadsDatesAroundTheReferenceDateAndDropsUnrepresentableOnes) {
    // Seconds given and seconds expected back. libplist keeps whole seconds in a signed 32-bit
    // number, which ends at 2147483647, so 4e9 does not fit. For -86400.5, adding the half second
    // instead of subtracting it would give -86399.5.
    const std::pair<double, std::optional<double>> cases[] = {
        {700000000.25, 700000000.25},
        {0, 0.0},
        {-86400.5, -86400.5},  // before 2001 the fraction counts away from zero
        {4e9, std::nullopt},   // 2127: past what libplist holds, never read as 1932
        {-4e9, std::nullopt},
    };
    for (const auto& [seconds, expected] : cases) {
        SCOPED_TRACE(seconds);
        const auto list = PropertyList::parse(binaryPlist({date(seconds)}));
        ASSERT_TRUE(list);
        // A date out of range is still a date value; only its seconds are absent.
        ASSERT_TRUE(list->date());
        ASSERT_EQ(list->date()->seconds.has_value(), expected.has_value());
        if (expected) {
            // The tolerance is one microsecond, the unit in which libplist stores the fraction.
            EXPECT_NEAR(*list->date()->seconds, *expected, 1e-6);
        }
    }
}

TEST(PropertyListTest, RefusesWhatIsNoPropertyList) {
    // The hand-made lists are complete but for one fault each. The string case, for example,
    // declares 127 bytes in a file of 57, and an object count of 1000 would need a table of 4000
    // bytes.
    const Bytes cases[] = {
        {},
        bytesOf("not a plist"),
        bytesOf("bplist00"),
        bytesOf("<plist><dict><key>a</key>"),
        binaryPlist({integer(1)}, /*top=*/1),                     // top object out of range
        binaryPlist({array({5})}),                                // reference out of range
        binaryPlist({array({0})}),                                // contains itself
        binaryPlist({array({1}), array({0})}),                    // a longer cycle
        binaryPlist({array({1}), Bytes{0x5F, 0x10, 0x7F, 'a'}}),  // string longer than the file
        binaryPlist({integer(1)}, 0, /*objectCount=*/1000),       // offset table past the trailer
        // Keys holding NUL, on which libplist 2.2 aborts, and a key that is no string.
        binaryPlist({dictionary(1, 2), Bytes{0x53, 'a', 0, 'b'}, integer(1)}),
        binaryPlist({dictionary(1, 2), Bytes{0x62, 0, 'a', 0, 0}, integer(1)}),
        binaryPlist({dictionary(2, 1), Bytes{0x51, 'a'}, integer(1)}),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(std::string(bytes.begin(), bytes.end()));
        EXPECT_FALSE(PropertyList::parse(bytes));
    }
    // Holds the complete list; the loop does the cutting, up to one byte short of the whole. As
    // the trailer is found from the end, each cut shifts the place where it is looked for.
    const auto truncated = written(plist_new_string("hello"));
    for (std::size_t length = 0; length < truncated.size(); ++length) {
        EXPECT_FALSE(PropertyList::parse(
            Bytes(truncated.begin(), truncated.begin() + static_cast<std::ptrdiff_t>(length))));
    }
}

TEST(PropertyListTest, RefusesDeepBinaryNestingBeforeLibplistSeesIt) {
    // Makes a chain in which each array holds only the next one and the last is empty: depth 3
    // gives [1], [2], []. The tests place the limit between 200 and 300 without fixing it.
    const auto nested = [](std::uint32_t depth) {
        std::vector<Bytes> objects;
        for (std::uint32_t level = 0; level + 1 < depth; ++level) objects.push_back(array({level + 1}));
        objects.push_back(array({}));
        return binaryPlist(objects);
    };
    EXPECT_TRUE(PropertyList::parse(nested(200)));
    EXPECT_FALSE(PropertyList::parse(nested(300)));
    EXPECT_FALSE(PropertyList::parse(nested(100000)));  // would overflow libplist's stack
}

TEST(PropertyListTest, RefusesSharedObjectsThatExpandBeyondTheBound) {
    // Each level holds the next twice: 40 levels expand to 2^40 values in libplist's tree.
    std::vector<Bytes> objects;
    // The file is only 573 bytes long, with 41 objects nested 41 deep, so neither file size nor
    // depth gives the expansion away.
    for (std::uint32_t level = 0; level < 40; ++level) objects.push_back(array({level + 1, level + 1}));
    objects.push_back(integer(1));
    EXPECT_FALSE(PropertyList::parse(binaryPlist(objects)));
    // One megabyte of data referenced 1,000 times: a gigabyte once copied.
    std::vector<std::uint32_t> references(1000, 1);
    // Data whose length follows as a 4-byte integer, 0x00100000, or 1,048,576. That is exactly the
    // 1 << 20 bytes added below.
    Bytes data{0x4F, 0x12, 0x00, 0x10, 0x00, 0x00};
    data.resize(data.size() + (1 << 20));
    // Expands to only 1001 values, so the bound has to take in the bytes they hold and not just
    // their number.
    EXPECT_FALSE(PropertyList::parse(binaryPlist({array(references), data})));
    std::vector<Bytes> shallow;  // sharing within the bound is fine
    // Eight levels expand to 255 arrays and 256 integers, 511 values in all.
    for (std::uint32_t level = 0; level < 8; ++level) shallow.push_back(array({level + 1, level + 1}));
    shallow.push_back(integer(1));
    EXPECT_TRUE(PropertyList::parse(binaryPlist(shallow)));
}

TEST(PropertyListTest, RefusesDeepXMLBeforeLibplistSeesIt) {
    // Repeats `open` once per level, puts `inner` in the middle and closes with as many </array>
    // tags. `open` can therefore carry attributes or comments, but has to leave exactly one array
    // open.
    const auto nested = [](int depth, std::string_view open, std::string_view inner = "") {
        std::string xml = "<plist version=\"1.0\">";
        for (int level = 0; level < depth; ++level) xml += open;
        xml += inner;
        for (int level = 0; level < depth; ++level) xml += "</array>";
        return xml + "</plist>";
    };
    EXPECT_TRUE(PropertyList::parse(bytesOf(nested(200, "<array>", "<string>a</string>"))));
    EXPECT_FALSE(PropertyList::parse(bytesOf(nested(300, "<array>"))));
    // libplist frees 200,000 nested arrays recursively and overflows the stack.
    EXPECT_FALSE(PropertyList::parse(bytesOf(nested(1000000, "<array>"))));
    // Taking the quoted "/>" for the end of an empty element would leave the depth at zero
    // throughout.
    EXPECT_FALSE(
        PropertyList::parse(bytesOf(nested(1000000, "<array a=\"/>\">"))));  // a quoted '>' hides nothing
    // If the closing tag inside the comment counted, it would cancel each opening tag and hide the
    // 300 levels.
    EXPECT_FALSE(PropertyList::parse(bytesOf(nested(300, "<!-- </array> --><array>"))));
    // Arrays in a comment do not count and <array/> closes itself, so three closing tags are
    // enough for the three levels.
    EXPECT_TRUE(PropertyList::parse(bytesOf(nested(3, "<array><!-- <array><array> --><array/>"))));
}
}  // namespace
}  // namespace platform
