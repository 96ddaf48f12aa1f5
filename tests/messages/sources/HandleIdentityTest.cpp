/*
 * Fixes the rules that decide when two written handles mean one person. Raw text is first reduced
 * to a canonical handle; the number rules then derive national forms, international forms and
 * lookup keys from it, and the comparison of two handles must agree with them in either order.
 * Tables of calling codes and regions supply the default code where a number carries none. The
 * cases are mostly tables of input and expected result, and a closing random test feeds arbitrary
 * text through the same functions.
 */
#include "messages/sources/HandleIdentity.h"

#include <cstdlib>
#include <random>
#include <tuple>

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace pelliton {
namespace {
using Strings = std::vector<std::string>;

TEST(HandleIdentityTest, CanonicalizesHandles) {
    // Outer blanks go first, then one prefix, then separators and format characters. So
    // tel:sms:123 keeps its sms:, and a format character in front of tel: hides the prefix, which
    // stays in the result. A plus counts only at the start: 1+2 gives 12 and ++1 gives +1. A
    // leading 00 becomes a plus from five characters on, as in 00123. Text that is no number is
    // put in lower case and composed form instead.
    const std::tuple<std::string, std::string> cases[] = {
        {"  TEL:+1 (202) 555\u20110123 ", "+12025550123"},
        {"mailto:Ann@Example.ORG", "ann@example.org"},
        {"MAILTO:Ann@Example.ORG", "ann@example.org"},
        {"e:Bob@Example.com", "bob@example.com"},
        {"00 44 20 7946 0123", "+442079460123"},
        {"00123", "+123"},
        {"0012", "0012"},  // four characters are not enough for the "00" rule
        {"080-ABC", "080-abc"},
        {"\uFF10\uFF11\uFF12", "\uFF10\uFF11\uFF12"},  // full-width digits are not ASCII digits
        {"tel:sms:123", "sms:123"},
        {"\u200Etel:+12025550123", "tel:+12025550123"},
        {"+1\u200E55", "+155"},
        {"+1\u200D202\uFEFF555", "+1202555"},
        {"", ""},
        {" \t\n", ""},
        {"+", "+"},
        {"++1", "+1"},
        {"1+2", "12"},
        {"p:+447700900123", "+447700900123"},
        {"imessage:+447700900123", "+447700900123"},
        {"0\u0301123", "0\u0301123"},                       // a digit with a mark is not an ASCII digit
        {"An\u0301n@example.org", "a\u0144n@example.org"},  // composed
        {"E\u0301MILE", "\u00e9mile"},                      // lower case, in NFC
        {"tel:\xff", "\xef\xbf\xbd"},                       // malformed UTF-8 reads as U+FFFD
    };
    for (const auto& [handle, expected] : cases) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(HandleIdentity::canonical(handle), expected);
    }
}

TEST(HandleIdentityTest, ClassifiesNumbers) {
    EXPECT_FALSE(HandleIdentity::isInternational("+"));
    EXPECT_TRUE(HandleIdentity::isInternational("+1"));
    // The classifiers expect canonical text: a space is enough to make the answer false, even
    // though the number is international once reduced.
    EXPECT_FALSE(HandleIdentity::isInternational("+1 202"));
    EXPECT_TRUE(HandleIdentity::isPhoneNumber("+1"));
    EXPECT_TRUE(HandleIdentity::isPhoneNumber("0123"));
    EXPECT_FALSE(HandleIdentity::isPhoneNumber("+"));
    EXPECT_FALSE(HandleIdentity::isPhoneNumber("++1"));
    // The length is read from the leading digits and can exceed the text, as 35 gives 3, so a
    // caller must check the size before cutting. 1 and 7 stand alone; a lone 4 is undecided
    // because a second digit is needed; 44 is a known pair. A pair that is not in the two-digit
    // set, even 4a, counts as the start of a three-digit code.
    const std::tuple<std::string, std::optional<std::size_t>> lengths[] = {{"1", 1},
                                                                           {"4", std::nullopt},
                                                                           {"44", 2},
                                                                           {"447700", 2},
                                                                           {"35", 3},
                                                                           {"", std::nullopt},
                                                                           {"7", 1},
                                                                           {"4a", 3}};
    for (const auto& [digits, length] : lengths) {
        SCOPED_TRACE(digits);
        EXPECT_EQ(HandleIdentity::callingCodeLength(digits), length);
    }
    EXPECT_EQ(HandleIdentity::internationalCallingCode("+353861234567"), "353");
    // A code with no digits behind it is not accepted as a number's calling code.
    EXPECT_EQ(HandleIdentity::internationalCallingCode("+44"), std::nullopt);
    EXPECT_EQ(HandleIdentity::internationalCallingCode("44"), std::nullopt);
}

TEST(HandleIdentityTest, DerivesNationalForms) {
    // Some people write the trunk 0 after the code, so the rest is given both with that 0 and
    // without it. Where no 0 follows the code, one form is enough.
    EXPECT_EQ(HandleIdentity::nationalVariants("+4407700900123"), (Strings{"07700900123", "7700900123"}));
    EXPECT_EQ(HandleIdentity::nationalVariants("+447700900123"), (Strings{"7700900123"}));
    EXPECT_EQ(HandleIdentity::nationalVariants("+1"), Strings{});
    EXPECT_EQ(HandleIdentity::nationalNumber("07700900123"), "7700900123");
    // A lone 0 is kept, since dropping it would leave an empty number.
    EXPECT_EQ(HandleIdentity::nationalNumber("0"), "0");
    EXPECT_EQ(HandleIdentity::nationalNumber("+447700900123"), std::nullopt);
    EXPECT_EQ(HandleIdentity::nationalNumber("12a"), std::nullopt);
    // Code 36 has the trunk prefix 06, so a third form drops both digits: 06301234567 also gives
    // 301234567.
    EXPECT_EQ(HandleIdentity::nationalForms("06301234567", "36", false),
              (Strings{"06301234567", "6301234567", "301234567"}));
    // For code 1 the leading 1 is dropped from eleven digits, leaving ten. The next case has only
    // ten digits, so its 1 belongs to the number and stays.
    EXPECT_EQ(HandleIdentity::nationalForms("12025550123", "1", false),
              (Strings{"12025550123", "2025550123"}));
    EXPECT_EQ(HandleIdentity::nationalForms("1202555012", "1", false), (Strings{"1202555012"}));
    // With true as last argument, a number may hold the calling code without a plus, so 44 is cut
    // from 447700900123. 44770 would leave only 770, and stays whole.
    EXPECT_EQ(HandleIdentity::nationalForms("447700900123", "44", true),
              (Strings{"447700900123", "7700900123"}));
    EXPECT_EQ(HandleIdentity::nationalForms("44770", "44", true), (Strings{"44770"}));
}

TEST(HandleIdentityTest, WritesNationalNumbersInternationally) {
    // The trunk prefix is removed before the code is put in front: 8 for code 7, 06 for code 36, 0
    // for 44 and 33. Thus 89161234567 becomes +79161234567. A handle that is already international
    // ignores the code given. An empty result means that no international form can be built, as
    // for an address or a number that is too short.
    const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
        {"07700900123", "44", "+447700900123"},
        {"07700 900123", "44", "+447700900123"},
        {"12025550123", "1", "+12025550123"},
        {"2025550123", "1", "+12025550123"},
        {"89161234567", "7", "+79161234567"},
        {"06301234567", "36", "+36301234567"},
        {"01234", "44", std::nullopt},
        {"ann@example.org", "44", std::nullopt},
        {"+353861234567", "44", "+353861234567"},
        {"447700900123", "44", "+44447700900123"},  // a number already holding the code is not shortened
        // Issue 49: short codes, shorter than the country's numbers, stay as written.
        {"242733", "1", std::nullopt},
        {"1242733", "1", std::nullopt},
        {"3600", "33", std::nullopt},
        {"0612345678", "33", "+33612345678"},
        {"8800", "7", std::nullopt},
    };
    for (const auto& [handle, code, expected] : cases) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(HandleIdentity::internationalForm(handle, code), expected);
    }
}

