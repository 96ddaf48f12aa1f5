#include "engine/reading/CSVReader.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/records/MirovanError.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// ASCII text as UTF-16, optionally behind a byte-order mark.
std::vector<std::uint8_t> utf16(std::string_view text, CSVReader::Encoding order, bool withMark) {
    const bool little = order == CSVReader::Encoding::utf16LittleEndian;
    std::vector<std::uint8_t> data;
    if (withMark)
        data = little ? std::vector<std::uint8_t>{0xFF, 0xFE} : std::vector<std::uint8_t>{0xFE, 0xFF};
    for (const char c : text) {
        data.push_back(little ? static_cast<std::uint8_t>(c) : 0);
        data.push_back(little ? 0 : static_cast<std::uint8_t>(c));
    }
    return data;
}

MirovanError readError(const std::vector<std::uint8_t>& data) {
    try {
        (void)CSVReader::read(data, /*plainText=*/false);
    } catch (const MirovanError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return MirovanError(MirovanError::Case::exportFailed);
}

TEST(CSVReaderTest, ReadsUTF8WithAByteOrderMark) {
    const auto result = CSVReader::read(bytes("\xEF\xBB\xBF"
                                              "a;b;c\n1;2;3"),
                                        /*plainText=*/false);
    EXPECT_THAT(result.rows, ElementsAre(ElementsAre("a", "b", "c"), ElementsAre("1", "2", "3")));
    EXPECT_EQ(result.delimiter, U';');
    EXPECT_EQ(result.encoding, CSVReader::Encoding::utf8);
}

TEST(CSVReaderTest, DetectsEachEncoding) {
    using enum CSVReader::Encoding;
    const std::tuple<std::string_view, std::vector<std::uint8_t>, CSVReader::Encoding, std::string_view>
        cases[] = {
            {"UTF-16LE without mark", utf16("a,b\r\nc,d", utf16LittleEndian, false), utf16LittleEndian, "a"},
            {"UTF-16BE without mark", utf16("a,b\r\nc,d", utf16BigEndian, false), utf16BigEndian, "a"},
            {"UTF-16LE with mark", utf16("a,b\r\nc,d", utf16LittleEndian, true), utf16LittleEndian, "a"},
            {"UTF-16BE with mark", utf16("a,b\r\nc,d", utf16BigEndian, true), utf16BigEndian, "a"},
            {"UTF-8", bytes("Caf\xC3\xA9,1\n"), utf8, "Café"},
            {"Windows-1252", bytes("Caf\xE9,1\n"), windowsCP1252, "Café"},
            {"Windows-1252 euro", bytes("\x80 5,1\n"), windowsCP1252, "€ 5"},
            // 0x81 is undefined in Windows-1252, so the text falls back to Latin-1.
            {"Latin-1", bytes("Caf\xE9\x81,1\n"), isoLatin1, "Café\u0081"},
            // A broken UTF-8 mark sequence falls through to the later steps.
            {"mark with bad UTF-8", bytes("\xEF\xBB\xBF\xE9t\xE9,1"), windowsCP1252, "ï»¿été"},
        };
    for (const auto& [name, data, encoding, firstCell] : cases) {
        SCOPED_TRACE(name);
        const auto result = CSVReader::read(data, /*plainText=*/false);
        EXPECT_EQ(result.encoding, encoding);
        ASSERT_FALSE(result.rows.empty());
        EXPECT_EQ(result.rows[0][0], firstCell);
    }
}

TEST(CSVReaderTest, FallsBackToLatin1OnBytesWindows1252LeavesUndefined) {
    for (const std::uint8_t undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        SCOPED_TRACE(undefined);
        std::vector<std::uint8_t> data = bytes("Caf\xE9 \x80;1\n");
        data.insert(data.begin() + 3, undefined);
        const auto [text, encoding] = CSVReader::decodeText(data);
        EXPECT_EQ(encoding, CSVReader::Encoding::isoLatin1);
        EXPECT_EQ(text, "Caf" + platform::Unicode::encode(undefined) + "\u00E9 \u0080;1\n");
    }
}

TEST(CSVReaderTest, DecodesUTF16SurrogatePairsAndRefusesBrokenOnes) {
    // "€,😀" in UTF-16LE behind a mark: U+20AC and the pair D83D DE00.
    const std::vector<std::uint8_t> pair{0xFF, 0xFE, 0xAC, 0x20, ',', 0, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(CSVReader::decodeText(pair).first, "€,😀");
    // A lone high surrogate: UTF-16 fails; the bytes are then not text at all.
    const std::vector<std::uint8_t> lone{0xFF, 0xFE, 'a', 0, 0x3D, 0xD8, 'b', 0};
    EXPECT_EQ(readError(lone).kind(), MirovanError::Case::unreadableFile);
}

TEST(CSVReaderTest, RefusesNoBytes) {
    EXPECT_EQ(readError({}).kind(), MirovanError::Case::emptyDocument);
    EXPECT_STREQ(readError({}).what(), "The file has no pages or text.");
}

// Latin-1 decodes any bytes, so binary files must be refused before it.
TEST(CSVReaderTest, RefusesBinaryBytesInsteadOfReadingGarbage) {
    std::mt19937 generator(42);
    std::vector<std::uint8_t> random(1024 * 1024);
    for (auto& byte : random) byte = static_cast<std::uint8_t>(generator());
    std::vector<std::uint8_t> controls = bytes("date,amount\n");
    for (int index = 0; index < 40; ++index) controls.push_back(static_cast<std::uint8_t>(1 + index % 8));
    const std::vector<std::uint8_t> nul = bytes(std::string_view("a,b\n1,\0\n2,3\n", 12));
    for (const auto& data : {random, controls, nul}) {
        const MirovanError error = readError(data);
        EXPECT_EQ(error.kind(), MirovanError::Case::unreadableFile);
        EXPECT_EQ(error.detail(), "unknown text encoding");
        EXPECT_STREQ(error.what(), "The file could not be read: unknown text encoding");
    }
}

TEST(CSVReaderTest, KeepsTextWithAFewControlCharacters) {
    // A form feed between pages and an end-of-file marker are still text.
    const auto result = CSVReader::read(bytes("a,b\n1,2\f\n3,4\n\x1A"), /*plainText=*/false);
    EXPECT_EQ(result.delimiter, U',');
    EXPECT_EQ(result.rows.size(), 4u);
}

TEST(CSVReaderTest, ParsesQuotedCells) {
    const auto rows = CSVReader::parse("\"x, \"\"y\"\"\",z\n\"line\nbreak\",\" padded \"\n", U',');
    EXPECT_THAT(rows, ElementsAre(ElementsAre("x, \"y\"", "z"), ElementsAre("line\nbreak", "padded")));
}

TEST(CSVReaderTest, FollowsTheQuoteRulesAtTheEdges) {
    const std::tuple<std::string_view, Rows> cases[] = {
        // Text after a closing quote joins the field; a quote after text is kept.
        {"\"ab\"cd,e", {{"abcd", "e"}}},
        {"ab\"cd\",e", {{"ab\"cd\"", "e"}}},
        // Spaces before an opening quote are dropped with it.
        {"  \"a,b\",c", {{"a,b", "c"}}},
        // An unterminated quote takes the rest of the text.
        {"a,\"b\nc", {{"a", "b\nc"}}},
        // An empty quoted field at the end still makes a row.
        {"\"\"", {{""}}},
        {"a,", {{"a", ""}}},
        {"", {}},
        // Blank lines become rows of one empty cell.
        {"a\n\nb", {{"a"}, {""}, {"b"}}},
        // CR, LF and CRLF end rows alike.
        {"a\rb\r\nc\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CSVReader::parse(text, U','), expected);
    }
    // Cells are trimmed of white space and line breaks, no-break spaces included.
    EXPECT_EQ(CSVReader::parse("\u00A0a\t;\"b\n\"", U';'), (Rows{{"a", "b"}}));
}

TEST(CSVReaderTest, ParsesWithADelimiterBeyondASCII) {
    EXPECT_EQ(CSVReader::parse("a§b§\"c§d\"\né§ü", U'§'), (Rows{{"a", "b", "c§d"}, {"é", "ü"}}));
}

TEST(CSVReaderTest, DetectsTheDelimiter) {
    const std::tuple<std::string_view, std::string_view, std::optional<char32_t>> cases[] = {
        {"tab", "a\tb\tc\n1\t2\t3\n", U'\t'},
        {"pipe", "a|b\n1|2\n", U'|'},
        {"comma", "a,b\n1,2\n", U','},
        // Commas inside cells: ";" gives the higher product.
        {"semicolon over commas", "a;b;c\n1,5;2;x,y,z,w\n3;4;5\n", U';'},
        // Equal products: ";" is tried before ",".
        {"tie", "a;b,c\n1;2,3\n", U';'},
        {"single column", "a\nb\nc\n", std::nullopt},
        // Four rows whose widths all differ: no width holds two rows.
        {"ragged", "a,b\na,b,c\na,b,c,d\na,b,c,d,e\n", std::nullopt},
    };
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CSVReader::detectDelimiter(text), expected);
    }
}

TEST(CSVReaderTest, RejectsADelimiterThatFitsTooFewRows) {
    // 13 rows, only 6 of one width: 2 × 6 < 13.
    std::string text;
    for (int row = 0; row < 6; ++row) text += "a,b,c\n";
    for (int row = 0; row < 7; ++row) text += "single\n";
    EXPECT_EQ(CSVReader::detectDelimiter(text), std::nullopt);
    text += "a,b,c\n";  // 7 of 14 rows
    EXPECT_EQ(CSVReader::detectDelimiter(text), U',');
}

TEST(CSVReaderTest, JudgesTheDelimiterOnTheTableBelowAPreamble) {
    // Issue 78: seven key;value lines above a table of five rows made ";" fit too few rows,
    // and the file was read with its amounts split at their decimal commas.
    const std::string text =
        "Kontonummer:;DE44500105175407324931\nZeitraum:;01.03.2025 - 31.03.2025\n"
        "Kontoinhaber:;Erika Mustermann\nBank:;Beispielbank\nWährung:;EUR\nErstellt am:;01.04.2025\n"
        "Anzahl:;5\n"
        "Buchungstag;Valuta;Empfänger;Buchungstext;Verwendungszweck;Betrag;Währung\n"
        "03.03.2025;03.03.2025;Bäckerei Korn;Kartenzahlung;Brötchen;-5,49;EUR\n"
        "05.03.2025;05.03.2025;Stadtwerke;Lastschrift;Strom März;-62,00;EUR\n"
        "10.03.2025;10.03.2025;Arbeitgeber GmbH;Gutschrift;Gehalt März;2.450,00;EUR\n"
        "14.03.2025;14.03.2025;Supermarkt Nord;Kartenzahlung;Einkauf;-37,81;EUR\n"
        "21.03.2025;21.03.2025;Vermieter;Dauerauftrag;Miete April;-850,00;EUR\n";
    const auto result = CSVReader::read(bytes(text), /*plainText=*/false);
    EXPECT_EQ(result.delimiter, U';');
    ASSERT_EQ(result.rows.size(), 13u);
    EXPECT_THAT(
        result.rows[8],
        ElementsAre(
            "03.03.2025", "03.03.2025", "Bäckerei Korn", "Kartenzahlung", "Brötchen", "-5,49", "EUR"));

    // A preamble of a few irregular lines above a regular table does not count either.
    std::string wide;
    for (int row = 0; row < 7; ++row) wide += "note\n";
    for (int row = 0; row < 6; ++row) wide += "a,b,c\n";
    EXPECT_EQ(CSVReader::detectDelimiter(wide), U',');
    // Rows of the table's width among the lines above make them no preamble: 5 of 13 rows.
    std::string scattered;
    for (int row = 0; row < 2; ++row) scattered += "one, two\nnote\nnote\nnote\nnote\n";
    for (int row = 0; row < 3; ++row) scattered += "a,b\n";
    EXPECT_EQ(CSVReader::detectDelimiter(scattered), std::nullopt);
}

TEST(CSVReaderTest, NeverTakesADecimalCommaForTheDelimiter) {
    // Split at their decimal commas, these lines would be two cells each; a plain-text file
    // keeps its columns of spaces.
    const std::string_view spaced =
        "Datum   Text   Betrag\n01.03.2025   Kaffee   -5,49\n02.03.2025   Brot   1.234,56\n";
    EXPECT_EQ(CSVReader::detectDelimiter(spaced), std::nullopt);
    EXPECT_THAT(CSVReader::read(bytes(spaced), /*plainText=*/true).rows,
                ElementsAre(ElementsAre("Datum", "Text", "Betrag"),
                            ElementsAre("01.03.2025", "Kaffee", "-5,49"),
                            ElementsAre("02.03.2025", "Brot", "1.234,56")));
    // A comma after a number with a decimal point, or before more digits, separates cells.
    const std::tuple<std::string_view, std::optional<char32_t>> cases[] = {
        {"Date,Amount,Code\n2024-03-01,4.50,12\n2024-03-02,3.20,17\n", U','},
        {"a,b,c\n1,234,5\n6,789,1\n", U','},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CSVReader::detectDelimiter(text), expected);
    }
}

