/*
 * Pins the JSON form of LayoutMapping and how strictly it is read back. A mapping must survive the
 * round trip, keep one exact text, and be refused with the path of the offending field when
 * something is missing, mistyped or unknown. The decodeMapping helper parses and decodes in one
 * step, so an error from either stage reaches the test.
 */
#include "engine/records/LayoutMapping.h"

#include <gtest/gtest.h>

#include "engine/records/KeyedCoding.h"
#include "tests/support/RecordPrinters.h"

using namespace mirovan;

namespace {
LayoutMapping decodeMapping(std::string_view text) {
    return KeyedCoding::decode<LayoutMapping>(KeyedCoding::parse(text));
}
}  // namespace

TEST(LayoutMappingTest, RoundTripsThroughJSON) {
    const LayoutMapping mappings[] = {
        {
            .roles = {ColumnRole::date,
                      ColumnRole::description,
                      ColumnRole::debit,
                      ColumnRole::credit,
                      ColumnRole::balance},
            .dateOrder = DateOrder::mdy,
            .numberStyle = NumberStyle::comma,
            .invertSign = true,
            .defaultYear = 2024,
            .fingerprint = "acme bank|date|description|debit|credit|balance",
        },
        {},
    };
    // The second mapping is default-constructed, so an empty list of roles and an absent year have
    // to survive as well.
    for (const LayoutMapping& mapping : mappings) {
        EXPECT_EQ(decodeMapping(KeyedCoding::write(KeyedCoding::encode(mapping))), mapping);
    }
    // Fixes the exact text: keys in alphabetical order, enums as their raw names, and the number
    // style as an object of its own, so NumberStyle::comma becomes {"decimalSeparator":","}.
    EXPECT_EQ(
        KeyedCoding::write(KeyedCoding::encode(mappings[0])),
        R"({"dateOrder":"mdy","defaultYear":2024,"fingerprint":"acme bank|date|description|debit|credit|balance",)"
        R"("invertSign":true,"numberStyle":{"decimalSeparator":","},)"
        R"("roles":["date","description","debit","credit","balance"]})");
}

TEST(LayoutMappingTest, LeavesOutAnAbsentDefaultYear) {
    const LayoutMapping mapping{.roles = {ColumnRole::ignore}, .fingerprint = "noheader#3"};
    EXPECT_FALSE(KeyedCoding::encode(mapping).contains("defaultYear"));
    // The text spells out dmy, "." and false, while the mapping above leaves those fields unset,
    // so the comparison also pins their defaults. A null year counts as absent, and the unknown
    // key is skipped.
    const LayoutMapping fromNull = decodeMapping(
        R"({"roles":["ignore"],"dateOrder":"dmy","numberStyle":{"decimalSeparator":"."},"invertSign":false,)"
        R"("defaultYear":null,"fingerprint":"noheader#3","unknown":1})");
    EXPECT_EQ(fromNull, mapping);
}

TEST(LayoutMappingTest, ReadsTheFirstCharacterOfTheSeparator) {
    // Empty text falls back to ".", and longer text is cut after its first character. In the last
    // row that character is e plus a combining accent, two code points, and only the x is dropped.
    // A letter is accepted here, whereas ExportOptions refuses one as its decimal separator.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("")", "."},
        {R"(",.")", ","},
        {R"("\u00b7")", "\u00b7"},
        {R"("e\u0301x")", "e\u0301"},
    };
    for (const auto& [separator, expected] : cases) {
        SCOPED_TRACE(separator);
        const LayoutMapping mapping = decodeMapping(
            std::string(R"({"roles":[],"dateOrder":"ymd","invertSign":false,"fingerprint":"",)") +
            R"("numberStyle":{"decimalSeparator":)" + std::string(separator) + "}}");
        EXPECT_EQ(mapping.numberStyle.decimalSeparator, expected);
    }
}

TEST(LayoutMappingTest, RefusesAnIncompleteOrUnknownMapping) {
    // Each row has one fault and the path that must be reported. List positions count from zero,
    // so the unknown second role is roles[1], and nested fields are joined by a dot. A 0 does not
    // pass for false, and the year "2024" in quotes is refused although null would be accepted.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"roles":["date","payee"],"dateOrder":"dmy","numberStyle":{"decimalSeparator":"."},"invertSign":false,)"
         R"("fingerprint":""})",
         "roles[1]"},
        {R"({"roles":["date"],"dateOrder":"dmy","numberStyle":{},"invertSign":false,"fingerprint":""})",
         "numberStyle.decimalSeparator"},
        {R"({"roles":["date"],"dateOrder":"dym","numberStyle":{"decimalSeparator":"."},"invertSign":false,)"
         R"("fingerprint":""})",
         "dateOrder"},
        {R"({"roles":["date"],"dateOrder":"dmy","numberStyle":{"decimalSeparator":"."},"invertSign":0,)"
         R"("fingerprint":""})",
         "invertSign"},
        {R"({"roles":["date"],"dateOrder":"dmy","numberStyle":{"decimalSeparator":"."},"invertSign":false})",
         "fingerprint"},
        {R"({"roles":["date"],"dateOrder":"dmy","numberStyle":{"decimalSeparator":"."},"invertSign":false,)"
         R"("defaultYear":"2024","fingerprint":""})",
         "defaultYear"},
    };
    for (const auto& [text, path] : cases) {
        SCOPED_TRACE(text);
        try {
            (void)decodeMapping(text);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            // Checks the path and not the wording, so messages can change without breaking this
            // test.
            EXPECT_EQ(error.codingPath(), path);
        }
    }
}

TEST(LayoutMappingTest, EqualsFieldByField) {
    const LayoutMapping mapping{.roles = {ColumnRole::date, ColumnRole::amount}, .fingerprint = "a"};
    LayoutMapping other = mapping;
    EXPECT_EQ(other, mapping);
    // Equal mappings must hash alike to work as keys in unordered containers.
    EXPECT_EQ(std::hash<LayoutMapping>{}(other), std::hash<LayoutMapping>{}(mapping));
    // Changing a single field has to be enough to make two mappings unequal.
    other.fingerprint = "b";
    EXPECT_NE(other, mapping);
    EXPECT_NE(NumberStyle::point, NumberStyle::comma);
}
