/*
 * Pins how ExportOptions is written to and read from JSON, and which CSV separators the decoder
 * accepts, cuts, replaces or refuses. Most cases start from the encoded sample, swap one field
 * through withKey and hand the text to decodeOptions, so a failure can be traced to that one
 * field. Bad separators must be refused while decoding, with an error that names the field.
 */
#include "engine/records/ExportOptions.h"

#include <tuple>

#include <gtest/gtest.h>

#include "engine/records/DecodingError.h"
#include "engine/records/KeyedCoding.h"
#include "tests/support/RecordPrinters.h"

using namespace mirovan;

namespace {
// Both optionals that the tests clear are set here, and the separators differ from the "," and "."
// that empty text falls back to. A decoder that lost one of these fields would therefore not
// compare equal after a round trip.
ExportOptions sampleOptions() {
    return ExportOptions{
        .accountName = "Assets:Bank:Checking",
        .accountKind = AccountKind::creditCard,
        .currency = "EUR",
        .accountID = "4321",
        .intuitBankID = "3000",
        .counterAccount = "Expenses:Unknown",
        .csvDatePattern = "dd.MM.yyyy",
        .csvDelimiter = "\t",
        .csvDecimalSeparator = ",",
        .includeBalance = true,
    };
}

// The options as JSON with `key` set to the raw JSON `value`.
std::string withKey(const std::string& key, const std::string& value) {
    nlohmann::json json = KeyedCoding::encode(sampleOptions());
    json[key] = KeyedCoding::parse(value);
    return KeyedCoding::write(json);
}

ExportOptions decodeOptions(std::string_view text) {
    return KeyedCoding::decode<ExportOptions>(KeyedCoding::parse(text));
}
}  // namespace

TEST(ExportOptionsTest, RoundTripsThroughJSON) {
    const std::string text = KeyedCoding::write(KeyedCoding::encode(sampleOptions()));
    // The raw string makes this a search for a backslash followed by t, since a bare tab is not
    // allowed inside a JSON string.
    EXPECT_NE(text.find(R"("csvDelimiter":"\t")"), std::string::npos) << text;
    EXPECT_EQ(decodeOptions(text), sampleOptions());

    ExportOptions withoutOptionals = sampleOptions();
    withoutOptionals.currency.reset();
    withoutOptionals.accountID.reset();
    const nlohmann::json json = KeyedCoding::encode(withoutOptionals);
    // The sample writes ten fields. The two that were reset are left out instead of written as
    // null, which leaves eight.
    EXPECT_EQ(json.size(), 8u);
    EXPECT_EQ(decodeOptions(KeyedCoding::write(json)), withoutOptionals);
}

TEST(ExportOptionsTest, ReadsNullOptionalsAsAbsent) {
    // A null has to read the same as a missing key, although the encoder itself leaves the key
    // out.
    EXPECT_EQ(decodeOptions(withKey("currency", "null")).currency, std::nullopt);
    EXPECT_EQ(decodeOptions(withKey("accountID", "null")).accountID, std::nullopt);
}

TEST(ExportOptionsTest, ReadsTheFirstCharacterOfEachCharacterField) {
    // Empty text is no error: the delimiter falls back to ",". Longer text is cut to its first
    // character, so ";;" gives ";".
    EXPECT_EQ(decodeOptions(withKey("csvDelimiter", R"("")")).csvDelimiter, ",");
    EXPECT_EQ(decodeOptions(withKey("csvDelimiter", R"(";;")")).csvDelimiter, ";");
    EXPECT_EQ(decodeOptions(withKey("csvDelimiter", R"("|")")).csvDelimiter, "|");
    // The decimal separator has its own fallback, ".". The sample's delimiter is a tab, so neither
    // result here collides with it.
    EXPECT_EQ(decodeOptions(withKey("csvDecimalSeparator", R"("")")).csvDecimalSeparator, ".");
    EXPECT_EQ(decodeOptions(withKey("csvDecimalSeparator", R"(",.")")).csvDecimalSeparator, ",");
}

TEST(ExportOptionsTest, DelimiterIsOneCharacterThatIsNoLineBreak) {
    // A leading line break gives the default "," and not an error. "\r\n;" must not yield ";",
    // because the pair is judged as one character and replaced as a whole. The last row escapes
    // two code points, U+1F1EB and U+1F1F7, as two surrogate pairs; together they form one flag,
    // so a cut after one code point or one UTF-16 unit would fail.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"("\n")", ","},
        {R"("\r\n;")", ","},  // CR LF is one character
        {R"("\r")", ","},
        {R"("\u2028")", ","},
        {R"("\u0085")", ","},
        {R"("\t")", "\t"},
        {R"("|\u0301;")", "|\u0301"},  // a mark on its base is one character
        {R"("\ud83c\uddeb\ud83c\uddf7;")", "\U0001F1EB\U0001F1F7"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(decodeOptions(withKey("csvDelimiter", std::string(value))).csvDelimiter, expected);
    }
}