TEST(CSVReaderTest, LooksOnlyAtTheFirstSixtyRowsForTheDelimiter) {
    std::string text;
    for (int row = 0; row < 60; ++row) text += "one cell\n";
    for (int row = 0; row < 100; ++row) text += "a;b;c\n";
    EXPECT_EQ(CSVReader::detectDelimiter(text), std::nullopt);
}

TEST(CSVReaderTest, ReadsASingleColumnFileWithTheCommaDelimiter) {
    const auto result = CSVReader::read(bytes("Statement\nCoffee shop 4.50\n"), /*plainText=*/false);
    EXPECT_THAT(result.rows, ElementsAre(ElementsAre("Statement"), ElementsAre("Coffee shop 4.50")));
    EXPECT_EQ(result.delimiter, U',');
}

TEST(CSVReaderTest, SplitsPlainTextColumnsAtRunsOfSpaces) {
    const auto columns = CSVReader::read(
        bytes("Date   Description   Amount\n01/03/2024   Coffee shop   4.50\n"), /*plainText=*/true);
    EXPECT_THAT(columns.rows,
                ElementsAre(ElementsAre("Date", "Description", "Amount"),
                            ElementsAre("01/03/2024", "Coffee shop", "4.50")));
    EXPECT_EQ(columns.delimiter, U' ');

    const auto single = CSVReader::read(bytes("Date Description Amount\n01/03/2024 Coffee 4.50\n"),
                                        /*plainText=*/true);
    EXPECT_THAT(single.rows,
                ElementsAre(ElementsAre("Date Description Amount"), ElementsAre("01/03/2024 Coffee 4.50")));
    EXPECT_EQ(single.delimiter, U',');

    // The same columns in a .csv are not split at spaces.
    const auto csv = CSVReader::read(bytes("Date   Description\n01/03/2024   Coffee\n"), /*plainText=*/false);
    EXPECT_THAT(csv.rows, ElementsAre(ElementsAre("Date   Description"), ElementsAre("01/03/2024   Coffee")));
}

