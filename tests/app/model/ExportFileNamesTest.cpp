/*
 * Checks how a statement's facts and its file name become the name proposed for an export, how
 * repeated names within one run are numbered, and which characters a name may not hold. The tests
 * call the free functions directly; the last one sends a CSV through the real converter first, so
 * that the name is judged on facts the engine read. The numbering keeps its state in a set that
 * the caller owns and hands to uniqueName again and again, so one set stands for one run.
 */
#include "app/model/ExportFileNames.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/ReviewBlocks.h"
#include "engine/conversion/Converter.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
using ExportFileNames::suggestedExportName;
using ExportFileNames::uniqueName;

// Turns an empty table cell into an absent fact. A cell of spaces is not empty and is passed on as
// it is, which the row with the blank bank name relies on.
std::optional<std::string> text(std::string_view value) {
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

TEST(ExportFileNamesTest, BuildsNamesFromBankAccountAndMonth) {
    const LocalDate march1{2024, 3, 1};
    const LocalDate march31{2024, 3, 31};
    const LocalDate december5{2023, 12, 5};
    // 5 + 57 + 1 + 41 = 104 characters, so the cut at 80 falls among the y's: "Bank-", the 57 x's
    // and a dash take 63, which leaves room for 17. The last row has 5 + 74 + 2 = 81 characters
    // and loses only its "y".
    const std::string hundred = "Bank " + std::string(57, 'x') + " " + std::string(41, 'y');
    struct Case {
        std::string bank;
        std::string_view account;
        std::optional<LocalDate> start;
        std::optional<LocalDate> end;
        std::string_view fileName;
        std::string expected;
    };
    // The file name without its last extension stands in only where the bank gives nothing. Of the
    // account, the last four letters or digits are used: "12-3456-789" holds 123456789 and gives
    // 6789. Either end of the period is enough for the month. A dot is dropped at the very end of
    // the name ("Bank.") but kept before a further part ("Bank Inc." with 1234).
    const Case cases[] = {
        {"First Bank", "12-3456-789", march1, march31, "scan.pdf", "First-Bank-6789-2024-03"},
        {"", "", {}, {}, "March.pdf", "March"},
        {" \t ", "", {}, {}, "March.pdf", "March"},  // a bank name of spaces: the file's name
        {"", "7", {}, {}, "March.pdf", "March"},     // fewer than two letters or digits
        {"", "-7-", {}, {}, "March.pdf", "March"},
        {"", "AB", {}, {}, "March.pdf", "March-AB"},
        {"", "XX00 1111 2222 3333 4444", {}, {}, "March.pdf", "March-4444"},
        {"", "", december5, {}, "x.pdf", "x-2023-12"},
        {"", "", {}, march31, "Acme_2024-03.csv", "Acme_2024-03"},  // the month not twice
        {"Banque \u00c9toile", "", {}, {}, "x.pdf", "Banque-\u00c9toile"},
        {"A/B: Savings", "", {}, {}, "x.pdf", "A-B-Savings"},
        {"Bank.", "", {}, {}, "x.pdf", "Bank"},
        {"Bank Inc.", "1234", {}, {}, "x.pdf", "Bank-Inc.-1234"},
        {"***", "", {}, {}, "x.pdf", "Statement"},
        {"", "", {}, {}, "---.pdf", "Statement"},
        {"", "", {}, {}, "archive.tar.gz", "archive.tar"},
        {"", "", {}, {}, "README", "README"},
        {"Zero\u200bWidth\tTab\nLine", "", {}, {}, "x.pdf", "Zero-Width-Tab-Line"},
        {"--Bank -- Name..", "", {}, {}, "x.pdf", "Bank-Name"},
        {"", "\u00b9\u00b2\u00bd\u00e9", {}, {}, "x.pdf", "x-\u00b9\u00b2\u00bd\u00e9"},  // superscripts, ½,
                                                                                          // é
        // The 80-character cut comes last, even when it ends in "-".
        {hundred, "", {}, {}, "x.pdf", "Bank-" + std::string(57, 'x') + "-" + std::string(17, 'y')},
        {"Bank " + std::string(74, 'x') + " y", "", {}, {}, "x.pdf", "Bank-" + std::string(74, 'x') + "-"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.bank + " | " + std::string(entry.fileName));
        const StatementInfo info{.bankName = text(entry.bank),
                                 .accountNumber = text(entry.account),
                                 .periodStart = entry.start,
                                 .periodEnd = entry.end};
        EXPECT_EQ(suggestedExportName(info, entry.fileName), entry.expected);
    }
}

// Issue 26: 80 wide characters passed Linux's 255-byte limit once the counter and extension were on.
TEST(ExportFileNamesTest, CutsLongNamesSoTheCounterAndExtensionStillFit) {
    // 80 characters of 4 bytes make 320 bytes: within the limit on characters, yet too long for
    // the limit on bytes.
    std::string emoji;
    for (int i = 0; i < 80; ++i) emoji += "\U0001F3E6";  // 4 bytes each
    std::string family;
    for (int i = 0; i < 40; ++i) family += "\U0001F44D\U0001F3FD";  // 8 bytes, one character
    // The first two names are cut by their bytes. The third has 160 characters of one byte each,
    // so the limit on characters cuts it first.
    for (const std::string& bank : {emoji, family, std::string(80, 'x') + std::string(80, 'y')}) {
        const std::string name = suggestedExportName(StatementInfo{.bankName = bank}, "x.pdf");
        SCOPED_TRACE(name);
        // The name counts as taken from the start, in lower case as the set compares names, so
        // uniqueName has to add its counter and the length is measured with it.
        std::unordered_set<std::string> used{platform::Unicode::lowercased(name)};
        const std::string file = uniqueName(name, used) + ".beancount";
        EXPECT_LE(file.size(), ExportFileNames::maxFileNameBytes);
        // These bank names hold no space or forbidden character, so the proposal must be a literal
        // beginning of the bank name. A cut inside a character would pass this check too, hence
        // the comparison by characters below.
        EXPECT_TRUE(bank.starts_with(name));
        EXPECT_LE(platform::Unicode::characterCount(name), ExportFileNames::maxCharacters);
        // Cut between characters: the name's characters are whole characters of the bank name.
        EXPECT_EQ(platform::Unicode::characterPrefix(bank, platform::Unicode::characterCount(name)), name);
    }
}

// Results count as taken, not only proposals: the second "X" becomes "X 2", so a later proposal "X
// 2" has to become "X 2 2". Names that differ only in case clash as well, also beyond ASCII, since
// some file systems would treat them as one file; the later name keeps its own spelling before the
// number.
TEST(ExportFileNamesTest, NumbersNamesRepeatedWithinARun) {
    const std::tuple<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"Bank-1234-2024-03", "Bank-1234-2024-03", "Bank-1234-2024-03"},
         {"Bank-1234-2024-03", "Bank-1234-2024-03 2", "Bank-1234-2024-03 3"}},
        {{"X", "X", "X 2"}, {"X", "X 2", "X 2 2"}},
        {{"Bank", "bank"}, {"Bank", "bank 2"}},
        {{"\u00c9toile", "\u00e9toile"}, {"\u00c9toile", "\u00e9toile 2"}},
    };
    for (const auto& [proposals, expected] : cases) {
        // A new set for each case; names left over from the previous one would shift the numbers.
        std::unordered_set<std::string> used;
        std::vector<std::string> names;
        for (const std::string& proposal : proposals) names.push_back(uniqueName(proposal, used));
        EXPECT_EQ(names, expected);
    }
}

