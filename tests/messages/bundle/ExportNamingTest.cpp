/*
 * Checks how untrusted text becomes file and folder names. `sanitizeFileName` cleans a name and
 * shortens it as `truncateFileName` does, `folderBaseName` joins label, title and dates, and
 * `uniqueFileName` numbers repeats. Lengths are limited twice, first in UTF-8 bytes and then in
 * UTF-16 units, because one character can count differently in each.
 */
#include "messages/bundle/ExportNaming.h"

#include <gtest/gtest.h>

#include "platform/Unicode.h"

namespace pelliton {
namespace {
using namespace ExportNaming;

// Returns a signed count so that it compares with plain integer limits without a sign mismatch.
std::int64_t units(std::string_view text) {
    return static_cast<std::int64_t>(platform::Unicode::utf16Length(text));
}

TEST(ExportNamingTest, SanitisesNames) {
    // Names reserved for Windows devices get an underscore before the extension, whatever their
    // case and even with a superscript digit. The whole stem must match, which is why "AUXILIARY"
    // and "COM10" are left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"a/b:c*d?e.txt", "a-b-cde.txt"},
        {"say \"hi\".txt", "say 'hi'.txt"},
        {"AUX", "AUX_"},
        {"aux.pdf", "aux_.pdf"},
        {"Nul.txt", "Nul_.txt"},
        {"lpt³.doc", "lpt³_.doc"},
        {"com1.jpg", "com1_.jpg"},
        {"AUXILIARY.pdf", "AUXILIARY.pdf"},
        {"COM10.txt", "COM10.txt"},
        {"\t\n\u200B\t", "fallback"},
        {"..hidden name. ", "hidden name"},
        {"a\u00A0\u3000 b\u2028c", "a b c"},
        {"\uFEFFmark\u200Fed", "mark ed"},
        {"👨‍👩‍👧 🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",
         "👨‍👩‍👧 🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"},
        {"e\u0301", "é"},
        {"", "fallback"},
        // Issue 79: every character that shows nothing is as invisible as U+200B; those that
        // join or vary others stay.
        {"\u3164\u034F\u2800", "fallback"},
        {"Ann\u3164\u00ADLee\uFFA0", "Ann Lee"},
        {"\u2764\uFE0F \u845B\U000E0100 \u1820\u180B", "\u2764\uFE0F \u845B\U000E0100 \u1820\u180B"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sanitizeFileName(text, "fallback", 255, 255), expected);
    }
}

TEST(ExportNamingTest, KeepsHostileNamesInsideTheFolder) {
    // The explicit length 3 keeps the NUL inside the string, since the plain constructor would
    // stop after "a".
    const std::string hostile[] = {"../../x",
                                   "..",
                                   "/etc/passwd",
                                   std::string("a\0b", 3),
                                   "\u202Etxt.exe",
                                   "C:\\Windows\\x",
                                   std::string(10'000, 'z') + ".txt",
                                   std::string(5000, '/')};
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name.substr(0, 20));
        const std::string safe = sanitizeFileName(name, "attachment", 132, 100);
        EXPECT_EQ(safe.find('/'), std::string::npos);
        EXPECT_EQ(safe.find('\\'), std::string::npos);
        EXPECT_EQ(safe.find('\0'), std::string::npos);
        EXPECT_NE(safe, "..");
        // `front()` needs a non-empty string, so this check also relies on the sanitiser never
        // returning an empty name.
        EXPECT_NE(safe.front(), '.');
        EXPECT_LE(safe.size(), 255U);
        EXPECT_TRUE(platform::Unicode::isValidUTF8(safe));
    }
    // The 100-unit limit is the tighter one here: 96 letters plus the 4 characters of ".txt" fill
    // it exactly.
    EXPECT_EQ(sanitizeFileName(std::string(10'000, 'z') + ".txt", "a", 132, 100),
              std::string(96, 'z') + ".txt");
}

TEST(ExportNamingTest, TruncatesToWholeCharactersWithinBothLimits) {
    const std::string letters(40, 'a');
    // The extension is kept and the stem pays for it: 30 - 5 for ".jpeg" leaves 25 letters.
    EXPECT_EQ(sanitizeFileName(letters + ".jpeg", "x", 100, 30), std::string(25, 'a') + ".jpeg");
    // An extension of 11 letters, or with a space, is cut as a whole.
    EXPECT_EQ(truncateFileName(letters + ".abcdefghijk", 100, 30, true), std::string(30, 'a'));
    EXPECT_EQ(truncateFileName(letters + ".a b", 100, 30, true), std::string(30, 'a'));
    // No room left for the stem.
    EXPECT_EQ(sanitizeFileName("a.abcdefghij", "fallback", 8, 8), "fallback");
    // The cut at 5 leaves "abc..", and the dots now at the end are trimmed as well.
    EXPECT_EQ(truncateFileName("abc.. def", 5, 5, false), "abc");
    // Emoji count 4 bytes and 2 units; a sequence is never split.
    EXPECT_EQ(truncateFileName("😀😀😀", 100, 5, false), "😀😀");
    EXPECT_EQ(truncateFileName("😀😀😀", 9, 100, false), "😀😀");
    // The family is three emoji of 2 units and two joiners, 8 units in all. With the "a" that
    // makes 9, one too many, so the whole sequence goes.
    EXPECT_EQ(truncateFileName("a👨‍👩‍👧", 100, 8, false), "a");
    EXPECT_EQ(truncateFileName("short", 5, 5, true), "short");
}

TEST(ExportNamingTest, NamesTheExportFolder) {
    const workbook::TimeZone utc = workbook::TimeZone::utc();
    // Dates count seconds from 2001-01-01 UTC.
    const Date march3 = 731'160'000;  // 2024-03-03 12:00 UTC
    std::vector<Message> week(2);
    // The later message comes first, so the range has to be taken from the earliest and latest
    // dates, not from the ends of the list.
    week[0].date = march3 + 6 * 86'400;
    week[1].date = march3;
    const RedactionTerms none;
    EXPECT_EQ(folderBaseName("A-7", "Family", week, utc, 0, none), "A-7 - Family - 2024-03-03 to 2024-03-09");
    // A single day is printed once. The date argument, 0 here, matters only when there are no
    // messages, as two lines below, and a title that sanitises to nothing becomes "Messages".
    EXPECT_EQ(folderBaseName({}, "Family", {week[1]}, utc, 0, none), "Family - 2024-03-03");
    EXPECT_EQ(folderBaseName({}, "???", {week[1]}, utc, 0, none), "Messages - 2024-03-03");
    EXPECT_EQ(folderBaseName({}, "Family", {}, utc, march3, none), "Family - 2024-03-03");
    EXPECT_EQ(folderBaseName(
                  "Case", "Ann and Bob", {week[1]}, utc, 0, RedactionTerms(std::vector<std::string>{"ann"})),
              "Case - [Redacted] and Bob - 2024-03-03");
    const std::string title = std::string(200, 'x') + "é";
    // With or without a long label, the title is what gives way: the ellipsis sits right before
    // the dates, which stay whole.
    for (const std::optional<std::string>& label :
         {std::optional<std::string>{}, std::optional<std::string>(std::string(80, 'L'))}) {
        const std::string name = folderBaseName(label, title, week, utc, 0, none);
        SCOPED_TRACE(name);
        EXPECT_LE(units(name), 72);
        EXPECT_LE(name.size(), 140U);
        EXPECT_NE(name.find("… - 2024-03-03 to 2024-03-09"), std::string::npos);
    }
    // Lone lead bytes are not valid UTF-8, and the byte limit must hold for such a title too.
    const std::string wide = folderBaseName({}, std::string(300, '\xF0'), week, utc, 0, none);
    EXPECT_LE(wide.size(), 140U);
}

TEST(ExportNamingTest, MakesNamesUniqueIgnoringCase) {
    // The set carries over from call to call, and each returned name is added to it. That is why
    // the third photo becomes (3): the plain name and (2) are taken, whatever their case.
    std::unordered_set<std::string> used;
    EXPECT_EQ(uniqueFileName("photo.jpg", used), "photo.jpg");
    EXPECT_EQ(uniqueFileName("PHOTO.JPG", used), "PHOTO (2).JPG");
    EXPECT_EQ(uniqueFileName("photo.jpg", used), "photo (3).jpg");
    EXPECT_EQ(uniqueFileName("notes", used), "notes");
    EXPECT_EQ(uniqueFileName("notes", used), "notes (2)");
    EXPECT_EQ(uniqueFileName("ÉTÉ.txt", used), "ÉTÉ.txt");
    EXPECT_EQ(uniqueFileName("été.txt", used), "été (2).txt");
}

}  // namespace
}  // namespace pelliton
