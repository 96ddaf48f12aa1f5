/*
 * Checks how the text of a message is recovered from a typedstream archive. There are two routes:
 * a strict one, unarchiveIfSafe, which refuses archives with unexpected classes or malformed
 * structure, and a byte scan, scanString, which looks for the string after its class name. decode
 * yields text when either route can, so many tests assert a refusal by the first and a result from
 * decode on the same bytes. Inputs come from a hand-written archive, from edits of it, from the
 * archive builder and from a separate generator.
 */
#include "messages/database/AttributedBodyDecoder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/messages/support/FixtureGenerator.h"
#include "tests/support/TypedStreamArchive.h"

namespace pelliton {
namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The archive of an attributed string "hello", byte for byte.
const Bytes helloArchive =
    bytesOf(std::string_view("\x04\x0B"
                             "streamtyped"
                             "\x81\xE8\x03\x84\x01\x40\x84\x84\x84\x12"
                             "NSAttributedString"
                             "\x00\x84\x84\x08"
                             "NSObject"
                             "\x00\x85\x92\x84\x84\x84\x08"
                             "NSString"
                             "\x01\x94\x84\x01\x2B\x05"
                             "hello"
                             "\x86\x86",
                             81));

/// The hello archive with its length marker 05 replaced by `marker`.
Bytes withLengthMarker(std::string_view marker) {
    // The length byte sits at offset 73: 68 bytes run up to the end of "NSString", and five more
    // precede it. A three-byte marker therefore makes the archive 83 bytes long instead of 81.
    Bytes bytes = helloArchive;
    const auto at = bytes.begin() + 73;
    // Stops an edit of the archive above from silently shifting the offset.
    EXPECT_EQ(*at, 0x05);
    bytes.erase(at);
    // Computes the position afresh because the erase has invalidated the iterator.
    bytes.insert(bytes.begin() + 73, marker.begin(), marker.end());
    return bytes;
}

TEST(AttributedBodyDecoderTest, DecodesTheHelloArchiveThroughTheUnarchiver) {
    ASSERT_EQ(helloArchive.size(), 81u);
    // Ties the builder to the hand-written bytes, so the tests below can rely on what it produces.
    EXPECT_EQ(helloArchive, tests::attributedStringArchive("hello"));
    EXPECT_EQ(AttributedBodyDecoder::unarchiveIfSafe(helloArchive), "hello");
    EXPECT_EQ(AttributedBodyDecoder::decode(helloArchive), "hello");
    EXPECT_EQ(AttributedBodyDecoder::archivedClassNames(helloArchive),
              (std::set<std::string>{"NSAttributedString", "NSObject", "NSString"}));
}

TEST(AttributedBodyDecoderTest, ReadsEachLengthMarker) {
    // Marker 81 is followed by a two-byte length and 82 by a four-byte one, low byte first, so
    // both spell 5. The views are given explicit sizes because the zero bytes would otherwise end
    // the literals.
    for (const auto marker :
         {std::string_view("\x81\x05\x00", 3), std::string_view("\x82\x05\x00\x00\x00", 5)}) {
        SCOPED_TRACE(marker.size());
        const Bytes archive = withLengthMarker(marker);
        EXPECT_EQ(AttributedBodyDecoder::scanString(archive), "hello");
        EXPECT_EQ(AttributedBodyDecoder::unarchiveIfSafe(archive), "hello");
        EXPECT_EQ(AttributedBodyDecoder::decode(archive), "hello");
    }
    // 70000 is more than 65535, the largest two-byte length, so this text needs the four-byte
    // form.
    const std::string text(70000, 'w');
    EXPECT_EQ(AttributedBodyDecoder::decode(tests::attributedStringArchive(text)), text);
    EXPECT_EQ(AttributedBodyDecoder::unarchiveIfSafe(tests::attributedStringArchive(text)), text);
}

TEST(AttributedBodyDecoderTest, SendsArchivesWithForeignOrMalformedClassesToTheByteScan) {
    const Bytes font = tests::attributedStringArchive("hello", {.extraClass = "NSFont"});
    EXPECT_FALSE(AttributedBodyDecoder::unarchiveIfSafe(font));
    // A foreign class is still listed: the census reports names, and the refusal is made in
    // unarchiveIfSafe.
    EXPECT_TRUE(AttributedBodyDecoder::archivedClassNames(font)->contains("NSFont"));
    EXPECT_EQ(AttributedBodyDecoder::decode(font), "hello");

    const Bytes lowerCase = tests::attributedStringArchive("hello", {.extraClass = "nsFoo"});
    EXPECT_FALSE(AttributedBodyDecoder::archivedClassNames(lowerCase));  // malformed, not empty
    EXPECT_FALSE(AttributedBodyDecoder::unarchiveIfSafe(lowerCase));
    EXPECT_EQ(AttributedBodyDecoder::decode(lowerCase), "hello");

    // One stray byte after the closing 86 is enough for the strict route to refuse, while the
    // string itself is still intact for the scan.
    Bytes noFinalEnd = helloArchive;
    noFinalEnd.push_back(0x00);
    EXPECT_FALSE(AttributedBodyDecoder::unarchiveIfSafe(noFinalEnd));
    EXPECT_EQ(AttributedBodyDecoder::decode(noFinalEnd), "hello");

    tests::TypedStreamArchive stringRoot;  // a plain string root names no attributed string
    stringRoot.group("@");
    stringRoot.stringObject("plain");
    EXPECT_FALSE(AttributedBodyDecoder::unarchiveIfSafe(stringRoot.bytes()));
    // Calling unarchive directly leaves out the class check, which shows that the refusal above
    // comes from the check and not from unreadable bytes.
    EXPECT_EQ(AttributedBodyDecoder::unarchive(stringRoot.bytes()), "plain");
    EXPECT_EQ(AttributedBodyDecoder::decode(stringRoot.bytes()), "plain");
}

TEST(AttributedBodyDecoderTest, GivesNothingWhenTheScanFindsNoString) {
    // Puts `gap` zero bytes between the class name and the pair 01 2B that introduces the string.
    // The pair may start up to 15 bytes after the name; at 16 the scan gives up.
    const auto farPair = [](std::size_t gap) {
        // Built as text: GCC 12 warns falsely about inserting into the byte vector at -O3.
        const std::string text = std::string(
                                     "\x04\x0B"
                                     "streamtyped"
                                     "NSString") +
                                 std::string(gap, '\0') +
                                 "\x01\x2B\x05"
                                 "hello"
                                 "\x86";
        return bytesOf(text);
    };
    EXPECT_EQ(AttributedBodyDecoder::decode(farPair(15)), "hello");
    EXPECT_FALSE(AttributedBodyDecoder::decode(farPair(16)));

    Bytes pastEnd = helloArchive;
    // Claims 0x50, or 80, bytes of text where only 7 bytes remain.
    pastEnd[73] = 0x50;
    Bytes notUTF8 = helloArchive;
    // Replaces the length and "hello" with two bytes that can't occur in UTF-8, so the length is
    // right but the text is invalid.
    notUTF8.erase(notUTF8.begin() + 73, notUTF8.begin() + 79);
    notUTF8.insert(notUTF8.begin() + 73, {0x02, 0xFF, 0xFE});
    // The marker 82 05 00 lacks two length bytes, so the reader takes "he" for them and gets
    // 0x65680005, far past the end. The slice of 74 bytes stops right after the length, before any
    // text.
    const Bytes cases[] = {
        pastEnd,
        notUTF8,
        Bytes(helloArchive.begin(), helloArchive.begin() + 13),
        withLengthMarker(std::string_view("\x82\x05\x00", 3)),
        Bytes(helloArchive.begin(), helloArchive.begin() + 74),
        bytesOf("NSString\x01"),
        {},
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(AttributedBodyDecoder::decode(bytes));
        EXPECT_FALSE(AttributedBodyDecoder::unarchiveIfSafe(bytes));
    }
}

// The signature takes 13 bytes, yet the check wants at least one more after it, so 13 fail and 14
// pass.
TEST(AttributedBodyDecoderTest, ChecksTheHeader) {
    EXPECT_FALSE(
        AttributedBodyDecoder::hasTypedStreamHeader(Bytes(helloArchive.begin(), helloArchive.begin() + 13)));
    EXPECT_TRUE(
        AttributedBodyDecoder::hasTypedStreamHeader(Bytes(helloArchive.begin(), helloArchive.begin() + 14)));
    Bytes typedStream = helloArchive;
    // Offset 2 skips the 04 and the length byte 0B; both spellings have 11 letters, so nothing
    // else moves.
    std::copy_n("typedstream", 11, typedStream.begin() + 2);
    EXPECT_FALSE(AttributedBodyDecoder::hasTypedStreamHeader(typedStream));
    EXPECT_EQ(AttributedBodyDecoder::decode(typedStream), "hello");  // the scan still reads it
}

// A name is a length and its letters after a pair of 84 bytes; in a longer run, as in 84 84 84 02
// NS, the last pair counts. An empty set means no names were found, while nullopt means the bytes
// were malformed and no class list can be relied on.
TEST(AttributedBodyDecoderTest, TakesTheClassCensus) {
    using Names = std::set<std::string>;
    const std::pair<std::string_view, std::optional<Names>> cases[] = {
        {std::string_view("\x84\x84", 2), Names{}},  // fewer than 3 bytes
        {"", Names{}},
        {std::string_view("\x84\x84\x04_Foo\x84\x84\x84\x02NS", 13), Names{"_Foo", "NS"}},
        {std::string_view("\x84\x84\x02iI\x84\x84\x01@", 9), Names{}},  // type encodings are skipped
        {std::string_view("\x84\x84\x02"
                          "B1",
                          5),
         Names{"B1"}},  // an upper-case encoding counts as a name
        {std::string_view("\x84\x84\x81\x03\x00"
                          "Abc",
                          8),
         Names{"Abc"}},
        {std::string_view("\x84\x84\x82\x03\x00\x00\x00"
                          "Abc",
                          10),
         Names{"Abc"}},
        {std::string_view("\x84\x84\x00", 3), std::nullopt},  // zero length
        {std::string_view("\x84\x84\x05"
                          "Ab",
                          5),
         std::nullopt},  // runs past the end
        {std::string_view("\x84\x84\x83"
                          "Ab",
                          5),
         std::nullopt},                                           // unknown marker
        {std::string_view("\x84\x84\x81\x03", 4), std::nullopt},  // length field cut off
        {std::string_view("\x84\x84\x03"
                          "A-b",
                          6),
         std::nullopt},
        {std::string_view("\x84\x84\x03"
                          "nsA",
                          6),
         std::nullopt},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(std::string(bytes));
        EXPECT_EQ(AttributedBodyDecoder::archivedClassNames(bytesOf(bytes)), expected);
    }
}

TEST(AttributedBodyDecoderTest, CleansAttachmentPlaceholders) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\uFFFC\nword", "word"},
        {"word \uFFFC", "word"},
        {"  a  ", "  a  "},  // no placeholder: unchanged
        {" a\uFFFC", " a"},
        {"a \uFFFC b", "a  b"},
        {"\uFFFC  \uFFFC ", ""},
        {"\u00A0\uFFFCx\u2028", "x\u2028"},  // the trailing run holds no placeholder
        {"a\xFF b", "a\xFF b"},              // invalid UTF-8 without a placeholder: bytes kept
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AttributedBodyDecoder::cleanText(text), expected);
    }
}

TEST(AttributedBodyDecoderTest, DecodesTheIndependentGeneratorsArchives) {
    const auto folder = fixtures::generatedFixtures("typedstream_fixtures.py");
    std::ifstream stream(folder / "expectations.json");
    const auto expectations = nlohmann::json::parse(stream);
    // Without a minimum, an empty expectations file would pass the loop without checking anything.
    ASSERT_GE(expectations.size(), 10u);
    for (const auto& [name, expected] : expectations.items()) {
        SCOPED_TRACE(name);
        const Bytes archive = fixtures::readBytes(folder / (name + ".bin"));
        const auto decoded = AttributedBodyDecoder::decode(archive);
        // A null text means that decode must give nothing, which differs from an empty string.
        if (expected["text"].is_null()) {
            EXPECT_FALSE(decoded);
        } else {
            EXPECT_EQ(decoded, expected["text"].get<std::string>());
        }
        // Checked apart from the text, because an archive that only the scan can read has a text
        // but must be refused here.
        EXPECT_EQ(AttributedBodyDecoder::unarchiveIfSafe(archive).has_value(),
                  expected["unarchived"].get<bool>());
    }
}
}  // namespace
}  // namespace pelliton
