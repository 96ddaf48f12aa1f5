/*
 * Checks how the workbook writer turns single cells, texts and ranges into sheet XML. A cell's
 * text is first stripped of characters XML cannot hold and cut to the length limit, then escaped;
 * a date or time becomes a serial day number in the writer's zone, then the shortest number text.
 * Values that cannot be written give no cell at all. The tests call the detail functions directly,
 * and those on serials build their moments with momentOf().
 */
#include "workbook/XLSXWriter.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "workbook/detail/XLSXParts.h"

namespace workbook {
namespace {
// Takes a UTC date and time and returns seconds from the start of 2001, negative for earlier
// moments. The writer's zone is applied later, by the code under test.
double momentOf(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(daysFromCivil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + second -
                               unixSecondsAt2001);
}

/// The double a reader makes of the written number text.
double readBack(const std::string& text) {
    // Stays 0 if the text does not parse, which the comparisons would then show for any second but
    // the first.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The reference B7 is fixed, so the expected XML below can be written out in full.
std::string cellXML(const XLSXWriter& writer, const XLSXCell& cell, bool wrap = false) {
    std::string out;
    detail::appendCellXML(writer, out, "B7", cell, wrap);
    return out;
}

TEST(XLSXWriterSheetTest, WritesNumbersShortestAndIntegersPlain) {
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, std::string_view> cases[] = {
        {3, "3"},
        {2.5, "2.5"},
        {-3, "-3"},
        {-0.0, "0"},
        {0.1, "0.1"},
        {1.0416666666666667, "1.0416666666666667"},
        {999'999'999'999'999, "999999999999999"},
        {1e15, "1e+15"},
        {-12.5, "-12.5"},
        {1e-7, "1e-07"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::numberText(value), text);
    }
    // Infinity and NaN have no number text in a sheet, so the cell is left out.
    EXPECT_EQ(cellXML(XLSXWriter{}, XLSXCell::number(infinity)), "");
    EXPECT_EQ(cellXML(XLSXWriter{}, XLSXCell::number(std::nan(""))), "");
}

TEST(XLSXWriterSheetTest, WritesEachCellKindWithItsStyle) {
    const XLSXWriter writer{.timeZone = TimeZone("UTC")};
    const double evening = momentOf(2024, 2, 29, 18, 0, 0);
    // Serial 45351 is 2024-02-29, and 18:00 is 18/24 = 0.75 of a day. A duration is in seconds:
    // 90,000 / 86,400 = 1.0416666666666667 days, and a negative one becomes 0. Wrapping changes
    // the style of text only, so the wrapped number has none. Text that is empty once cleaned,
    // such as a lone control character, writes no cell.
    const std::tuple<XLSXCell, bool, std::string_view> cases[] = {
        {XLSXCell::text("a & b"),
         false,
         R"(<c r="B7" t="inlineStr"><is><t xml:space="preserve">a &amp; b</t></is></c>)"},
        {XLSXCell::text(" lead\nline"),
         true,
         "<c r=\"B7\" t=\"inlineStr\" s=\"6\"><is><t xml:space=\"preserve\"> lead\nline</t></is></c>"},
        {XLSXCell::text(""), false, ""},
        {XLSXCell::text("\x07"), false, ""},
        {XLSXCell::number(2.5), true, R"(<c r="B7"><v>2.5</v></c>)"},
        {XLSXCell::date(momentOf(2024, 2, 29)), false, R"(<c r="B7" s="2"><v>45351</v></c>)"},
        {XLSXCell::time(evening), false, R"(<c r="B7" s="3"><v>0.75</v></c>)"},
        {XLSXCell::dateTime(evening), false, R"(<c r="B7" s="4"><v>45351.75</v></c>)"},
        {XLSXCell::duration(-5), false, R"(<c r="B7" s="5"><v>0</v></c>)"},
        {XLSXCell::duration(90'000), false, R"(<c r="B7" s="5"><v>1.0416666666666667</v></c>)"},
        {XLSXCell::duration(std::nan("")), false, ""},
        {XLSXCell::date(std::numeric_limits<double>::infinity()), false, ""},
        {XLSXCell::empty(), false, ""},
    };
    for (const auto& [cell, wrap, xml] : cases) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(cellXML(writer, cell, wrap), xml);
    }
}

TEST(XLSXWriterSheetTest, CountsSerialsInTheWritersZone) {
    const double epoch = momentOf(1970, 1, 1);
    EXPECT_EQ(detail::excelSerial(XLSXWriter{.timeZone = TimeZone("UTC")}, epoch), 25'569);
    // The sign in Etc names is reversed: GMT-2 is two hours ahead of UTC, which adds 2/24 = 0.0833
    // of a day.
    const XLSXWriter ahead{.timeZone = TimeZone("Etc/GMT-2")};
    EXPECT_EQ(detail::numberText(detail::excelSerial(ahead, epoch)), "25569.083333333332");
    // Fractions of a second are cut off before the offset is added.
    EXPECT_EQ(detail::excelSerial(XLSXWriter{}, epoch + 0.9), 25'569);
    // Daylight saving: Berlin is two hours ahead in July, one in January.
    const XLSXWriter berlin{.timeZone = TimeZone("Europe/Berlin")};
    // 22:00 UTC is already midnight of 2 July in Berlin, so the serial is a whole number. With the
    // winter offset it would be an hour short of it.
    EXPECT_EQ(detail::excelSerial(berlin, momentOf(2024, 7, 1, 22)), 45'475);
    EXPECT_EQ(detail::excelSerial(berlin, momentOf(2024, 1, 1, 23)), 45'293);
}

TEST(XLSXWriterSheetTest, WritesEverySecondOfADayExactly) {
    // Taken as the fraction of a serial near 45,000, half the times of day fell a hair below their
    // second, and spreadsheets that cut to the second showed them one second early.
    const XLSXWriter berlin{.timeZone = TimeZone("Europe/Berlin")};
    const double midnight = momentOf(2024, 3, 1, 23);  // 2024-03-02 00:00 in Berlin, serial 45,353
    for (int second = 0; second < 86'400; ++second) {
        const double moment = midnight + second + 0.75;  // fractions of a second are cut off
        // The value goes through its written text and back, so the check covers what a reader of
        // the file gets, not just the double in memory.
        const double time = readBack(detail::numberText(detail::excelTimeOfDay(berlin, moment)));
        const double serial = readBack(detail::numberText(detail::excelSerial(berlin, moment)));
        ASSERT_NEAR(time * 86'400, second, 1e-9) << second;
        // The tolerance is wider than for the time alone because neighbouring doubles near 45,353
        // lie about 6e-7 seconds apart once scaled to a day.
        ASSERT_NEAR((serial - 45'353) * 86'400, second, 5e-6) << second;
        // The day must hold too: a serial a hair below 45,353 at second 0 would show the date
        // before.
        ASSERT_EQ(std::floor(serial), 45'353) << second;
    }
}

TEST(XLSXWriterSheetTest, DropsCharactersXMLCannotHold) {
    // The first literal is split because a hex escape takes in every hex digit that follows, so
    // \\x07b would be one escape. In \"ok\\xFF\\xC3(\" the byte C3 opens a sequence that the
    // bracket does not continue, so only the stray bytes go and the bracket stays.
    const std::pair<std::string, std::string> cases[] = {
        {"a\x07"
         "b\x7F"
         "c\xC2\x85"
         "d",
         "abcd"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF!", "!"},  // U+FFFE, U+FFFF
        {"ok\xFF\xC3(", "ok("},              // bytes that are not UTF-8
        {"\xF0\x9F\x98\x80\xC2\xA0\xEE\x80\x80",
         "\xF0\x9F\x98\x80\xC2\xA0\xEE\x80\x80"},  // emoji, NBSP, U+E000
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::sanitizedCellText(text), expected);
    }
}

TEST(XLSXWriterSheetTest, CutsLongTextAtACharacterBoundary) {
    // Exactly 32,767 units is still allowed and comes back unchanged.
    const std::string exact(32'767, 'x');
    EXPECT_EQ(detail::sanitizedCellText(exact), exact);

    const std::string cut = detail::sanitizedCellText(std::string(40'000, 'y'));
    // The mark takes 12 units of the limit: 32,767 - 12 = 32,755 are left for the text.
    EXPECT_EQ(cut, std::string(32'755, 'y') + " [truncated]");

    // "e" + combining acute is one character of two UTF-16 units; 32,754 units of "x" leave
    // room for one unit, so the character must go whole.
    const std::string accented = std::string(32'754, 'x') + "e\xCC\x81" + std::string(100, 'z');
    EXPECT_EQ(detail::sanitizedCellText(accented), std::string(32'754, 'x') + " [truncated]");
    // An emoji counts two UTF-16 units.
    const std::string emoji = std::string(32'753, 'x') + "\xF0\x9F\x98\x80" + std::string(100, 'z');
    // 32,753 + 2 = 32,755, so the emoji just fits and is kept whole.
    EXPECT_EQ(detail::sanitizedCellText(emoji), std::string(32'753, 'x') + "\xF0\x9F\x98\x80 [truncated]");
}

TEST(XLSXWriterSheetTest, EscapesTheSixSpecialCharacters) {
    // Newlines and tabs stand as they are, but a carriage return needs &#13; because an XML parser
    // turns a bare one into a newline.
    EXPECT_FALSE(detail::needsXMLEscape("plain text\n\twith é"));
    EXPECT_TRUE(detail::needsXMLEscape("a\rb"));
    // Starts non-empty to show that the escaped text is appended and does not replace what is
    // there.
    std::string out = "x";
    detail::appendXMLEscaped(out, "&<>\"'\r\n\té");
    EXPECT_EQ(out, "x&amp;&lt;&gt;&quot;&apos;&#13;\n\té");
}

TEST(XLSXWriterSheetTest, NamesColumnsAndRanges) {
    // The letters have no zero digit: after Z (25) comes AA (26), and the two-letter names end at
    // 26 + 676 - 1 = 701. A negative index gives no letters.
    const std::pair<std::int64_t, std::string_view> letters[] = {
        {0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {-1, ""}};
    for (const auto& [index, text] : letters) EXPECT_EQ(detail::columnLetters(index), text);

    const std::vector<XLSXColumn> five(5, XLSXColumn{.title = "t", .width = 10});
    const XLSXSheet sheet("s", five, std::vector<XLSXSheet::Row>(10));
    // Five columns end at E, and the ten rows plus the header row end at 11.
    EXPECT_EQ(detail::rangeReference(sheet, detail::Reference::relative), "A1:E11");
    EXPECT_EQ(detail::rangeReference(sheet, detail::Reference::absolute), "$A$1:$E$11");
    const XLSXSheet empty("s", {}, 0, nullptr);
    // Without columns or rows the range still names one cell, since a reference cannot be empty.
    EXPECT_EQ(detail::rangeReference(empty, detail::Reference::relative), "A1:A1");
    // A negative row count is taken as 0.
    EXPECT_EQ(XLSXSheet("s", {}, -4, nullptr).rowCount(), 0);
}

TEST(XLSXWriterSheetTest, ComparesAndHashesCellsByValue) {
    const std::hash<XLSXCell> hash;
    EXPECT_EQ(XLSXCell::number(0.0), XLSXCell::number(-0.0));
    // The two zeros compare equal but differ in their sign bit, so hashing the raw bytes would
    // break the rule that equal values have equal hashes.
    EXPECT_EQ(hash(XLSXCell::number(0.0)), hash(XLSXCell::number(-0.0)));
    EXPECT_NE(XLSXCell::number(std::nan("")), XLSXCell::number(std::nan("")));
    // The kind counts as well as the value: the same 1 as a number and as a date are different
    // cells.
    EXPECT_NE(XLSXCell::number(1), XLSXCell::date(1));
    EXPECT_EQ(XLSXCell::text("a"), XLSXCell::text("a"));
    EXPECT_EQ(XLSXCell(), XLSXCell::empty());
    const std::hash<XLSXColumn> columnHash;
    EXPECT_EQ(columnHash(XLSXColumn{.title = "a", .width = 0.0}),
              columnHash(XLSXColumn{.title = "a", .width = -0.0}));
}
}  // namespace
}  // namespace workbook
