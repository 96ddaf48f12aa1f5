/*
 * Pins both directions of the Windows-1252 mapping: a byte decodes to one code point or to
 * nothing, and encoding that code point must give the same byte back.
 */
#include "platform/Windows1252.h"

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

namespace platform {
namespace {
TEST(Windows1252Test, DecodesTheCodePageAndRefusesItsFiveUndefinedBytes) {
    EXPECT_EQ(Windows1252::decode('A'), U'A');
    EXPECT_EQ(Windows1252::decode(0x80), U'\u20AC');
    EXPECT_EQ(Windows1252::decode(0x9F), U'\u0178');
    EXPECT_EQ(Windows1252::decode(0xA0), U'\u00A0');
    EXPECT_EQ(Windows1252::decode(0xFF), U'\u00FF');
    for (const std::uint8_t undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        // Widened to int because a uint8_t streams as a character, which would make the failure
        // message unreadable.
        EXPECT_EQ(Windows1252::decode(undefined), std::nullopt) << int{undefined};
    }
}

TEST(Windows1252Test, EncodesEveryDecodedByteBackAndNothingElse) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto decoded = Windows1252::decode(static_cast<std::uint8_t>(byte));
        if (decoded) {
            EXPECT_EQ(Windows1252::encode(*decoded), byte) << byte;
        }
    }
    EXPECT_EQ(Windows1252::encode(0x81), std::nullopt);  // a C1 control the code page replaced
    // Cut to its low byte, U+0151 would become 0x51, the letter Q; the encoder must refuse it, not
    // truncate it.
    EXPECT_EQ(Windows1252::encode(U'\u0151'), std::nullopt);
    EXPECT_EQ(Windows1252::encode(U'\U0001F600'), std::nullopt);
}
}  // namespace
}  // namespace platform
