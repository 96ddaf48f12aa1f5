/*
 * Decrypts the stored files of a phone backup and does the key work that comes first: password
 * derivation and AES key unwrapping. Both decryptFile overloads check the key length, open and
 * measure the source, then share decryptOpened, which streams the ciphertext through one CBC
 * context and settles the plaintext length at the end. Key unwrapping instead runs on single ECB
 * blocks through aesBlock. A failed OpenSSL call surfaces as a BackupCryptoError whose status
 * tells the step, while failed seeks and truncations become a platform::FileError that carries
 * errno.
 */
#include "messages/backup/BackupCrypto.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "messages/backup/BackupCryptoError.h"
#include "messages/database/SafeFile.h"
#include "platform/FileDescriptor.h"
#include "platform/Files.h"

namespace pelliton::BackupCrypto {
namespace {
// The RFC 3394 check value, which the A register must hold once aesKeyUnwrap has undone its last
// step.
constexpr std::array<std::uint8_t, 8> defaultInitialValue{0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};

// Key sizes in bytes for AES-128, -192 and -256. Keep them in step with the cases of aesCipher,
// which has no cipher for other lengths.
bool isAcceptedKeyLength(std::size_t length) { return length == 16 || length == 24 || length == 32; }

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Chained picks CBC, for file contents; otherwise ECB, for the lone blocks of aesBlock. An
// unsupported length gives null, which aesBlock turns into statusBlockFailed.
const EVP_CIPHER* aesCipher(std::size_t keyLength, bool chained) {
    switch (keyLength) {
        case 16: return chained ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24: return chained ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32: return chained ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        default: return nullptr;
    }
}

std::string fileName(const std::filesystem::path& path) { return path.filename().string(); }

std::string reasonOf(int error) { return std::strerror(error); }

[[noreturn]] void throwFileError(const std::string& what) {
    // Saved before the message is built, because strerror and string allocation may change errno.
    const int error = errno;
    throw platform::FileError(platform::FileError::Kind::ioError, error, what + " (" + reasonOf(error) + ")");
}

}  // namespace

void wipe(std::span<std::uint8_t> bytes) noexcept {
    // An empty span may have a null data pointer, so it is skipped.
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
}

SecretBuffer pbkdf2(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                    std::uint32_t iterations, bool useSHA256, std::size_t keyLength) {
    if (iterations == 0) throw BackupCryptoError::invalidInputLength(0);
    static const std::uint8_t empty = 0;  // an empty input is passed with length 0, never as null
    SecretBuffer output(keyLength);
    // OpenSSL takes these four as int. Without the check, 3,000,000,000 iterations would turn
    // negative in the casts below.
    if (iterations > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX || keyLength > INT_MAX) {
        throw BackupCryptoError::commonCrypto(statusDerivationFailed);
    }
    const int status =
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.empty() ? &empty : password.data()),
                          static_cast<int>(password.size()),
                          salt.empty() ? &empty : salt.data(),
                          static_cast<int>(salt.size()),
                          static_cast<int>(iterations),
                          useSHA256 ? EVP_sha256() : EVP_sha1(),
                          static_cast<int>(keyLength),
                          output.bytes().data());
    if (status != 1) throw BackupCryptoError::commonCrypto(statusDerivationFailed);
    return output;
}

void aesBlock(std::span<const std::uint8_t, 16> block, std::span<const std::uint8_t> key, bool decrypt,
              std::span<std::uint8_t, 16> output) {
    const EVP_CIPHER* cipher = aesCipher(key.size(), /*chained=*/false);
    const CipherContext context(EVP_CIPHER_CTX_new());
    int produced = 0;
    int finished = 0;
    std::array<std::uint8_t, 16> tail{};
    // The chain stops at the first failure, so a null cipher or context is not used. Padding must
    // be off: with it on, a decryption would hold the block back for the final step and produced
    // would be 0 instead of 16. The final step writes to tail, which keeps it out of the caller's
    // 16 bytes.
    const bool ok =
        cipher && context &&
        EVP_CipherInit_ex(context.get(), cipher, nullptr, key.data(), nullptr, decrypt ? 0 : 1) == 1 &&
        EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
        EVP_CipherUpdate(context.get(), output.data(), &produced, block.data(), 16) == 1 &&
        EVP_CipherFinal_ex(context.get(), tail.data(), &finished) == 1;
    if (!ok || produced != 16 || finished != 0) throw BackupCryptoError::commonCrypto(statusBlockFailed);
}

