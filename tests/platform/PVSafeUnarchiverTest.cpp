/*
 * Feeds hand-written typed streams to PVSafeUnarchiver and checks the kind and text it reports, or
 * that it reports nothing. TypedStreamArchive writes the groups, objects and back references in
 * the order they are called, so the order of calls is the layout of the archive. The first tests
 * read well-formed attributed strings, strings and other objects. The later ones use damaged,
 * self-referring, deeply nested or hugely repeated input, which must end in an empty result or a
 * plain otherObject without exhausting the stack or memory.
 */
#include "platform/PVSafeUnarchiver.h"

#include <gtest/gtest.h>

#include "tests/support/TypedStreamArchive.h"

namespace platform {
namespace {
using Kind = UnarchivedObject::Kind;

std::optional<UnarchivedObject> unarchive(const std::vector<std::uint8_t>& bytes) {
    return PVSafeUnarchiver::unarchiveObjectWithData(bytes);
}

TEST(PVSafeUnarchiverTest, ReadsThePlainStringOfAnAttributedString) {
    for (const auto& rootClass : {"NSAttributedString", "NSMutableAttributedString"}) {
        SCOPED_TRACE(rootClass);
        const auto object = unarchive(tests::attributedStringArchive("hello", {.rootClass = rootClass}));
        ASSERT_TRUE(object);
        EXPECT_EQ(object->kind, Kind::attributedString);
        EXPECT_EQ(object->text, "hello");
    }
}

TEST(PVSafeUnarchiverTest, ReadsPastAttributeRunsAndUnknownClasses) {
    // U+FFFC stands among the letters here and has to come through unchanged. The literal is split
    // because "b" is a hex digit and would otherwise be read as part of the \xBC escape.
    const auto withRuns =
        unarchive(tests::attributedStringArchive("a\xEF\xBF\xBC"
                                                 "b",
                                                 {.attributes = true}));
    ASSERT_TRUE(withRuns);
    EXPECT_EQ(withRuns->text,
              "a\xEF\xBF\xBC"
              "b");
    const auto withFont = unarchive(tests::attributedStringArchive("hi", {.extraClass = "NSFont"}));
    ASSERT_TRUE(withFont);
    EXPECT_EQ(withFont->text, "hi");
}

TEST(PVSafeUnarchiverTest, ReadsAStringRootAndReportsAnyOtherObject) {
    tests::TypedStreamArchive string;
    string.group("@");
    string.stringObject("plain", "NSMutableString");
    // Compares kind and text together; a mutable string counts as a string too.
    EXPECT_EQ(unarchive(string.bytes()), (UnarchivedObject{Kind::string, "plain"}));

    tests::TypedStreamArchive number;
    number.group("@");
    number.beginObject({{"NSNumber", 0}, {"NSValue", 0}, {"NSObject", 0}});
    number.group("i");
    number.integer(7);
    number.endObject();
    // An object that is no text still unarchives, with its kind reported and its text left empty.
    EXPECT_EQ(unarchive(number.bytes()), (UnarchivedObject{Kind::otherObject, ""}));
}

TEST(PVSafeUnarchiverTest, ReadsLongTextsWithWideLengths) {
    // 70000 is more than 65535, so the length does not fit in 16 bits and needs a wider integer in
    // the stream.
    const std::string text(70000, 'x');
    const auto object = unarchive(tests::attributedStringArchive(text));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->text, text);
}

TEST(PVSafeUnarchiverTest, RefusesDamagedArchives) {
    const auto good = tests::attributedStringArchive("hello", {.attributes = true});
    EXPECT_FALSE(unarchive({}));
    // Cuts the archive at each length from 0 up to two bytes short of the whole; the prefix that
    // lacks just the last byte is not tried.
    for (std::size_t length = 0; length + 1 < good.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(unarchive({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)}));
    }
    EXPECT_FALSE(unarchive(tests::attributedStringArchive("\xFF\xFE")));  // not UTF-8

