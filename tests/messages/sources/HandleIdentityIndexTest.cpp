/*
 * Checks that a name filed under one written form of a handle is found under another. The index
 * tests add handle and name pairs, then ask for the list of names or for the single name, which is
 * given only while one name answers. The canonicalizer tests cover which spelling stands for a
 * handle, given other handles and perhaps a calling code. Each test builds its own index or
 * canonicalizer, so none depends on another.
 */
#include "messages/sources/HandleIdentityIndex.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "messages/sources/HandleIdentityCanonicalizer.h"

namespace pelliton {
namespace {
using HandleIdentity::Canonicalizer;
using Names = std::vector<std::string>;
using NameIndex = HandleIdentity::Index<std::string>;

TEST(HandleIdentityIndexTest, FindsAnInternationalEntryByAnyWrittenForm) {
    NameIndex index;
    index.add("+447700900123", "Ann Example");
    for (const char* handle : {"+447700900123", "07700 900123", "07700900123", "447700900123"}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(index.lookup(handle), Names{"Ann Example"});
    }
    EXPECT_EQ(index.uniqueValue("07700 900123"), "Ann Example");
}

// The filed handle is national here, and 44 comes from the constructor: 07700900123 without its 0
// and behind +44 is +447700900123.
TEST(HandleIdentityIndexTest, FindsANationalEntryUnderTheCallingCode) {
    NameIndex index(std::string("44"));
    index.add("07700900123", "Ann Example");
    for (const char* handle : {"+447700900123", "7700900123", "07700 900123"}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(index.lookup(handle), Names{"Ann Example"});
    }
}

TEST(HandleIdentityIndexTest, KeepsFilingOrderAndNamesNobodyWhenAmbiguous) {
    NameIndex index;
    index.add("+447700900123", "Ann Example");
    index.add("07700900123", "Bob Sample");
    index.add("+44 7700 900123", "Ann Example");  // the same pair again: nothing changes
    EXPECT_EQ(index.lookup("+447700900123"), (Names{"Ann Example", "Bob Sample"}));
    EXPECT_EQ(index.uniqueValue("+447700900123"), std::nullopt);
    // The third handle reduces to +447700900123, so two handles are counted: that one and
    // 07700900123.
    EXPECT_EQ(index.count(), 2U);
}

TEST(HandleIdentityIndexTest, FilesOneNameOnceUnderEquivalentForms) {
    NameIndex index;
    index.add("+1 202 555 0123", "Cy Test");
    index.add("tel:+12025550123", "Cy Test");
    EXPECT_EQ(index.count(), 1U);
    index.add("2025550123", "Cy Test");
    EXPECT_EQ(index.lookup("+12025550123"), Names{"Cy Test"});
}

// Issue 49: two cards storing one name in composed and decomposed form made it ambiguous.
TEST(HandleIdentityIndexTest, TakesCanonicallyEquivalentNamesAsOne) {
    NameIndex index;
    index.add("+12025550123", "Jos\u00E9 Ruiz");
    index.add("2025550123", "Jose\u0301 Ruiz");
    index.add("+1 202 555 0123", "Jose\u0301 Ruiz");
    EXPECT_EQ(index.lookup("+12025550123"), Names{"Jos\u00E9 Ruiz"});  // the first written form
    EXPECT_NE(index.uniqueValue("(202) 555-0123"), std::nullopt);
    index.add("+12025550123", "Josef Ruiz");  // a different name stays a second one
    EXPECT_EQ(index.uniqueValue("+12025550123"), std::nullopt);
}

TEST(HandleIdentityIndexTest, IgnoresBlankHandles) {
    NameIndex index;
    index.add("", "Nobody");
    index.add(" \t\n", "Nobody");
    EXPECT_EQ(index.count(), 0U);
    EXPECT_TRUE(index.isEmpty());
    EXPECT_TRUE(index.lookup("").empty());
    EXPECT_TRUE(index.lookup("  ").empty());
}

TEST(HandleIdentityIndexTest, RejectsAnotherCountrysNumberSharingTheNationalDigits) {
    NameIndex index;
    index.add("+447700900123", "Ann Example");
    // Behind +33 and +1 stand the same ten digits as behind +44; two international handles must
    // agree in their code as well.
    EXPECT_TRUE(index.lookup("+337700900123").empty());
    EXPECT_TRUE(index.lookup("+17700900123").empty());
}

TEST(HandleIdentityIndexTest, BuildsFromPairsInOrder) {
    const NameIndex index({{"ann@example.org", "Ann"}, {"ANN@example.org", "Annie"}, {"", "Blank"}},
                          std::nullopt);
    EXPECT_EQ(index.lookup("Ann@Example.org"), (Names{"Ann", "Annie"}));
    // The count is of handles, not names: three pairs give one handle with two names, and the
    // blank one is skipped.
    EXPECT_EQ(index.count(), 1U);
}

TEST(HandleIdentityCanonicalizerTest, MapsEachHandleToItsRepresentative) {
    // Rows hold the known handles, the calling code, the handle to map and its representative. A
    // national number can take a matching international form from the set or one built from the
    // code; with neither, 07700900123 only loses its 0. A number as short as 12345 gains no code.
    const std::tuple<Names, std::optional<std::string>, std::string, std::string> cases[] = {
        {{"+447700900123", "07700900123"}, std::nullopt, "07700900123", "+447700900123"},
        {{"+447700900123", "07700900123"}, std::nullopt, "+447700900123", "+447700900123"},
        {{"07700900123"}, "44", "07700900123", "+447700900123"},
        {{"07700900123"}, std::nullopt, "07700900123", "7700900123"},
        {{"12345"}, std::nullopt, "12345", "12345"},
        {{"12345"}, "44", "12345", "12345"},
        {{"242733", "+12025550123"}, "1", "242733", "242733"},  // a short code keeps no calling code
        {{"Ann@Example.org"}, std::nullopt, "Ann@Example.org", "ann@example.org"},
        {{}, "44", "07700900123", "+447700900123"},  // not in the set: same fallbacks
        {{}, std::nullopt, "+1 202 555 0123", "+12025550123"},
    };
    for (const auto& [handles, callingCode, handle, expected] : cases) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(Canonicalizer(handles, callingCode).canonicalize(handle), expected);
    }
}

TEST(HandleIdentityCanonicalizerTest, JoinsANationalNumberToNoneOfSeveralMatches) {
    // Both international forms match the national number, so it joins neither.
    const Canonicalizer canonicalizer({"+447700900123", "+4407700900123", "07700900123"});
    // +4407700900123 yields the national forms 07700900123 and 7700900123, while +447700900123
    // yields only the second. With two matches the result falls back to the bare national digits.
    EXPECT_EQ(canonicalizer.canonicalize("07700900123"), "7700900123");
}
}  // namespace
}  // namespace pelliton
