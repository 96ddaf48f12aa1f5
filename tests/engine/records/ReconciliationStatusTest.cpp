/*
 * Pins ReconciliationStatus, which is written as an object with a single key naming the case and a
 * payload object beneath it. Only the unbalanced case carries data, a decimal difference that must
 * keep its digits. Decoding counts the keys it knows as case names and requires exactly one, then
 * reads the payload. Equality and hashing go by the value of the difference, not by how it was
 * written.
 */
#include "engine/records/ReconciliationStatus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/records/KeyedCoding.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

using namespace mirovan;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {
ReconciliationStatus decodeStatus(std::string_view text) {
    return KeyedCoding::decode<ReconciliationStatus>(KeyedCoding::parse(text));
}
}  // namespace

TEST(ReconciliationStatusTest, DecodesTheDifferenceExactly) {
    const ReconciliationStatus status = decodeStatus(R"({"unbalanced":{"difference":2.50}})");
    EXPECT_EQ(status, ReconciliationStatus::unbalanced(dec("2.5")));
    // ASSERT ends the test here if the difference is absent, since the next line dereferences the
    // optional.
    ASSERT_TRUE(status.difference().has_value());
    // The status equals one built from 2.5, yet the text still shows the trailing zero that was
    // read.
    EXPECT_EQ(status.difference()->toString(), "2.50");
    EXPECT_EQ(decodeStatus(R"({"unbalanced":{"difference":-0.1}})"),
              ReconciliationStatus::unbalanced(dec("-0.10")));
}

TEST(ReconciliationStatusTest, EncodesAsOneCaseKey) {
    EXPECT_EQ(KeyedCoding::write(KeyedCoding::encode(ReconciliationStatus::unbalanced(dec("2.50")))),
              R"({"unbalanced":{"difference":2.50}})");
    // Cases without data still get an empty object as payload, not a bare name or null.
    EXPECT_EQ(KeyedCoding::write(KeyedCoding::encode(ReconciliationStatus::balanced())),
              R"({"balanced":{}})");
    EXPECT_EQ(KeyedCoding::write(KeyedCoding::encode(ReconciliationStatus::notCheckable())),
              R"({"notCheckable":{}})");
    // The last value has twenty digits before the point and nine after, more than a double can
    // hold, so it survives only if the digits are kept as text or decimal.
    for (const auto& status : {ReconciliationStatus::balanced(),
                               ReconciliationStatus::notCheckable(),
                               ReconciliationStatus::unbalanced(dec("-12345678901234567890.123456789"))}) {
        EXPECT_EQ(decodeStatus(KeyedCoding::write(KeyedCoding::encode(status))), status);
    }
}

TEST(ReconciliationStatusTest, RefusesAnythingButOneCaseKey) {
    // Both zero and two known case names are refused with the same message. The key "other" is no
    // case name, so that row counts as zero keys, just like the empty object.
    for (const std::string_view text : {
             R"({})",
             R"({"balanced":{},"notCheckable":{}})",
             R"({"balanced":{},"unbalanced":{"difference":1}})",
             R"({"other":{}})",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THAT([&] { (void)decodeStatus(text); },
                    ThrowsMessage<DecodingError>(StrEq("Invalid number of keys found, expected one.")));
    }
}

TEST(ReconciliationStatusTest, IgnoresKeysThatAreNoCaseName) {
    // "other" is not counted, which leaves one known key, and the unexpected entry inside the
    // payload is skipped too.
    EXPECT_EQ(decodeStatus(R"({"balanced":{"anything":1},"other":2})"), ReconciliationStatus::balanced());
    EXPECT_EQ(decodeStatus(R"({"notCheckable":{}})"), ReconciliationStatus::notCheckable());
}

TEST(ReconciliationStatusTest, RefusesAMalformedPayload) {
    // The first three rows pass the count of one key but fail in the payload: it is not an object,
    // lacks the difference, or has it as quoted text. The last row is not an object at all. Only
    // the error type is checked.
    for (const std::string_view text : {
             R"({"balanced":true})",
             R"({"unbalanced":{}})",
             R"({"unbalanced":{"difference":"2.50"}})",
             R"([])",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)decodeStatus(text), DecodingError);
    }
}

TEST(ReconciliationStatusTest, EqualsByCaseAndDifferenceValue) {
    EXPECT_EQ(ReconciliationStatus::unbalanced(dec("2.5")), ReconciliationStatus::unbalanced(dec("2.50")));
    EXPECT_EQ(ReconciliationStatus::unbalanced(dec("0.10")), ReconciliationStatus::unbalanced(dec("0.1")));
    // An unbalanced status with a difference of zero stays a case of its own and does not turn
    // into balanced.
    EXPECT_NE(ReconciliationStatus::unbalanced(dec("0.00")), ReconciliationStatus::balanced());
    EXPECT_NE(ReconciliationStatus::unbalanced(dec("1")), ReconciliationStatus::unbalanced(dec("-1")));
    const std::hash<ReconciliationStatus> hash;
    // These two are equal, so their hashes must be too. Hashing the written digits would tell 2.5
    // from 2.50 and break lookups.
    EXPECT_EQ(hash(ReconciliationStatus::unbalanced(dec("2.5"))),
              hash(ReconciliationStatus::unbalanced(dec("2.50"))));
}