// Covers path separators, other characters that Windows forbids in file names, control characters
// and invisible format characters. They become a space instead of vanishing so that words stay
// apart: "A/B: Savings" ends up as "A-B-Savings" and not as "AB-Savings".
TEST(ExportFileNamesTest, MapsOnlyForbiddenCharactersToASpace) {
    for (const char32_t c : {U'/',
                             U'\\',
                             U':',
                             U'*',
                             U'?',
                             U'"',
                             U'<',
                             U'>',
                             U'|',
                             U'\0',
                             U'\t',
                             U'\n',
                             U'\x7f',
                             U'\x85',
                             U'\u00ad',
                             U'\u200e',
                             U'\ufeff'}) {
        // The code point is printed as a number, because many of these characters can't be seen in
        // a test log.
        EXPECT_EQ(ExportFileNames::mapForbiddenCharacter(c), " ") << static_cast<std::uint32_t>(c);
    }
    EXPECT_EQ(ExportFileNames::mapForbiddenCharacter(U'a'), "a");
    EXPECT_EQ(ExportFileNames::mapForbiddenCharacter(U'_'), "_");
    EXPECT_EQ(ExportFileNames::mapForbiddenCharacter(U'\u00e9'), "\u00e9");
    EXPECT_EQ(ExportFileNames::mapForbiddenCharacter(U' '), " ");
}

// Issue 47: the second line's description, amount and balance once named the account "…9550" in the
// header and the proposed name.
TEST(ExportFileNamesTest, NamesNoAccountReadFromATransactionLine) {
    // No line names an account. Read without punctuation, the second transaction's amount and
    // balance end in 99550, whose last four digits are the 9550 mentioned above.
    const std::string_view csv =
        "Date,Description,Amount,Balance\n"
        "2024-03-01,SALARY,1000.00,1000.00\n"
        "2024-03-02,CARD PAYMENT CORNER SHOP 3217,-4.50,995.50\n";
    const std::vector<std::uint8_t> bytes(csv.begin(), csv.end());
    const ConversionResult result = Converter().convert(bytes, "march.csv");
    // A dash is what the header shows for a missing account. The name must likewise be the bare
    // file name, without four digits behind it.
    EXPECT_EQ(headerFacts("march.csv", result.info)[0].value, "\u2014");
    EXPECT_EQ(suggestedExportName(result.info, "march.csv"), "march");
}
}  // namespace
}  // namespace mirovan