// Keys are possible matches, not proof of one, and no calling code is passed in, so several
// readings are tried. For 06301234567 the first two keys keep or drop the 0, the third drops 06,
// and the last two take 063 for a calling code and leave 01234567, with and without its 0. A form
// reached by two readings is listed once, as for 12025550123. Text that is no phone number gives
// no keys.
TEST(HandleIdentityTest, GivesCandidateKeys) {
    EXPECT_EQ(HandleIdentity::candidateKeys("+4407700900123"), (Strings{"n:07700900123", "n:7700900123"}));
    // The last keys read the number as if written without its "+"; they may belong to others.
    EXPECT_EQ(HandleIdentity::candidateKeys("07700900123"),
              (Strings{"n:07700900123", "n:7700900123", "n:00900123", "n:0900123"}));
    EXPECT_EQ(HandleIdentity::candidateKeys("447700900123"), (Strings{"n:447700900123", "n:7700900123"}));
    EXPECT_EQ(HandleIdentity::candidateKeys("06301234567"),
              (Strings{"n:06301234567", "n:6301234567", "n:301234567", "n:01234567", "n:1234567"}));
    EXPECT_EQ(HandleIdentity::candidateKeys("12025550123"), (Strings{"n:12025550123", "n:2025550123"}));
    EXPECT_EQ(HandleIdentity::candidateKeys("+1"), Strings{});
    EXPECT_EQ(HandleIdentity::candidateKeys(""), Strings{});
    EXPECT_EQ(HandleIdentity::candidateKeys("+"), Strings{});
    EXPECT_EQ(HandleIdentity::candidateKeys("ann@example.org"), Strings{});
}

