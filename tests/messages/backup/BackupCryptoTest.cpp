/*
 * Checks key unwrapping, PKCS#7 tail detection, secret wiping, PBKDF2 derivation and file
 * decryption against published vectors, OpenSSL and files made by a Python generator. The small
 * functions run on bytes built in place, while the fixture class decrypts generated files into a
 * temporary folder and compares length, hash and file mode with what is expected. Failures go
 * through expectCryptoError, which compares the whole error value, so kind and payload both count.
 * Some cases contain two faults at once to fix which one is reported first.
 */
#include "messages/backup/BackupCrypto.h"

#include <fstream>
#include <functional>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/backup/BackupCryptoError.h"
#include "messages/database/SafeFile.h"
#include "platform/Files.h"
#include "platform/SHA256.h"
#include "tests/messages/support/FixtureGenerator.h"

namespace pelliton {
namespace {
using Bytes = std::vector<std::uint8_t>;

// Reads two digits at a time; a space steps the index back by one, so the loop's +2 lands just
// past it. For "AB CD" the index runs 0, 2 (the space), 3. A space must not split a pair, and an
// odd last digit is dropped.
Bytes fromHex(std::string_view hex) {
    Bytes bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        if (hex[index] == ' ') {
            --index;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return bytes;
}

Bytes toBytes(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// A call that returns normally is recorded as a failure without ending the test. An exception of
// another type is not caught here and fails the test through GoogleTest.
void expectCryptoError(const std::function<void()>& call, const BackupCryptoError& expected) {
    try {
        call();
        ADD_FAILURE() << "no error, expected " << expected.description();
    } catch (const BackupCryptoError& error) {
        EXPECT_EQ(error, expected) << error.description();
    }
}

// RFC 3394, section 4: key-encryption key, key data, wrapped key.
struct Vector {
    std::string_view kek;
    std::string_view keyData;
    std::string_view wrapped;
};
constexpr Vector rfc3394[] = {
    {"000102030405060708090A0B0C0D0E0F",
     "00112233445566778899AABBCCDDEEFF",
     "1FA68B0A8112B447 AEF34BD8FB5A7B82 9D3E862371D2CFE5"},
    {"000102030405060708090A0B0C0D0E0F1011121314151617",
     "00112233445566778899AABBCCDDEEFF",
     "96778B25AE6CA435 F92B5B97C050AED2 468AB8A17AD84E5D"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "00112233445566778899AABBCCDDEEFF",
     "64E8C3F9CE0F5BA2 63E9777905818A2A 93C8191E7D6E8AE7"},
    {"000102030405060708090A0B0C0D0E0F1011121314151617",
     "00112233445566778899AABBCCDDEEFF0001020304050607",
     "031D33264E15D332 68F24EC260743EDC E1C6C7DDEE725A93 6BA814915C6762D2"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "00112233445566778899AABBCCDDEEFF0001020304050607",
     "A8F9BC1612C68B3F F6E6F4FBE30E71E4 769C8B80A32CB895 8CD5D17D6B254DA1"},
    {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
     "00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F",
     "28C9F404C4B810F4 CBCCB35CFB87F826 3F5786E2D80ED326 CBC7F0E71A99F43B FB988B9B7A02DD21"},
};

TEST(BackupCryptoTest, UnwrapsTheRFC3394Vectors) {
    for (const auto& vector : rfc3394) {
        SCOPED_TRACE(vector.wrapped);
        const Bytes kek = fromHex(vector.kek);
        const Bytes wrapped = fromHex(vector.wrapped);
        EXPECT_EQ(toBytes(BackupCrypto::aesKeyUnwrap(wrapped, kek).bytes()), fromHex(vector.keyData));
        // A step of 7 is smaller than a byte, so every byte is hit, and it shares no factor with
        // 8, so the position inside the byte moves too: bit 7 is mask 0x80 of byte 0, bit 14 is
        // mask 0x40 of byte 1. A single changed bit must end in the integrity error, not in a
        // wrong key.
        for (std::size_t bit = 0; bit < wrapped.size() * 8;
             bit += 7) {  // flipped bits spread over every block
            Bytes flipped = wrapped;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
            expectCryptoError([&] { (void)BackupCrypto::aesKeyUnwrap(flipped, kek); },
                              BackupCryptoError::integrityCheckFailed());
        }
    }
}

TEST(BackupCryptoTest, UnwrapsWhatOpenSSLsWrapModeWraps) {
    std::mt19937 random(33);
    for (const std::size_t keyLength : {16u, 24u, 32u}) {
        Bytes kek(32), keyData(32);
        for (auto& byte : kek) byte = static_cast<std::uint8_t>(random());
        for (auto& byte : keyData) byte = static_cast<std::uint8_t>(random());
        kek.resize(keyLength);
        const EVP_CIPHER* cipher = keyLength == 16   ? EVP_aes_128_wrap()
                                   : keyLength == 24 ? EVP_aes_192_wrap()
                                                     : EVP_aes_256_wrap();
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        // Wrapping 32 bytes yields 40; the other 16 are spare room. The vector is cut to the
        // produced count afterwards, since leftover zeros would change the length being unwrapped.
        Bytes wrapped(40 + 16);
        int produced = 0;
        ASSERT_EQ(EVP_EncryptInit_ex(context, cipher, nullptr, kek.data(), nullptr), 1);
        ASSERT_EQ(EVP_EncryptUpdate(context, wrapped.data(), &produced, keyData.data(), 32), 1);
        EVP_CIPHER_CTX_free(context);
        wrapped.resize(static_cast<std::size_t>(produced));
        EXPECT_EQ(toBytes(BackupCrypto::aesKeyUnwrap(wrapped, kek).bytes()), keyData);
    }
}

// Sixteen bytes are too short to hold a check block and a key, and 28 is no multiple of 8. The
// last call has both a bad length and a 20-byte key, and the key error must win.
TEST(BackupCryptoTest, ChecksTheKeyBeforeTheWrappedLength) {
    const Bytes kek = fromHex(rfc3394[0].kek);
    expectCryptoError([&] { (void)BackupCrypto::aesKeyUnwrap(Bytes(16), kek); },
                      BackupCryptoError::invalidInputLength(16));
    expectCryptoError([&] { (void)BackupCrypto::aesKeyUnwrap(Bytes(28), kek); },
                      BackupCryptoError::invalidInputLength(28));
    expectCryptoError([&] { (void)BackupCrypto::aesKeyUnwrap(Bytes(16), Bytes(20)); },
                      BackupCryptoError::invalidKeyLength(20));
}

TEST(BackupCryptoTest, FindsPKCS7Tails) {
    // The last byte gives the tail length, which must be 1 to 16 and be repeated that many times.
    // 04040404 gives 4; 030302 asks for two bytes of 02 but has 03 before the last; 0x11 is 17,
    // more than one block. Fifteen bytes of 01 fail because the input is not a full block.
    const std::pair<Bytes, std::optional<std::size_t>> cases[] = {
        {Bytes(16, 0x10), 16},
        {Bytes(15, 0x01), std::nullopt},
        {Bytes(16, 0x00), std::nullopt},
        {fromHex("000000000000000000000000 04040404"), 4},
        {fromHex("000000000000000000000000 00030302"), std::nullopt},
        {fromHex("000000000000000000000000 00000011"), std::nullopt},
    };
    for (const auto& [block, expected] : cases) EXPECT_EQ(BackupCrypto::pkcs7PaddingLength(block), expected);
}

TEST(BackupCryptoTest, WipesSecretsInPlace) {
    SecretBuffer secret = SecretBuffer::copyOf(Bytes(32, 0xAB));
    secret.wipe();
    // Wiping overwrites the bytes with zeros but keeps the size; it is the move below that empties
    // the source.
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(toBytes(secret.bytes()), Bytes(32));
    SecretBuffer moved = std::move(secret);
    EXPECT_EQ(moved.size(), 32u);
    EXPECT_EQ(secret.size(), 0u);  // NOLINT: a moved-from secret holds nothing
}

// GoogleTest builds a new fixture for each test, so each gets its own m_folder and starts without
// an "out" file. The member initialisers run before SetUp, which needs m_fixtures to find the
// expectations.
class BackupCryptoFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream stream(m_fixtures / "expectations.json");
        m_expectations = nlohmann::json::parse(stream);
        m_key = fromHex(m_expectations["fileKey"].get<std::string>());
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Each call writes to the same "out", so a later decryption within one test replaces the
    // earlier result; check it before calling again.
    std::int64_t decrypt(const std::string& name, std::optional<std::int64_t> expectedSize = {}) {
        return BackupCrypto::decryptFile(m_fixtures / name, m_folder / "out", m_key, expectedSize, 1048576);
    }

    std::filesystem::path m_fixtures = fixtures::generatedFixtures("backup_fixtures.py");
    std::filesystem::path m_folder = platform::createPrivateTemporaryFolder("pelliton-crypto-test");
    nlohmann::json m_expectations;
    Bytes m_key;
};

TEST_F(BackupCryptoFilesTest, DecryptsGeneratedFilesIntoPrivateFiles) {
    for (const auto& [size, hash] : m_expectations["files"].items()) {
        SCOPED_TRACE(size);
        EXPECT_EQ(decrypt("encrypted-" + size + ".bin"), std::stoll(size));
        EXPECT_EQ(platform::SHA256::hex(platform::SHA256::hashFile(m_folder / "out")),
                  hash.get<std::string>());
        struct stat status {};
        ASSERT_EQ(::stat((m_folder / "out").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(decrypt("encrypted-0.bin", 0), 0);
    // Small chunks (raised to 4096 bytes) stream the same bytes.
    EXPECT_EQ(
        BackupCrypto::decryptFile(m_fixtures / "encrypted-1048581.bin", m_folder / "out", m_key, {}, 100),
        1048581);
    EXPECT_EQ(platform::SHA256::hex(platform::SHA256::hashFile(m_folder / "out")),
              m_expectations["files"]["1048581"].get<std::string>());
}

TEST_F(BackupCryptoFilesTest, DecidesTheLengthByTailAndRecordedSize) {
    // With 32 bytes of plaintext, a recorded size of 32 keeps everything; otherwise a valid tail
    // is cut (32 - 4 = 28), even if the size says 30. Without a valid tail a size from 0 to 32 is
    // taken as it is, and a size of -1, 40 or none keeps all 32 bytes.
    const std::tuple<std::string, std::optional<std::int64_t>, std::int64_t> cases[] = {
        // Issue 33: a recorded size equal to the whole plaintext keeps a PKCS#7-looking tail.
        {"tail-04040404.bin", 32, 32},
        {"tail-04040404.bin", std::nullopt, 28},
        {"tail-04040404.bin", 0, 28},
        {"tail-04040404.bin", 30, 28},
        {"tail-00.bin", 20, 20},
        {"tail-00.bin", std::nullopt, 32},
        {"tail-11.bin", 0, 0},
        {"tail-11.bin", 40, 32},
        {"tail-030302.bin", -1, 32},
        {"tail-030302.bin", 31, 31},
    };
    for (const auto& [name, expectedSize, length] : cases) {
        SCOPED_TRACE(name + " " + (expectedSize ? std::to_string(*expectedSize) : "none"));
        EXPECT_EQ(decrypt(name, expectedSize), length);
        EXPECT_EQ(std::filesystem::file_size(m_folder / "out"), static_cast<std::uintmax_t>(length));
    }
}

TEST_F(BackupCryptoFilesTest, RefusesBadSourcesBeforeCreatingTheDestination) {
    expectCryptoError([&] { (void)decrypt("garbage-1000.bin"); },
                      BackupCryptoError::invalidInputLength(1000));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "out"));
    // The source is missing and the key is 20 bytes long; getting the key error shows that the key
    // is checked before the source is opened.
    expectCryptoError(
        [&] {
            (void)BackupCrypto::decryptFile(m_folder / "missing", m_folder / "out", Bytes(20), {}, 1048576);
        },
        BackupCryptoError::invalidKeyLength(20));
    // The link leads to a file that decrypts with this key, so only its being a link can cause the
    // refusal.
    std::filesystem::create_symlink(m_fixtures / "encrypted-16.bin", m_folder / "link");
    EXPECT_THROW((void)BackupCrypto::decryptFile(m_folder / "link", m_folder / "out", m_key, {}, 1048576),
                 SafeFileError);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "out"));
    expectCryptoError(
        [&] {
            (void)BackupCrypto::decryptFile(
                m_fixtures / "encrypted-16.bin", m_folder / "no" / "out.db", m_key, {}, 1048576);
        },
        BackupCryptoError::io("cannot create out.db"));
}

TEST_F(BackupCryptoFilesTest, ReplacesAPlantedLinkInsteadOfFollowingIt) {
    const auto victim = m_folder / "victim";
    std::ofstream(victim) << "keep";
    std::filesystem::create_symlink(victim, m_folder / "out");
    EXPECT_EQ(decrypt("encrypted-16.bin"), 16);
    // The output takes the place of the link itself; writing through it would have replaced the 4
    // bytes of victim with 16.
    EXPECT_FALSE(std::filesystem::is_symlink(m_folder / "out"));
    EXPECT_EQ(std::filesystem::file_size(victim), 4u);
}

TEST(BackupCryptoDerivationTest, DerivesAsPythonCryptographyDoes) {
    const auto folder = fixtures::generatedFixtures("backup_fixtures.py");
    std::ifstream stream(folder / "expectations.json");
    // auto copies the array out of the parsed document, which is a temporary and gone after this
    // line.
    const auto cases = nlohmann::json::parse(stream)["pbkdf2"];
    // Without this count an empty list would pass the loop unchecked.
    ASSERT_EQ(cases.size(), 4u);
    for (const auto& entry : cases) {
        const std::string salt = entry["salt"].get<std::string>();
        const SecretBuffer key = BackupCrypto::pbkdf2({},
                                                      Bytes(salt.begin(), salt.end()),
                                                      entry["iterations"].get<std::uint32_t>(),
                                                      entry["sha256"].get<bool>(),
                                                      32);
        EXPECT_EQ(toBytes(key.bytes()), fromHex(entry["key"].get<std::string>()));
    }
    // Zero iterations are refused as an input length of 0, the value that BackupCryptoError words
    // as damaged encryption settings.
    expectCryptoError([] { (void)BackupCrypto::pbkdf2({}, Bytes{1}, 0, false, 32); },
                      BackupCryptoError::invalidInputLength(0));
}
}  // namespace
}  // namespace pelliton
