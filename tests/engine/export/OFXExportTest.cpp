/*
 * Checks the OFX family: the XML form, the SGML form, and the QFX and QBO files that add Intuit's
 * lines to the SGML one. A test fills a Statement, exports it and looks for fragments, or compares
 * the part from the transaction list to the ledger balance. The tests cover fallbacks for missing
 * data, the cleaning and cutting of text, transaction IDs, and the encoding, with line ends as
 * part of the expected text: LF in XML, CRLF in SGML.
 */
#include <algorithm>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/export/Exporter.h"
#include "tests/engine/export/ExportFixtures.h"

namespace mirovan {
namespace {
using testing::day;
using ::testing::HasSubstr;
using testing::line;
using ::testing::Not;

struct Statement : testing::ExportSubject {
    [[nodiscard]] std::string file(ExportFormat format = ExportFormat::ofx) const { return exported(format); }
    /// The XML form's lines between <BANKTRANLIST> and </LEDGERBAL>.
    [[nodiscard]] std::string transactionList() const {
        // The closing </LEDGERBAL> itself is left out. If the start tag were missing, substr would
        // throw std::out_of_range and fail the test.
        const std::string text = file();
        const auto start = text.find("<BANKTRANLIST>");
        const auto end = text.find("</LEDGERBAL>");
        return text.substr(start, end - start);
    }
};

TEST(OFXExportTest, BeginsWithTheHeaderOfEachVersion) {
    Statement statement;
    const std::string sgml = statement.file(ExportFormat::ofx1);
    // The offset fixes the length of everything before <OFX>, so one byte more or less in the
    // header shows up here.
    EXPECT_EQ(sgml.find("<OFX>\r\n"), 143U);
    EXPECT_TRUE(sgml.starts_with("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n"));
    const std::string xml = statement.file(ExportFormat::ofx);
    EXPECT_EQ(xml.find("<OFX>\n"), 145U);
    EXPECT_EQ(xml.find('\r'), std::string::npos);
    EXPECT_TRUE(sgml.ends_with("</OFX>\r\n"));
    EXPECT_TRUE(xml.ends_with("</OFX>\n"));
}

TEST(OFXExportTest, FallsBackToTheExportDayAndAZeroBalance) {
    Statement statement;
    // Days are written as noon GMT, not as the export time of 10:20:30, so most time zones still
    // show the same date.
    EXPECT_EQ(statement.transactionList(),
              "<BANKTRANLIST>\n"
              "<DTSTART>20240402120000[0:GMT]</DTSTART>\n"
              "<DTEND>20240402120000[0:GMT]</DTEND>\n"
              "</BANKTRANLIST>\n"
              "<LEDGERBAL>\n"
              "<BALAMT>0.00</BALAMT>\n"
              "<DTASOF>20240402120000[0:GMT]</DTASOF>\n");
    statement.options.currency = "JPY";
    EXPECT_THAT(statement.file(), HasSubstr("<BALAMT>0</BALAMT>\n"));
    EXPECT_THAT(statement.file(ExportFormat::qfx), HasSubstr("<ORG>Mirovan\r\n"));
}

// A card has its own aggregates with neither BANKID nor ACCTTYPE, and of its number only the last
// four digits, 1234, are written.
TEST(OFXExportTest, WritesCardStatementsInTheirOwnAggregates) {
    Statement statement;
    statement.options = testing::options(AccountKind::creditCard);
    statement.input.info.accountNumber = "4111 1111 1111 1234";
    statement.input.transactions = {line(day(2024, 3, 5), "Shop", "-5")};
    const std::string file = statement.file();
    for (const std::string_view tag :
         {"<CREDITCARDMSGSRSV1>\n<CCSTMTTRNRS>\n",
          "<CCSTMTRS>\n<CURDEF>USD</CURDEF>\n<CCACCTFROM>\n<ACCTID>1234</ACCTID>\n"
          "</CCACCTFROM>\n<BANKTRANLIST>\n",
          "<TRNAMT>-5.00</TRNAMT>",
          "</CCSTMTRS>\n</CCSTMTTRNRS>\n</CREDITCARDMSGSRSV1>\n</OFX>\n"}) {
        EXPECT_THAT(file, HasSubstr(tag));
    }
    EXPECT_THAT(file, Not(HasSubstr("BANKID")));
    EXPECT_THAT(file, Not(HasSubstr("ACCTTYPE")));
    statement.options.accountKind = AccountKind::savings;
    EXPECT_THAT(statement.file(), HasSubstr("<ACCTTYPE>SAVINGS</ACCTTYPE>"));
}

// The type follows the sign of the exact amount: -0.001 is a DEBIT and keeps its third decimal,
// though in cents it would be zero.
TEST(OFXExportTest, TypesZeroAsCredit) {
    Statement statement;
    statement.input.transactions = {line(day(2024, 3, 5), "Nothing", "0"),
                                    line(day(2024, 3, 5), "Fee", "-0.001")};
    const std::string list = statement.transactionList();
    EXPECT_THAT(
        list,
        HasSubstr("<TRNTYPE>CREDIT</TRNTYPE>\n<DTPOSTED>20240305120000[0:GMT]</DTPOSTED>\n<TRNAMT>0.00"));
    EXPECT_THAT(
        list,
        HasSubstr("<TRNTYPE>DEBIT</TRNTYPE>\n<DTPOSTED>20240305120000[0:GMT]</DTPOSTED>\n<TRNAMT>-0.001<"));
}

// The limit counts characters as a reader sees them: 32 accented letters are 64 scalars and 96
// bytes, and still fit. With one character more the name is cut and the memo holds the whole
// description, not just the part cut off.
TEST(OFXExportTest, CutsNamesAt32CharactersAndKeepsTheRestInTheMemo) {
    const std::string accented = "e\u0301";  // one character of two scalars
    std::string thirtyTwo;
    for (int index = 0; index < 32; ++index) thirtyTwo += accented;
    Statement statement;
    statement.input.transactions = {line(day(2024, 3, 5), thirtyTwo, "1"),
                                    line(day(2024, 3, 5), thirtyTwo + "x", "1")};
    const std::string list = statement.transactionList();
    EXPECT_THAT(list, HasSubstr("<NAME>" + thirtyTwo + "</NAME>\n</STMTTRN>"));
    EXPECT_THAT(list,
                HasSubstr("<NAME>" + thirtyTwo + "</NAME>\n<MEMO>" + thirtyTwo + "x</MEMO>\n</STMTTRN>"));
    EXPECT_EQ(list.find("<MEMO>"), list.rfind("<MEMO>"));
}

// U+2066 and U+2069 are invisible direction marks, so this description has nothing to show. The
// blank reference likewise gives no REFNUM.
TEST(OFXExportTest, NamesLinesWithoutADescription) {
    Statement statement;
    statement.input.transactions = {line(day(2024, 3, 5), "\u2066 \n\u2069", "1", {}, " \t")};
    const std::string list = statement.transactionList();
    EXPECT_THAT(list, HasSubstr("<NAME>(no description)</NAME>\n</STMTTRN>"));
    EXPECT_THAT(list, Not(HasSubstr("REFNUM")));
    EXPECT_THAT(list, Not(HasSubstr("MEMO")));
}

TEST(OFXExportTest, EscapesMarkupInEveryVariant) {
    Statement statement;
    statement.input.info.bankName = "A&B <Bank> \"Co\" 'Ltd'";
    statement.input.transactions = {line(day(2024, 3, 5), "Tom & Jerry's <\"shop\">", "1", {}, "a<b")};
    EXPECT_THAT(statement.file(ExportFormat::ofx),
                HasSubstr("<NAME>Tom &amp; Jerry's &lt;\"shop\"&gt;</NAME>\n"));
    EXPECT_THAT(statement.file(ExportFormat::ofx1),
                HasSubstr("<NAME>Tom &amp; Jerry's &lt;\"shop\"&gt;\r\n"));
    EXPECT_THAT(statement.file(ExportFormat::qbo), HasSubstr("<REFNUM>a&lt;b\r\n"));
    EXPECT_THAT(statement.file(ExportFormat::qfx), HasSubstr("<ORG>A&amp;B &lt;Bank&gt; \"Co\" 'Ltd'\r\n"));
    EXPECT_EQ(Exporter::xmlEscape(""), "");
}

TEST(OFXExportTest, CutsTheBankNameButDoesNotCleanIt) {
    Statement statement;
    // The leading spaces count towards the limit of 32, which leaves room for 30 of the 38
    // letters.
    statement.input.info.bankName = "  " + std::string(38, 'B');
    EXPECT_THAT(statement.file(ExportFormat::qfx), HasSubstr("<ORG>  " + std::string(30, 'B') + "\r\n<FID>"));
}

TEST(OFXExportTest, KeepsControlCharactersOutOfElements) {
    // Regression for issue #11: XML refuses these characters and a line break ends an SGML element.
    Statement statement;
    statement.input.info.bankName = "Bank\x01\nName";
    statement.options.intuitBankID = "12\r\n34";
    // The literal is split because \x takes every hex digit that follows and would swallow the 76.
    statement.options.accountID =
        "98\x7F"
        "76";
    statement.input.transactions = {line(day(2024, 3, 5), "Odd\uFFFE\uFFFF text", "1")};
    const std::string xml = statement.file(ExportFormat::ofx);
    EXPECT_THAT(xml, HasSubstr("<ACCTID>98 76</ACCTID>"));
    EXPECT_THAT(xml, HasSubstr("<NAME>Odd text</NAME>"));
    const std::string sgml = statement.file(ExportFormat::qfx);
    // In these fields each control character becomes a space of its own, so CR LF gives two. The
    // description above is cleaned further, down to single spaces.
    EXPECT_THAT(sgml, HasSubstr("<ORG>Bank  Name\r\n<FID>12  34\r\n</FI>\r\n<INTU.BID>12  34\r\n"));
    for (const std::string& file : {xml, sgml}) {
        EXPECT_FALSE(std::any_of(file.begin(), file.end(), [](char c) {
            // Where char is signed, bytes from 0x80 up are negative and would pass for control
            // characters without this cast.
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F;
        }));
    }
}

TEST(OFXExportTest, GivesIdenticalLinesDistinctIDs) {
    Statement statement;
    statement.input.transactions = {line(day(2024, 3, 5), "Coffee", "-3"),
                                    line(day(2024, 3, 5), " Coffee ", "-3.00")};
    // The two lines count as identical because the description is compared without its outer
    // spaces and -3 equals -3.00. The 25 characters are the 7 of the tag and 18 of the ID, which
    // must match; only the number after them tells the lines apart.
    const std::string list = statement.transactionList();
    const auto first = list.find("<FITID>");
    const auto second = list.find("<FITID>", first + 1);
    EXPECT_EQ(list.substr(first, 25), list.substr(second, 25));
    EXPECT_EQ(list.substr(first + 25, 10), "-1</FITID>");
    EXPECT_EQ(list.substr(second + 25, 10), "-2</FITID>");
}

TEST(OFXExportTest, DiffersBetweenVersionsOnlyInForm) {
    Statement statement;
    statement.input.info.bankName = "Acme";
    statement.input.transactions = {line(day(2024, 3, 5), "Shop", "-5", {}, "R1")};
    const std::string qfx = statement.file(ExportFormat::qfx);
    EXPECT_EQ(qfx, statement.file(ExportFormat::qbo));
    const std::string intuitLines = "<FI>\r\n<ORG>Acme\r\n<FID>3000\r\n</FI>\r\n<INTU.BID>3000\r\n";
    std::string withoutIntuit = qfx;
    // If the Intuit lines weren't found, erase would get npos and throw, so the test can't pass
    // without them.
    withoutIntuit.erase(withoutIntuit.find(intuitLines), intuitLines.size());
    EXPECT_EQ(statement.file(ExportFormat::ofx1), withoutIntuit);
}

// Text is composed first, then a character the code page lacks is reduced to its base letters, and
// what still doesn't fit becomes one question mark. In Łódź the ó exists, ź becomes z, and Ł has
// no base letter to split off. The literal breaks before dz because d is a hex digit.
TEST(OFXExportTest, EncodesTheSGMLFormsAsWindows1252) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"Café", "Caf\xE9"},
        {"e\u0301", "\xE9"},  // composed first
        {"5 €", "5 \x80"},
        {"œuvre “x”",
         "\x9C"
         "uvre \x93x\x94"},
        {"ő", "o"},  // accent dropped where the letter exists
        {"ﬁ", "fi"},
        {"Łódź",
         "?\xF3"
         "dz"},
        {"東京", "??"},
        {"😀", "?"},
        {"\u0338x", "x"},  // a lone accent vanishes
    };
    for (const auto& [description, expected] : cases) {
        SCOPED_TRACE(description);
        Statement statement;
        statement.input.transactions = {line(day(2024, 3, 5), std::string(description), "1")};
        EXPECT_THAT(statement.file(ExportFormat::ofx1), HasSubstr("<NAME>" + std::string(expected) + "\r\n"));
    }
}

// Times are seconds from 2001-01-01 UTC and round down, also below zero: -0.5 belongs to
// 2000-12-31, where cutting off the fraction would give 2001-01-01.
TEST(OFXExportTest, WritesInstantsInUTC) {
    EXPECT_EQ(Exporter::ofxDateTime(testing::exportTime + 0.75), "20240402102030[0:GMT]");
    EXPECT_EQ(Exporter::ofxDateTime(0), "20010101000000[0:GMT]");
    EXPECT_EQ(Exporter::ofxDateTime(-1), "20001231235959[0:GMT]");
    EXPECT_EQ(Exporter::utcCalendarDate(-0.5), day(2000, 12, 31));
}
}  // namespace
}  // namespace mirovan