TEST(CSVReaderTest, DropsRowsWithoutText) {
    const auto result = CSVReader::read(bytes("a,b\n,,,\n\n  ,\t\n1,2\n"), /*plainText=*/false);
    EXPECT_THAT(result.rows, ElementsAre(ElementsAre("a", "b"), ElementsAre("1", "2")));
    const auto plain = CSVReader::read(bytes("a   b\n     \n1   2\n"), /*plainText=*/true);
    EXPECT_THAT(plain.rows, ElementsAre(ElementsAre("a", "b"), ElementsAre("1", "2")));
}

TEST(CSVReaderTest, SplitsLinesAtEachKindOfLineEnd) {
    EXPECT_THAT(CSVReader::splitLines("a\rb\r\nc\n\nd\r\r\n"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(CSVReader::splitLines(""), ElementsAre());
    const auto classicMac = CSVReader::read(bytes("a;b\r1;2\r3;4"), /*plainText=*/false);
    EXPECT_EQ(classicMac.rows.size(), 3u);
    EXPECT_EQ(classicMac.delimiter, U';');
}
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t index = 0; index < count; ++index) text += piece;
    return text;
}

std::string grouped(std::size_t count) {
    std::string digits = std::to_string(count);
    for (auto index = static_cast<std::ptrdiff_t>(digits.size()) - 3; index > 0; index -= 3) {
        digits.insert(static_cast<std::size_t>(index), ",");
    }
    return digits;
}