TEST(ExportOptionsTest, RefusesMissingOrMistypedFields) {
    nlohmann::json withoutBalance = KeyedCoding::encode(sampleOptions());
    // Only optional fields may be missing; the decoder must not fill in false for this one.
    withoutBalance.erase("includeBalance");
    EXPECT_THROW((void)decodeOptions(KeyedCoding::write(withoutBalance)), DecodingError);
    // No value is converted to fit: "credit" is not a raw value of AccountKind, the text "true" is
    // not a boolean, and a number is not text.
    EXPECT_THROW((void)decodeOptions(withKey("accountKind", R"("credit")")), DecodingError);
    EXPECT_THROW((void)decodeOptions(withKey("includeBalance", R"("true")")), DecodingError);
    EXPECT_THROW((void)decodeOptions(withKey("csvDelimiter", "44")), DecodingError);
    EXPECT_THROW((void)decodeOptions("[]"), DecodingError);
}

TEST(ExportOptionsTest, RefusesSeparatorsThatBreakTheCSVFile) {
    // Each row holds the field, its JSON value and the expected description. The description
    // quotes the character left after cutting, so "x;" is reported as "x". Control characters show
    // up escaped, while U+202E and U+FEFF appear as their UTF-8 bytes. A line break is refused as
    // decimal separator, although as delimiter it is replaced by the default.
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"csvDelimiter", R"("\"")", R"(csvDelimiter "\"" cannot separate fields)"},
        {"csvDelimiter", R"("7")", R"(csvDelimiter "7" cannot separate fields)"},
        {"csvDelimiter", R"("x;")", R"(csvDelimiter "x" cannot separate fields)"},
        {"csvDelimiter", R"("e\u0301")", "csvDelimiter \"e\u0301\" cannot separate fields"},
        {"csvDecimalSeparator", R"("5")", R"(csvDecimalSeparator "5" cannot separate decimals)"},
        {"csvDecimalSeparator", R"("-")", R"(csvDecimalSeparator "-" cannot separate decimals)"},
        {"csvDecimalSeparator", R"("+")", R"(csvDecimalSeparator "+" cannot separate decimals)"},
        {"csvDecimalSeparator", R"("\n")", R"(csvDecimalSeparator "\n" cannot separate decimals)"},
        {"csvDecimalSeparator", R"("\r\n")", R"(csvDecimalSeparator "\r\n" cannot separate decimals)"},
        {"csvDecimalSeparator", R"("a")", R"(csvDecimalSeparator "a" cannot separate decimals)"},
        // Issue 52: a quote, NUL and a right-to-left override slipped through.
        {"csvDecimalSeparator", R"("\"")", R"(csvDecimalSeparator "\"" cannot separate decimals)"},
        {"csvDecimalSeparator", R"("\u0000")", R"(csvDecimalSeparator "\u0000" cannot separate decimals)"},
        {"csvDecimalSeparator",
         R"("\u202e")",
         "csvDecimalSeparator \"\xE2\x80\xAE\" cannot separate decimals"},
        {"csvDelimiter", R"("\u0000")", R"(csvDelimiter "\u0000" cannot separate fields)"},
        {"csvDelimiter", R"("\u202e")", "csvDelimiter \"\xE2\x80\xAE\" cannot separate fields"},
        {"csvDelimiter", R"("\u001f")", R"(csvDelimiter "\u001f" cannot separate fields)"},
        {"csvDelimiter", R"("\ufeff")", "csvDelimiter \"\xEF\xBB\xBF\" cannot separate fields"},
    };
    for (const auto& [key, value, message] : cases) {
        SCOPED_TRACE(value);
        // EXPECT_THROW would only check the type; catching the error here lets the kind, the path
        // and the description be compared too.
        try {
            (void)decodeOptions(withKey(std::string(key), std::string(value)));
            // Reached only if decoding did not throw. It records the failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Case::dataCorrupted);
            EXPECT_EQ(error.codingPath(), key);
            EXPECT_EQ(error.debugDescription(), message);
        }
    }
}

TEST(ExportOptionsTest, RefusesASemicolonForBothSeparators) {
    // The export moves a delimiter equal to the separator to ";", which would collide again.
    nlohmann::json json = KeyedCoding::encode(sampleOptions());
    json["csvDelimiter"] = ";";
    json["csvDecimalSeparator"] = ";";
    EXPECT_THROW((void)decodeOptions(KeyedCoding::write(json)), DecodingError);
    // Two equal commas are accepted, because moving the delimiter to ";" does separate them.
    // Equality alone is therefore no reason to refuse; only the pair of semicolons is.
    json["csvDelimiter"] = ",";
    json["csvDecimalSeparator"] = ",";
    EXPECT_EQ(decodeOptions(KeyedCoding::write(json)).csvDecimalSeparator, ",");
}
