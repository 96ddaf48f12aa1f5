/*
 * Builds keybags byte by byte and checks how BackupKeyBag parses them and turns a password into
 * class keys. A bag is a run of tagged records: the header's UUID, SALT and ITER, then class
 * records that each start with a further UUID. Parsing reports structural faults as invalidKeyBag
 * with an exact reason; unlocking comes after it and separates a wrong password from damaged data.
 * One generated bag with known key hashes covers the whole path from password to keys.
 */
#include "messages/backup/BackupKeyBag.h"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "messages/backup/BackupCrypto.h"
#include "messages/backup/IPhoneBackupError.h"
#include "platform/SHA256.h"
#include "tests/messages/support/FixtureGenerator.h"

namespace pelliton {
namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

/// One keybag element: a 4-byte tag, a big-endian length and the value.
Bytes element(std::string_view tag, const Bytes& value) {
    Bytes bytes = bytesOf(tag);
    // Writes the high byte first: a 40-byte value gives 00 00 00 28.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value.size() >> shift));
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// The value is always 4 bytes wide, so 1000001 becomes 00 0F 42 41. The parser goes by this width:
// a DPIC of 2 bytes or an ITER of 8 counts as absent.
Bytes number(std::string_view tag, std::uint32_t value) {
    return element(tag,
                   {static_cast<std::uint8_t>(value >> 24),
                    static_cast<std::uint8_t>(value >> 16),
                    static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value)});
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes header(std::uint32_t iterations = 1) {
    return joined({element("UUID", Bytes(16, 1)), element("SALT", Bytes(20, 2)), number("ITER", iterations)});
}

// The leading UUID is needed: a UUID after the header's opens a new class record. In these tests a
// wrap value of 2 marks a key that the password unlocks; 1 and 3 do not.
Bytes classRecord(std::uint32_t protectionClass, std::uint32_t wrap, const Bytes& wrappedKey) {
    return joined({element("UUID", Bytes(16, 3)),
                   number("CLAS", protectionClass),
                   number("WRAP", wrap),
                   element("WPKY", wrappedKey)});
}

void expectInvalid(const std::function<void()>& call, std::string_view reason) {
    try {
        call();
        ADD_FAILURE() << "no error, expected " << reason;
    } catch (const IPhoneBackupError& error) {
        EXPECT_EQ(error, IPhoneBackupError::invalidKeyBag(std::string(reason))) << error.description();
    }
}

const Bytes password = bytesOf("secret");

TEST(BackupKeyBagTest, UnlocksTheGeneratorsKeyBag) {
    const auto folder = fixtures::generatedFixtures("backup_fixtures.py");
    std::ifstream stream(folder / "expectations.json");
    const auto expected = nlohmann::json::parse(stream)["keybag"];
    const BackupKeyBag keyBag = BackupKeyBag::parse(fixtures::readBytes(folder / "keybag.bin"));
    EXPECT_EQ(keyBag.classKeys.size(), 13u);
    EXPECT_EQ(keyBag.dpIterations, 3u);
    const auto keys = keyBag.unlock(bytesOf(expected["password"].get<std::string>()));
    ASSERT_EQ(keys.size(), 11u);  // classes 12 and 13 are not wrapped with the password
    for (const auto& [protectionClass, key] : keys) {
        SCOPED_TRACE(protectionClass);
        EXPECT_EQ(platform::SHA256::hex(platform::SHA256::hash(key.bytes())),
                  expected["classKeySHA256"][std::to_string(protectionClass)].get<std::string>());
    }
    // This line proves that a wrong password throws; the block after it only checks which error it
    // is and would pass in silence if nothing were thrown.
    EXPECT_THROW((void)keyBag.unlock(bytesOf("wrong")), IPhoneBackupError);
    try {
        (void)keyBag.unlock(bytesOf("wrong"));
    } catch (const IPhoneBackupError& error) {
        EXPECT_EQ(error, IPhoneBackupError::wrongPassword());
    }
    // The 20,000,000-iteration keybag is accepted, and only parsed.
    const auto limit = BackupKeyBag::parse(fixtures::readBytes(folder / "keybag-dpic-limit.bin"));
    EXPECT_EQ(limit.dpIterations, 20'000'000u);
}

TEST(BackupKeyBagTest, RefusesMalformedKeyBagsWithTheirReasons) {
    const Bytes good = joined({header(), classRecord(1, 2, Bytes(40))});
    Bytes nonASCII = good;
    nonASCII[1] = 0x80;
    Bytes overrun = good;
    // The WPKY record ends the bag with 4 tag bytes, 4 length bytes and 40 value bytes, so size -
    // 41 is the low byte of the length, raised here from 40 to 41.
    overrun[overrun.size() - 41] += 1;  // WPKY's length one byte past the end
    Bytes controlTag = overrun;
    // size - 48 is the first tag byte. The length stays one too long, so that the reason quotes
    // the tag and shows its control bytes escaped as text.
    controlTag[controlTag.size() - 48] = 0x00;  // the tag WPKY, as two control bytes and "KY"
    controlTag[controlTag.size() - 47] = 0x1B;
    // An ITER of the wrong width or of 0 counts as missing, and three bytes after the last record
    // are too few for the 8-byte tag and length. The limits are passed by one: 1000001 for ITER
    // and 20000001 for DPIC. A CLAS of 3 bytes gives the record no class, so its key is not kept.
    const std::pair<Bytes, std::string_view> cases[] = {
        {{}, "missing SALT"},
        {joined({good, Bytes{1, 2, 3}}), "truncated record header"},
        {nonASCII, "non-ASCII tag"},
        {overrun, "record WPKY overruns the keybag"},
        {controlTag, "record \\x00\\x1BKY overruns the keybag"},
        {joined({element("SALT", {}), number("ITER", 1), classRecord(1, 2, Bytes(40))}), "missing SALT"},
        {joined({element("SALT", Bytes(4)), element("ITER", Bytes(8)), classRecord(1, 2, Bytes(40))}),
         "missing ITER"},
        {joined({element("SALT", Bytes(4)), number("ITER", 0), classRecord(1, 2, Bytes(40))}),
         "missing ITER"},
        {joined({header(1'000'001), classRecord(1, 2, Bytes(40))}),
         "ITER 1000001 exceeds the supported limit"},
        {joined({header(), number("DPIC", 20'000'001), classRecord(1, 2, Bytes(40))}),
         "DPIC 20000001 exceeds the supported limit"},
        {header(), "no class keys"},
        {joined({header(), element("UUID", {}), element("CLAS", Bytes(3)), element("WPKY", Bytes(40))}),
         "no class keys"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        expectInvalid([&] { (void)BackupKeyBag::parse(bytes); }, reason);
    }
    EXPECT_NO_THROW((void)BackupKeyBag::parse(good));  // a length landing exactly on the end
    // Both counts sit exactly on their limits, which are still accepted.
    EXPECT_NO_THROW((void)BackupKeyBag::parse(
        joined({header(1'000'000), number("DPIC", 20'000'000), classRecord(1, 2, Bytes(40))})));
}

TEST(BackupKeyBagTest, ReadsRecordsAsTheLayoutSays) {
    const BackupKeyBag keyBag = BackupKeyBag::parse(joined({
        header(),
        element("DPIC", Bytes(2)),  // another width counts as absent
        classRecord(3, 2, Bytes(40, 1)),
        classRecord(3, 1, Bytes(40, 2)),  // the later record of a class replaces the earlier one
        element("UUID", {}),
        number("CLAS", 4),  // no WPKY: dropped
    }));
    EXPECT_FALSE(keyBag.dpIterations);
    ASSERT_EQ(keyBag.classKeys.size(), 1u);
    // Flags and key both come from the later record, so the two records are not mixed.
    EXPECT_EQ(keyBag.classKeys.at(3).wrapFlags, 1u);
    EXPECT_EQ(keyBag.classKeys.at(3).wrappedKey, Bytes(40, 2));
    EXPECT_EQ(keyBag.uuid, Bytes(16, 1));
    // Without DPIC only the SHA-1 stage runs on the password.
    const SecretBuffer key = keyBag.passcodeKey(password);
    const SecretBuffer sha1Only = BackupCrypto::pbkdf2(password, keyBag.salt, keyBag.iterations, false, 32);
    EXPECT_TRUE(std::equal(key.bytes().begin(), key.bytes().end(), sha1Only.bytes().begin()));
}

TEST(BackupKeyBagTest, TellsAWrongPasswordFromADamagedKey) {
    // Class 1 fails the integrity check before class 2's bad length is looked at.
    const Bytes wrongFirst =
        joined({header(), classRecord(1, 2, Bytes(40, 7)), classRecord(2, 2, Bytes(20))});
    try {
        (void)BackupKeyBag::parse(wrongFirst).unlock(password);
        ADD_FAILURE();
    } catch (const IPhoneBackupError& error) {
        EXPECT_EQ(error, IPhoneBackupError::wrongPassword());
    }
    // Class 2 has wrap value 1 and is passed over, so class 3 is the first key tried. Its 20 bytes
    // are no valid wrapped length, which is reported as the crypto error's reason behind the class
    // number.
    const Bytes badLength = joined({header(), classRecord(2, 1, Bytes(40)), classRecord(3, 2, Bytes(20))});
    expectInvalid(
        [&] { (void)BackupKeyBag::parse(badLength).unlock(password); },
        "class 3 key: the encrypted data is incomplete (20 bytes, not a whole number of 16-byte blocks)");
    // A wrap value of 3 contains the bit of 2 but still does not count as password-protected, so
    // testing that bit alone would let class 3 in.
    const Bytes noPasswordKeys =
        joined({header(), classRecord(1, 1, Bytes(40)), classRecord(3, 3, Bytes(40))});
    expectInvalid([&] { (void)BackupKeyBag::parse(noPasswordKeys).unlock(password); },
                  "no password-protected class keys");
}
}  // namespace
}  // namespace pelliton