SecretBuffer aesKeyUnwrap(std::span<const std::uint8_t> wrapped,
                          std::span<const std::uint8_t> keyEncryptionKey) {
    if (!isAcceptedKeyLength(keyEncryptionKey.size())) {
        throw BackupCryptoError::invalidKeyLength(static_cast<std::int64_t>(keyEncryptionKey.size()));
    }
    // The smallest input is the 8-byte check register followed by two 8-byte registers of key
    // data.
    if (wrapped.size() < 24 || wrapped.size() % 8 != 0) {
        throw BackupCryptoError::invalidInputLength(static_cast<std::int64_t>(wrapped.size()));
    }
    // The number of 8-byte key registers: 40 wrapped bytes give n = 4 and a 32-byte key.
    const std::size_t n = wrapped.size() / 8 - 1;
    SecretBuffer registers = SecretBuffer::copyOf(wrapped.subspan(8));  // R[1] … R[n]
    SecretBuffer work(32);  // A followed by R[i], then the block's output
    const auto input = work.bytes().first<16>();
    const auto output = work.bytes().subspan<16, 16>();
    // The first 8 wrapped bytes seed A, which stays in the first half of input between steps; the
    // second half receives the current R[i].
    std::copy_n(wrapped.begin(), 8, input.begin());
    // Undoes the wrapping from its last step to its first. The test-then-decrement form runs j
    // from 5 to 0 without the unsigned counter wrapping round inside the loop.
    for (std::uint64_t j = 6; j-- > 0;) {
        for (std::size_t i = n; i >= 1; --i) {
            // The step number, counting down to 1: with n = 4 it starts at 4 * 5 + 4 = 24. It is
            // XORed into A with its lowest byte at input[7], so big-endian, and this must happen
            // before the block is decrypted.
            const std::uint64_t t = n * j + i;
            for (int byte = 0; byte < 8; ++byte)
                input[7 - byte] ^= static_cast<std::uint8_t>(t >> (8 * byte));
            const auto r = registers.bytes().subspan((i - 1) * 8, 8);
            std::copy(r.begin(), r.end(), input.begin() + 8);
            aesBlock(input, keyEncryptionKey, /*decrypt=*/true, output);
            // The decrypted block splits into the next A and the new R[i], which is written back
            // in place for the following round.
            std::copy_n(output.begin(), 8, input.begin());
            std::copy_n(output.begin() + 8, 8, r.begin());
        }
    }
    // Checked before the registers are returned, so a key unwrapped with the wrong passcode key
    // does not reach the caller.
    if (!std::equal(defaultInitialValue.begin(), defaultInitialValue.end(), input.begin())) {
        throw BackupCryptoError::integrityCheckFailed();
    }
    return registers;
}

std::optional<std::size_t> pkcs7PaddingLength(std::span<const std::uint8_t> block) {
    if (block.size() != 16) return std::nullopt;
    const std::uint8_t p = block.back();
    // Must come before the iterator arithmetic below: a p above 16 would step back past the start
    // of the block.
    if (p == 0 || p > 16) return std::nullopt;
    // The last p bytes must all equal p: a block ending in 03 03 03 gives 3, one ending in 02 03
    // 03 gives none.
    if (!std::all_of(block.end() - p, block.end(), [p](std::uint8_t byte) { return byte == p; }))
        return std::nullopt;
    return p;
}

namespace {
/// The source, opened without following a link and measured: a whole number of blocks.
std::pair<platform::RegularFile, off_t> openCiphertext(const std::filesystem::path& source) {
    platform::RegularFile input = SafeFile::openNoFollow(source);
    const off_t length = ::lseek(input.descriptor(), 0, SEEK_END);
    // Measuring moved the offset to the end; it has to be back at 0 for the streaming reads.
    if (length < 0 || ::lseek(input.descriptor(), 0, SEEK_SET) != 0)
        throwFileError("cannot seek in " + fileName(source));
    // An empty source passes, since 0 is a whole number of blocks, and decrypts to 0 bytes.
    if (length % 16 != 0) throw BackupCryptoError::invalidInputLength(length);
    return {std::move(input), length};
}

// Declared ahead because both decryptFile overloads call it before its definition. It expects a
// key of accepted length and an input positioned at its start.
std::int64_t decryptOpened(const platform::RegularFile& input, int output, const std::string& name,
                           std::span<const std::uint8_t> key, std::optional<std::int64_t> expectedSize,
                           std::size_t chunkSize);
}  // namespace

std::int64_t decryptFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                         std::span<const std::uint8_t> key, std::optional<std::int64_t> expectedSize,
                         std::size_t chunkSize) {
    // 1. Check the key, then open and measure the source, before anything is created.
    if (!isAcceptedKeyLength(key.size()))
        throw BackupCryptoError::invalidKeyLength(static_cast<std::int64_t>(key.size()));
    const auto [input, length] = openCiphertext(source);
    // 2. A new destination: whatever is at its path (a planted link too) is removed, never followed.
    const std::string name = fileName(destination);
    // A missing destination is the normal case, so ENOENT is no failure.
    if (::unlink(destination.c_str()) != 0 && errno != ENOENT)
        throw BackupCryptoError::io("cannot create " + name);
    // O_EXCL makes the open fail if something has appeared at the path since the unlink, instead
    // of writing into it.
    const platform::FileDescriptor output(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.get() < 0) throw BackupCryptoError::io("cannot create " + name);
    return decryptOpened(input, output.get(), name, key, expectedSize, chunkSize);
}