TEST(HandleIdentityTest, DecidesWhetherTwoHandlesAreOnePerson) {
    const std::optional<std::string> none;
    // Each row holds two handles, the default calling code and the expected answer. Empty handles
    // identify nobody, so two of them are not the same person, while two lone pluses are equal
    // text. Short numbers are not joined by dropping a 0: 12345 and 012345 stay apart even with
    // code 44, as do +441234 and 01234.
    const std::tuple<std::string, std::string, std::optional<std::string>, bool> cases[] = {
        {"+447700900123", "07700900123", none, true},
        {"+447700900123", "07700 900123", none, true},
        {"+447700900123", "447700900123", none, true},
        {"Ann@Example.org", "ann@example.ORG", none, true},
        {"", "", none, false},
        {"+", "+", none, true},
        {"+447700900123", "+447700900124", none, false},
        {"07700900123", "7700900123", "44", true},
        {"07700900123", "7700900123", none, true},
        {"12345", "012345", none, false},
        {"12345", "012345", "44", false},
        {"ann@example.org", "bob@example.org", none, false},
        {"+12025550123", "2025550123", none, true},
        {"+12025550123", "12025550123", none, true},
        {"+79161234567", "89161234567", none, true},
        {"+353861234567", "0861234567", none, true},
        {"+447700900123", "00447700900123", none, true},
        {"+441234", "01234", none, false},
    };
    for (const auto& [a, b, code, same] : cases) {
        SCOPED_TRACE(a + " / " + b);
        EXPECT_EQ(HandleIdentity::sameHandle(a, b, code), same);
        // Swapping the arguments must not change the answer, whichever of the two is the
        // international one.
        EXPECT_EQ(HandleIdentity::sameHandle(b, a, code), same);
    }
}

