/*
 * Pins the JSON layer that the records share: parsing, typed reads, writing and streaming.
 * Decimals must keep their digits instead of passing through a double, and a value must always be
 * written as the same text, so that decoding and writing again changes nothing. The early tests
 * take single values through the layer. The later ones send whole records through it and compare
 * the writer with nlohmann's own dump and the streamed output with the text written in one go.
 */
#include "engine/records/KeyedCoding.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/records/ConversionResult.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

using namespace mirovan;

TEST(KeyedCodingTest, KeepsTheTextOfDecimals) {
    // Each row pairs a JSON number with the decimal it must become. Plain numbers keep their
    // trailing zeros, while exponents are worked out: 1.5e2 is 1.5 times 100, giving 150.0, and
    // 25E-3 is 25 thousandths, giving 0.025. The 32-digit row would lose its tail in a double.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"2.50", "2.50"},
        {"-1234.560", "-1234.560"},
        {"0.1", "0.1"},
        {"12", "12"},
        {"1.5e2", "150.0"},
        {"25E-3", "0.025"},
        {"123456789012345678901234567890.12", "123456789012345678901234567890.12"},
        {"18446744073709551616", "18446744073709551616"},  // past 64 bits
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const platform::Decimal value = KeyedCoding::decodeDecimal(KeyedCoding::parse(text));
        EXPECT_EQ(value, dec(expected));
        // Compares the text as well as the value, so a lost trailing zero, 2.50 turning into 2.5,
        // is caught even where the two count as equal.
        EXPECT_EQ(KeyedCoding::write(KeyedCoding::encodeDecimal(value)), dec(expected).toString());
    }
}

TEST(KeyedCodingTest, RefusesDecimalsThatLostTheirText) {
    // nlohmann's plain parse stores 2.50 as a double, which no longer knows how many digits were
    // written. Decimals must therefore come from KeyedCoding::parse, and anything else is refused
    // instead of being silently rounded.
    EXPECT_THROW((void)KeyedCoding::decodeDecimal(nlohmann::json::parse("2.50")), DecodingError);
    EXPECT_THROW((void)KeyedCoding::decodeDecimal(KeyedCoding::parse(R"("2.50")")), DecodingError);
    EXPECT_THROW((void)KeyedCoding::decodeDecimal(KeyedCoding::parse("1e400")), DecodingError);
}

TEST(KeyedCodingTest, RefusesTextThatIsNotJSON) {
    // Empty text is an error and not null. "01" has a leading zero and "[1,]" a trailing comma,
    // neither of which JSON allows.
    for (const std::string_view text : {"", "{", R"({"a":})", "01", "[1,]"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)KeyedCoding::parse(text), DecodingError);
    }
}

TEST(KeyedCodingTest, KeepsIntegersApartFromFractions) {
    EXPECT_EQ(KeyedCoding::decodeInteger(KeyedCoding::parse("-42")), -42);
    // A fraction is refused even when it is whole, as 2.0 is.
    EXPECT_THROW((void)KeyedCoding::decodeInteger(KeyedCoding::parse("2.0")), DecodingError);
    // This is 2 to the power 63, one more than std::int64_t can hold. It must be refused and not
    // wrap to a negative number.
    EXPECT_THROW((void)KeyedCoding::decodeInteger(KeyedCoding::parse("9223372036854775808")), DecodingError);
    EXPECT_EQ(KeyedCoding::decodeDouble(KeyedCoding::parse("0.25")), 0.25);
    // The other direction is lenient: a number written without a fraction still reads as a double.
    EXPECT_EQ(KeyedCoding::decodeDouble(KeyedCoding::parse("3")), 3.0);
}