std::int64_t decryptFile(const std::filesystem::path& source, int output, const std::string& name,
                         std::span<const std::uint8_t> key, std::optional<std::int64_t> expectedSize,
                         std::size_t chunkSize) {
    if (!isAcceptedKeyLength(key.size()))
        throw BackupCryptoError::invalidKeyLength(static_cast<std::int64_t>(key.size()));
    const auto [input, length] = openCiphertext(source);
    return decryptOpened(input, output, name, key, expectedSize, chunkSize);
}

namespace {
std::int64_t decryptOpened(const platform::RegularFile& input, int output, const std::string& name,
                           std::span<const std::uint8_t> key, std::optional<std::int64_t> expectedSize,
                           std::size_t chunkSize) {
    // Rounded down to whole blocks, with a floor of 4096: a chunkSize of 5000 gives 4992, while 0
    // or 100 gives 4096.
    const std::size_t readSize = std::max<std::size_t>(chunkSize - chunkSize % 16, 4096);
    // 2. The cipher: CBC, zero IV, no padding.
    const CipherContext context(EVP_CIPHER_CTX_new());
    static const std::array<std::uint8_t, 16> zeroIV{};
    if (!context ||
        EVP_DecryptInit_ex(
            context.get(), aesCipher(key.size(), /*chained=*/true), nullptr, key.data(), zeroIV.data()) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        throw BackupCryptoError::commonCrypto(statusCipherCreateFailed);
    }

    // 3. Stream: fill one buffer with whole blocks, decrypt them in place (CBC decryption may
    // overwrite its input) and write them out, remembering the last plaintext block.
    SecretBuffer buffer(readSize);
    SecretBuffer lastBlock(16);
    std::size_t lastBlockSize = 0;
    std::int64_t total = 0;
    ::posix_fadvise(input.descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);  // only a hint
    for (bool more = true; more;) {
        const std::size_t filled = SafeFile::readFully(input.descriptor(), buffer.bytes());
        // A buffer that was not filled marks the end. When the length is an exact multiple of the
        // buffer, one more pass reads 0 bytes and leaves the loop: 8192 bytes with a 4096-byte
        // buffer take three reads.
        more = filled == buffer.size();
        if (filled == 0) break;
        // A source that changed length since it was measured ends in a partial block, which the
        // cipher would keep back and the final step refuse; in place it must not get that far.
        if (filled % 16 != 0) throw BackupCryptoError::commonCrypto(statusCipherFinalFailed);
        int produced = 0;
        // The context carries the CBC chaining from one call to the next, so chunk borders do not
        // affect the result. With padding off, whole blocks in must give the same number of bytes
        // out.
        if (EVP_DecryptUpdate(context.get(),
                              buffer.bytes().data(),
                              &produced,
                              buffer.bytes().data(),
                              static_cast<int>(filled)) != 1 ||
            produced != static_cast<int>(filled)) {
            throw BackupCryptoError::commonCrypto(statusCipherUpdateFailed);
        }
        const auto bytes = buffer.bytes().first(filled);
        SafeFile::writeAll(output, bytes, name);
        total += produced;
        // Filled is at least 16 here, being a non-zero multiple of 16. The copy is needed because
        // the next read overwrites the buffer, and the padding can be judged only after the last
        // chunk.
        std::copy(bytes.end() - 16, bytes.end(), lastBlock.bytes().begin());
        lastBlockSize = 16;
    }
    int finished = 0;
    if (EVP_DecryptFinal_ex(context.get(), buffer.bytes().data(), &finished) != 1 || finished != 0) {
        throw BackupCryptoError::commonCrypto(statusCipherFinalFailed);
    }

    // 4. The final length. A recorded size equal to the whole plaintext keeps it whole: a file
    // stored without padding whose last bytes merely look like PKCS#7 must not be cut.
    std::int64_t final = total;
    // After an empty source lastBlockSize is 0, so the span is empty and no padding is found.
    const auto padding = pkcs7PaddingLength(lastBlock.bytes().first(lastBlockSize));
    if (expectedSize && *expectedSize == total) {
        final = total;
    } else if (padding) {
        // Padding outranks a recorded size that differs from the total: 48 bytes ending in five 05
        // bytes give 43 even if 40 was recorded. Without such a tail, 40 would be used, and a
        // recorded 60 would leave 48.
        final = total - static_cast<std::int64_t>(*padding);
    } else if (expectedSize && *expectedSize >= 0 && *expectedSize <= total) {
        final = *expectedSize;
    }
    // No branch yields more than total, so this can shorten the file but not extend it.
    if (final != total && ::ftruncate(output, final) != 0) throwFileError("cannot truncate " + name);
    return final;
}
}  // namespace
}  // namespace pelliton::BackupCrypto