TEST(CSVReaderTest, RefusesMoreCellsThanTheFileSizeAllowsWhileParsing) {
    // Each shape is refused at its own limit, far below a million cells for files of a few MB,
    // while a tenth of it reads: the limit scales with the file instead of refusing the shape.
    struct Shape {
        std::string_view name;
        std::string_view start;
        std::string_view row;
        std::size_t rows;
        std::size_t width;
        bool plainText = false;
    };
    const Shape shapes[] = {
        {"one-character lines", "", "a\n", 1'000'000, 1},
        {"pairs of digits", "", "1,2\n", 500'000, 2},
        {"empty cells before a letter", "", ",,,,,,,,,a\n", 200'000, 10},
        // Rows are widened to the widest, so one wide row counts for every row.
        {"a wide row, then narrow ones",
         "x,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n",
         "a,b\n",
         30'000,
         50},
        {"plain-text columns", "", "x   y\n   \n", 500'000, 2, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const std::string text = std::string(shape.start) + repeated(shape.row, shape.rows);
        const std::size_t limit =
            CSVReader::cellLimit(text.size(), text.size(), static_cast<double>(shape.width));
        EXPECT_LT(limit, CSVReader::maxCells);
        try {
            (void)CSVReader::read(bytes(text), shape.plainText);
            ADD_FAILURE() << "no error";
        } catch (const MirovanError& error) {
            EXPECT_EQ(error,
                      MirovanError(MirovanError::Case::tooLarge, "more than " + grouped(limit) + " cells"));
        }
        const std::string tenth = std::string(shape.start) + repeated(shape.row, shape.rows / 10);
        EXPECT_EQ(CSVReader::read(bytes(tenth), shape.plainText).rows.size(),
                  shape.rows / 10 + (shape.start.empty() ? 0 : 1));
    }
}

TEST(CSVReaderTest, HoldsAtMostAMillionCellsOfALargeFile) {
    // Five MB would hold more, but no statement has that many cells.
    const std::string line = repeated("x,", CSVReader::maxCells - 1) + std::string(3'000'000, 'y');
    EXPECT_EQ(CSVReader::cellLimit(line.size(), line.size(), 1e6), CSVReader::maxCells);
    EXPECT_EQ(readError(bytes(line + ",z")),
              MirovanError(MirovanError::Case::tooLarge, "more than 1,000,000 cells"));
    EXPECT_EQ(CSVReader::read(bytes(line), /*plainText=*/false).rows.front().size(), CSVReader::maxCells);
}

TEST(CSVReaderTest, LeavesEveryRealStatementWithinTheLimit) {
    // A year of daily lines in ten columns, as small as such a file can be, with room to spare;
    // and decoded text that grows past the file (Windows-1252 to UTF-8) lowers the limit.
    EXPECT_GT(CSVReader::cellLimit(10'000 * 20, 10'000 * 20, 10), 10'000u * 10);
    EXPECT_GT(CSVReader::cellLimit(100'000 * 43, 100'000 * 43, 4), 400'000u);
    EXPECT_LT(CSVReader::cellLimit(1'000'000, 3'000'000, 4), CSVReader::cellLimit(1'000'000, 1'000'000, 4));
}

TEST(CSVReaderTest, HoldsNoCellsOfRowsWithoutText) {
    // Millions of empty cells, in one line or many, are dropped without counting against the limit.
    const std::string text = std::string(3 * CSVReader::maxCells, ',') + "\na,b\n" +
                             std::string(CSVReader::maxCells, '\n') + ",,\n1,2,,\n";
    const auto result = CSVReader::read(bytes(text), /*plainText=*/false);
    EXPECT_THAT(result.rows, ElementsAre(ElementsAre("a", "b"), ElementsAre("1", "2", "", "")));
}
}  // namespace
}  // namespace mirovan