TEST(HandleIdentityTest, ChoosesTheDefaultCallingCode) {
    // An own international number decides first, even against the region US. An address or a
    // national number says nothing about the country, so the region is used next, in either letter
    // case.
    EXPECT_EQ(HandleIdentity::defaultCallingCode("+353861234567", std::nullopt), "353");
    EXPECT_EQ(HandleIdentity::defaultCallingCode("+353861234567", "US"), "353");
    EXPECT_EQ(HandleIdentity::defaultCallingCode(std::nullopt, "gb"), "44");
    EXPECT_EQ(HandleIdentity::defaultCallingCode("ann@example.org", "DE"), "49");
    EXPECT_EQ(HandleIdentity::defaultCallingCode("07700900123", "DE"), "49");
    EXPECT_EQ(HandleIdentity::defaultCallingCode(std::nullopt, std::nullopt), std::nullopt);
    // A region missing from the table gives no code rather than a guessed one.
    EXPECT_EQ(HandleIdentity::defaultCallingCode(std::nullopt, "AQ"), std::nullopt);
    EXPECT_EQ(HandleIdentity::callingCodeForRegion("kz"), "7");
    // The sizes are pinned, so adding or removing an entry in either table also needs a change
    // here.
    EXPECT_EQ(HandleIdentity::callingCodeTable().size(), 68u);
    EXPECT_EQ(HandleIdentity::twoDigitCallingCodes().size(), 44u);
}

TEST(HandleIdentityTest, ReadsTheRegionOfTheProcessLocale) {
    // The default locale belongs to the whole process, so it is saved here and put back at the
    // end; otherwise later tests would run under fr_CA.
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    const std::tuple<const char*, std::optional<std::string>> cases[] = {
        {"en_GB", "GB"}, {"en_US_POSIX", std::nullopt}, {"de", std::nullopt}, {"fr_CA", "CA"}};
    // The POSIX locale yields no region although its name contains US. The checks use EXPECT,
    // which continues after a failure, so the restoring call below is still reached.
    for (const auto& [name, region] : cases) {
        SCOPED_TRACE(name);
        icu::Locale::setDefault(icu::Locale(name), status);
        EXPECT_EQ(HandleIdentity::localeRegion(), region);
    }
    icu::Locale::setDefault(saved, status);
    // One status goes through all the calls, and ICU keeps an earlier failure in it, so this check
    // covers the loop too.
    EXPECT_TRUE(U_SUCCESS(status));
}

TEST(HandleIdentityTest, IsTotalOnAnyText) {
    // The fixed seed makes each run draw the same texts, so a failure can be repeated.
    std::mt19937 random(101);
    // The pieces are chosen to clash when joined: prefixes, a combining mark that attaches to what
    // precedes it, a lone invalid byte and a cut-off UTF-8 sequence.
    const std::string alphabet[] = {"0",        "1",    "4",  "+",      " ",      "-",         "(",
                                    "@",        "a",    "E",  "\u200E", "\u0301", "\u2011",    "\xff",
                                    "\xe2\x80", "tel:", "00", "\r\n",   "\uFF11", "\U0001F600"};
    for (int round = 0; round < 2000; ++round) {
        std::string a;
        std::string b;
        const int length = static_cast<int>(random() % 16);
        for (int index = 0; index < length; ++index) {
            a += alphabet[random() % std::size(alphabet)];
            b += alphabet[random() % std::size(alphabet)];
        }
        const std::string canonical = HandleIdentity::canonical(a);
        // Reducing a second time should change nothing, with two exceptions let through. Phone
        // numbers are accepted as they are, and text with a colon may lose another prefix:
        // tel:tel:1 gives tel:1, which would then give 1.
        EXPECT_TRUE(HandleIdentity::isPhoneNumber(canonical) ||
                    canonical == HandleIdentity::canonical(canonical) ||
                    canonical.find(':') != std::string::npos)
            << a;
        EXPECT_EQ(HandleIdentity::sameHandle(a, b, "44"), HandleIdentity::sameHandle(b, a, "44"));
        // A handle equals itself exactly when something is left after reduction. The calls below
        // have no expected value; they only have to return.
        EXPECT_EQ(HandleIdentity::sameHandle(a, a, std::nullopt), !canonical.empty());
        (void)HandleIdentity::candidateKeys(a);
        (void)HandleIdentity::candidateKeys(canonical);
        (void)HandleIdentity::nationalForms(a, b, true);
        (void)HandleIdentity::internationalForm(a, "1");
        (void)HandleIdentity::callingCodeLength(a);
        (void)HandleIdentity::defaultCallingCode(a, b);
    }
}
}  // namespace
}  // namespace pelliton