    tests::TypedStreamArchive outOfRange;  // a reference to an object that was never written
    outOfRange.group("@");
    outOfRange.reference(5);
    EXPECT_FALSE(unarchive(outOfRange.bytes()));

    tests::TypedStreamArchive unknownType;
    unknownType.group("@");
    unknownType.beginObject({{"NSAttributedString", 0}, {"NSObject", 0}});
    unknownType.group("(u)");
    EXPECT_FALSE(unarchive(unknownType.bytes()));
}

TEST(PVSafeUnarchiverTest, RefusesSelfReferencesAndDeepNestingWithoutCrashing) {
    tests::TypedStreamArchive selfReference;  // the attributed string's text is itself
    selfReference.group("@");
    selfReference.beginObject({{"NSAttributedString", 0}, {"NSObject", 0}});
    selfReference.group("@");
    // Number 0 is the attributed string itself, which is still being read when this reference to
    // it turns up.
    selfReference.reference(0);
    selfReference.endObject();
    EXPECT_FALSE(unarchive(selfReference.bytes()));

    tests::TypedStreamArchive selfClass;  // a class whose superclass is itself
    selfClass.group("@");
    // Written byte by byte because beginObject takes a finite list of class names, while this
    // chain has to loop back.
    selfClass.byte(0x84);
    selfClass.byte(0x84);
    selfClass.sharedString("NSObjectX");
    selfClass.integer(0);
    // The object has number 0 and its class number 1, so this names the class being defined as its
    // own superclass. Walking up the chain without a check would never end.
    selfClass.reference(1);
    selfClass.endObject();
    EXPECT_EQ(unarchive(selfClass.bytes()), (UnarchivedObject{Kind::otherObject, ""}));

    tests::TypedStreamArchive deep;  // 10,000 arrays inside each other
    deep.group("@");
    for (int level = 0; level < 10000; ++level) {
        deep.beginObject({{"NSArray", 0}, {"NSObject", 0}});
        deep.group("@");
    }
    deep.byte(0x85);
    // Closes as many levels as were opened, so the depth is not mixed up with a cut-off archive.
    for (int level = 0; level < 10000; ++level) deep.endObject();
    EXPECT_FALSE(unarchive(deep.bytes()));

    tests::TypedStreamArchive wideArrays;  // empty structures repeated far more often than there are bytes
    wideArrays.group("@");
    wideArrays.beginObject({{"NSObject", 0}});
    // The two outer counts multiply to 1.6e19 repetitions of an array with no elements. None of
    // them uses up a byte, so running out of input would never stop the loop.
    wideArrays.group("[4000000000[4000000000[0i]]]");
    wideArrays.endObject();
    EXPECT_FALSE(unarchive(wideArrays.bytes()));
}
TEST(PVSafeUnarchiverTest, RefersToSharedNamesWithoutCopyingThem) {
    // 100,000 classes sharing one name of a megabyte: copying the name for each would take
    // about 100 GB.
    tests::TypedStreamArchive archive;
    archive.group("@");
    // Opens the object; each pass of the loop then adds one class, the next being the superclass
    // of the one before. The chain is 100,000 long, so reading it with one stack frame per class
    // would be costly as well.
    archive.byte(0x84);
    const std::string name(1 << 20, 'N');
    for (int index = 0; index < 100000; ++index) {
        archive.byte(0x84);
        if (index == 0) {
            archive.sharedString(name);
        } else {
            // Shared strings are numbered apart from objects: 0 is the "@" of the first group and
            // 1 the long name, which therefore stands in the bytes only once.
            archive.reference(1);  // the name, after "@"
        }
        archive.integer(0);
    }
    archive.byte(0x85);
    archive.endObject();
    EXPECT_EQ(unarchive(archive.bytes()), (UnarchivedObject{Kind::otherObject, ""}));
}
}  // namespace
}  // namespace platform