TEST(KeyedCodingTest, WritesOptionalFieldsOnlyWhenPresent) {
    Transaction transaction{
        .id = 3,
        .date = {2024, 3, 7},
        .description = "Coffee",
        .amount = dec("-4.50"),
        .rowIndices = {7, 8},
        .page = 1,
    };
    nlohmann::json json = KeyedCoding::encode(transaction);
    // An absent optional leaves no key at all, not a null.
    EXPECT_FALSE(json.contains("reference"));
    EXPECT_FALSE(json.contains("valueDate"));
    EXPECT_FALSE(json.contains("balance"));

    Transaction withEmptyReference = transaction;
    // Empty text is a value of its own: it compares unequal to an absent reference and is still
    // written.
    withEmptyReference.reference = "";
    EXPECT_NE(withEmptyReference, transaction);
    EXPECT_EQ(KeyedCoding::encode(withEmptyReference).at("reference"), "");

    // An empty object is enough for StatementInfo and must give the same value as its defaults.
    const StatementInfo info = KeyedCoding::decode<StatementInfo>(KeyedCoding::parse("{}"));
    EXPECT_EQ(info, StatementInfo{});
}

TEST(KeyedCodingTest, RoundTripsAWholeResult) {
    // Fills the nested records with distinct values so that a field dropped on the way shows up in
    // the comparison. The second left-out line has no amount on purpose, which puts an absent
    // optional inside an array.
    ConversionResult result;
    result.document = ExtractedDocument{
        .kind = DocumentKind::scannedPDF,
        .fileName = "statement.pdf",
        .pages = {{.index = 2,
                   .size = {612, 792},
                   .items = {{.text = "12.50",
                              .rect = {.x = 10.5, .y = 20.25, .width = 30, .height = 8},
                              .page = 2,
                              .source = TextSource::ocr,
                              .confidence = 0.875}},
                   .scanned = true}},
    };
    result.table = StatementTable{
        .columns = {{.minX = 0, .maxX = 1, .header = "Date"}},
        .rows =
            {{.page = 2, .y = 100.125, .cells = {"07/03", ""}, .text = "07/03 Coffee", .confidence = 0.5}},
    };
    result.mapping = LayoutMapping{.roles = {ColumnRole::date}, .fingerprint = "key"};
    result.info =
        StatementInfo{.currency = "EUR",
                      .periodStart = LocalDate{2024, 3, 1},
                      .openingBalance = dec("100.00"),
                      .accountCount = 1,
                      .leftOutLines = {{.rowIndex = 1, .amount = dec("-2.00"), .balance = dec("93.50")},
                                       {.rowIndex = 2, .balance = dec("93.50")}}};
    result.transactions = {{.id = 0,
                            .date = {2024, 3, 7},
                            .valueDate = LocalDate{2024, 3, 8},
                            .description = "Coffee",
                            .amount = dec("-4.50"),
                            .balance = dec("95.50"),
                            .reference = "R1",
                            .rowIndices = {0},
                            .page = 2}};
    result.reconciliation = Reconciliation{
        .status = ReconciliationStatus::unbalanced(dec("0.10")),
        .openingBalance = dec("100.00"),
        .totalIn = dec("0"),
        .totalOut = dec("4.50"),
        .runningBalancesChecked = 1,
        .runningBalanceMismatches = {0},
    };
    result.issues = {{.kind = IssueKind::lowConfidenceText,
                      .severity = IssueSeverity::info,
                      .message = "blurry",
                      .transactionID = 0,
                      .rowIndex = 0}};
    result.usedSavedLayout = true;

    const std::string text = KeyedCoding::write(KeyedCoding::encode(result));
    EXPECT_NE(text.find(R"("amount":-4.50)"), std::string::npos) << text;
    // Keys come out in alphabetical order, not in the order the fields are declared. The second
    // entry has no amount, so its object starts with balance.
    EXPECT_NE(
        text.find(
            R"("leftOutLines":[{"amount":-2.00,"balance":93.50,"rowIndex":1},{"balance":93.50,"rowIndex":2}])"),
        std::string::npos)
        << text;
    // A rectangle is written as two pairs, [x, y] and [width, height]. The sizes are doubles, so
    // 30 appears as 30.0.
    EXPECT_NE(text.find(R"("rect":[[10.5,20.25],[30.0,8.0]])"), std::string::npos) << text;
    const ConversionResult decoded = KeyedCoding::decode<ConversionResult>(KeyedCoding::parse(text));
    EXPECT_EQ(decoded, result);
    // Writing once more catches what equality may overlook, such as a decimal with the same value
    // but fewer digits.
    EXPECT_EQ(KeyedCoding::write(KeyedCoding::encode(decoded)), text);
    // Equal values must have equal hashes, or unordered containers would lose entries.
    EXPECT_EQ(std::hash<ConversionResult>{}(decoded), std::hash<ConversionResult>{}(result));
}

