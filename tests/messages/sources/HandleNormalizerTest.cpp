/*
 * Sets two ways of reducing a handle to a key side by side, one for phone data and one for Mac
 * data. Both run over the same inputs, because their results differ in prefixes, leading zeros,
 * letters and format characters, and a key made by one need not equal a key made by the other. The
 * suffix tests build on the same reduction and compare the last eight digits.
 */
#include "messages/sources/HandleNormalizer.h"

#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "messages/sources/MessagesHandleNormalizer.h"

namespace pelliton {
namespace {
TEST(HandleNormalizerTest, NormalizesEachWayOfWritingAHandle) {
    // input, HandleNormalizer, MessagesHandleNormalizer
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"  TEL:+1 (202) 555-0123 ", "+12025550123", "12025550123"},
        {"+1 (202) 555-0123", "+12025550123", "+12025550123"},
        {"00 44 20 7946 0123", "00442079460123", "+442079460123"},
        {"+00 4", "+004", "+004"},
        {"00", "00", "+"},
        {"+", "+", "+"},
        {"+ - +", "+", "+ - +"},
        {"1+2", "12", "12"},
        {"55-CALL", "55-call", "55"},
        {"", "", ""},
        {"202\u200E555\u200E0123", "2025550123", "2025550123"},
        {"Ann\u200EExample", "annexample", "ann\u200Eexample"},
        {"mailto:Ann@Example.ORG", "ann@example.org", "mailto:ann@example.org"},
        {"202\u2013555/0123", "2025550123", "2025550123"},  // dash and slash are separators
        {"202\u00A0555 0123", "2025550123", "2025550123"},  // White_Space is skipped in the scan
        {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668",
         "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668",
         "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668"},
        {" \n", "", ""},
        {"sms:\xff", "\xef\xbf\xbd", "sms:\xef\xbf\xbd"},
    };
    // The phone key strips a known prefix and keeps 00, while the Mac key turns 00 into a plus and
    // drops letters once digits are present: 55-CALL gives 55-call and 55. For TEL:+1 the Mac key
    // loses the plus, which does not come first there.
    for (const auto& [input, phoneKey, macKey] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(HandleNormalizer::normalize(input), phoneKey);
        EXPECT_EQ(MessagesHandleNormalizer::normalize(input), macKey);
    }
}

TEST(HandleNormalizerTest, TrimsSeparatorsAndLineBreaksAtBothEnds) {
    // A zero-width space is no separator: it stays for the Mac key and goes as a format scalar.
    EXPECT_EQ(HandleNormalizer::normalize("\u0085\u2028 ann@example.org\u2029"), "ann@example.org");
    EXPECT_EQ(HandleNormalizer::normalize("\u200B ann@example.org"), "ann@example.org");
    // The zero-width space stops the trimming, so the ordinary space behind it also stays.
    EXPECT_EQ(MessagesHandleNormalizer::normalize("\u200B ann@example.org"), "\u200B ann@example.org");
    EXPECT_EQ(MessagesHandleNormalizer::normalize("\u0085Ann@Example.org\t"), "ann@example.org");
}

TEST(HandleNormalizerTest, GivesSuffixKeysOfDigitsOnly) {
    // Seven digits are too few for a suffix. In 55-CALL12345678 the letters rule out the phone
    // suffix, while the Mac key 5512345678 ends in 12345678. Arabic-Indic digits count for the Mac
    // suffix only, and an address gives none in either.
    const std::tuple<std::string, std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"+12025550123", "25550123", "25550123"},
        {"5550123", std::nullopt, std::nullopt},
        {"55-CALL12345678", std::nullopt, "12345678"},
        {"", std::nullopt, std::nullopt},
        {"12345678@example.org", std::nullopt, std::nullopt},
        {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669",
         std::nullopt,
         "\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"},
    };
    for (const auto& [input, phoneKey, macKey] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(HandleNormalizer::suffixKey(input), phoneKey);
        EXPECT_EQ(MessagesHandleNormalizer::suffixKey(input), macKey);
    }
    EXPECT_EQ(HandleNormalizer::suffixLength, 8U);
}

TEST(HandleNormalizerTest, TellsEmailFromTheRawText) {
    // An @ anywhere in the untouched text is enough; the address need not be complete.
    EXPECT_TRUE(HandleNormalizer::isEmail(" x@"));
    EXPECT_FALSE(HandleNormalizer::isEmail("+12025550123"));
    EXPECT_TRUE(HandleNormalizer::sameHandle("+1 202 555 0123", "tel:+12025550123"));
    EXPECT_FALSE(HandleNormalizer::sameHandle("+12025550123", "+12025550124"));
}
}  // namespace
}  // namespace pelliton
