/*
 * Builds small keyed archives in memory and checks how KeyedArchive follows the numbered
 * references in them. The helper assembles a libplist tree, serializes it and frees it, so a test
 * varies only the root index, the index under "k" and the archiver name. Its object table has
 * three entries, numbered 0 to 2. One test reads archives that open and resolves "k" in them; the
 * other expects create to refuse its input.
 */
#include "platform/KeyedArchive.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "tests/support/PlistBytes.h"

namespace platform {
namespace {
using Bytes = std::vector<std::uint8_t>;

/// An archive with `root` as "$top"."root" over the objects "$null", {"$class": UID 2, "k":
/// UID `reference`} and {"$classname": "Thing"}.
Bytes archive(std::uint64_t root, std::uint64_t reference, const char* archiver = "NSKeyedArchiver") {
    // Setting or appending an item hands it to its container, so the one plist_free on the list at
    // the end releases the whole tree.
    plist_t list = plist_new_dict();
    plist_dict_set_item(list, "$archiver", plist_new_string(archiver));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(root));
    plist_dict_set_item(list, "$top", top);
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t object = plist_new_dict();
    plist_dict_set_item(object, "$class", plist_new_uid(2));
    plist_dict_set_item(object, "k", plist_new_uid(reference));
    plist_array_append_item(objects, object);
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classname", plist_new_string("Thing"));
    plist_array_append_item(objects, description);
    plist_dict_set_item(list, "$objects", objects);
    Bytes bytes = tests::plistBinary(list);
    plist_free(list);
    return bytes;
}

TEST(KeyedArchiveTest, FollowsUIDsWithinTheObjectTable) {
    const auto read = KeyedArchive::create(archive(1, 2));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->className(read->root()), "Thing");
    // Compares addresses: resolving the reference must lead to the table's own entry 2, not to an
    // equal copy.
    EXPECT_EQ(read->resolve(*read->root().find("k")), &*read->object(PropertyList::UID{2}));
    const auto nullReference = KeyedArchive::create(archive(1, 0));
    ASSERT_TRUE(nullReference);
    EXPECT_EQ(nullReference->resolve(*nullReference->root().find("k")), nullptr);  // "$null"
    // An index beyond the table spoils only that reference; the archive still opens, unlike one
    // whose root is out of range.
    const auto outOfRange = KeyedArchive::create(archive(1, 99));
    ASSERT_TRUE(outOfRange);
    EXPECT_EQ(outOfRange->resolve(*outOfRange->root().find("k")), nullptr);
}

TEST(KeyedArchiveTest, RefusesWhatIsNoKeyedArchive) {
    EXPECT_FALSE(KeyedArchive::create(archive(3, 1)));  // root outside the table
    EXPECT_FALSE(KeyedArchive::create(archive(1, 1, "NSArchiver")));
    EXPECT_FALSE(KeyedArchive::create(Bytes{'x'}));
    EXPECT_FALSE(KeyedArchive::create({}));
}
}  // namespace
}  // namespace platform