TEST(KeyedCodingTest, WritesScalarsAsNlohmannDumpsThem) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Covers the places where a hand-written writer could differ from nlohmann: escapes for
    // control characters, DEL and multi-byte text left as they are, the limits of signed and
    // unsigned 64-bit integers, negative zero, the switch to exponents, and the smallest positive
    // double. NaN and the infinities have no JSON form, and dump writes them as null.
    const std::vector<nlohmann::json> values = {
        "",
        "plain text",
        "quote \" and back\\slash",
        "tab\tnew\nline\x01\x1f",
        "delete \x7f",
        "Caf\xc3\xa9 \xe2\x82\xac",
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::uint64_t>::max(),
        0.1,
        -0.0,
        30.0,
        1234567.125,
        1e16,
        1e300,
        5e-324,
        -2.5e-7,
        std::nan(""),
        infinity,
        -infinity,
        true,
        false,
        nullptr,
    };
    for (const nlohmann::json& value : values) {
        EXPECT_EQ(KeyedCoding::write(value), value.dump()) << value.dump();
        // The dumped text serves as the key, so keys full of quotes and backslashes need escaping
        // too. The same value is also checked nested in an array.
        const nlohmann::json object = {{value.dump(), value}, {"z", nlohmann::json::array({value, value})}};
        EXPECT_EQ(KeyedCoding::write(object), object.dump()) << object.dump();
    }
    // The bytes E2 82 begin a three-byte character whose last byte is missing. The writer has to
    // throw the same exception type as dump for such text, not emit broken UTF-8.
    EXPECT_THROW((void)KeyedCoding::write(nlohmann::json("cut \xe2\x82")), nlohmann::json::type_error);
}

TEST(KeyedCodingTest, StreamsAResultAsTheTextOfItsWholeJSON) {
    // The two kinds fill different parts of the document: rows of cells for the CSV, pages of
    // positioned items for the PDF.
    for (const DocumentKind kind : {DocumentKind::pdf, DocumentKind::csv}) {
        ConversionResult result;
        result.document.kind = kind;
        result.document.fileName = "statement \"March\".pdf";
        if (kind == DocumentKind::csv) {
            result.document.csvRows = CSVRows{{"Date", "Amount"}, {"07/03", "-4.50"}};
        } else {
            // Pages whose text is many times the writer's buffer.
            for (std::int64_t page = 0; page < 3; ++page) {
                ExtractedPage extracted{.index = page, .size = {612, 792}, .items = {}, .scanned = page == 2};
                for (int item = 0; item < 1500; ++item) {
                    // The item number changes the length of the text, so the escaped tab and the
                    // three-byte euro sign land at shifting offsets in the output. Multiples of
                    // 0.1 such as 3 * 0.1 have long decimal forms, which both ways of writing must
                    // render alike.
                    extracted.items.push_back(
                        {.text = "word " + std::to_string(item) + "\t\xe2\x82\xac",
                         .rect = {.x = item * 0.1, .y = 20.25, .width = 30, .height = 8},
                         .page = page,
                         .source = TextSource::pdfText,
                         .confidence = 1});
                }
                result.document.pages.push_back(extracted);
            }
        }
        // Streamed element by element too: none for the CSV, several for the PDF.
        if (kind == DocumentKind::pdf) {
            for (std::int64_t id = 0; id < 3; ++id) {
                result.transactions.push_back(
                    {.id = id, .date = {2024, 3, 7}, .description = "Coffee", .amount = dec("-4.50")});
            }
        }
        result.issues = {
            {.kind = IssueKind::lowConfidenceText, .severity = IssueSeverity::info, .message = "x"}};

        std::ostringstream streamed;
        writeJSON(streamed, result);
        // The streamed output must match byte for byte, so readers cannot tell which way a file
        // was written.
        EXPECT_EQ(streamed.str(), KeyedCoding::write(KeyedCoding::encode(result))) << rawValue(kind);
    }
}
