/*
 * Measures how fast a large encrypted file is decrypted to disk, next to a hand-written OpenSSL
 * loop, and how much memory the decryption needs at its peak. One encrypted source file is written
 * first, and both sides then decrypt it again and again into outputs of their own. The temporary
 * folder holding all three files goes at the end, after the memory run, which still reads the
 * source.
 */
#include "messages/backup/BackupCrypto.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "bench/support/Comparison.h"
#include "bench/support/Memory.h"
#include "platform/Files.h"

namespace {
// A whole number of chunks, and so of 16-byte cipher blocks. The padding therefore adds a full
// block, and the encrypted file has 268,435,472 bytes.
constexpr std::size_t fileSize = 256 * 1024 * 1024;
// Must stay a multiple of 8 for the random fill below, which writes eight bytes at a time.
constexpr std::size_t chunk = 1024 * 1024;

/// A file of `fileSize` random bytes encrypted with AES-256-CBC (zero IV, PKCS#7).
void writeEncryptedFile(const std::filesystem::path& path, const std::array<std::uint8_t, 32>& key) {
    // The fixed seed gives the same content on every run.
    std::mt19937_64 random(33);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const std::array<std::uint8_t, 16> iv{};
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // OpenSSL may put out up to a block more than it was given, hence the 16 spare bytes.
    std::vector<std::uint8_t> plain(chunk), cipher(chunk + 16);
    for (std::size_t written = 0; written < fileSize; written += chunk) {
        for (std::size_t index = 0; index < chunk; index += 8) {
            const std::uint64_t value = random();
            std::memcpy(plain.data() + index, &value, 8);
        }
        int produced = 0;
        EVP_EncryptUpdate(context, cipher.data(), &produced, plain.data(), static_cast<int>(chunk));
        if (::write(file, cipher.data(), static_cast<std::size_t>(produced)) != produced) std::abort();
    }
    int produced = 0;
    // Writes the last block, which here is nothing but padding.
    EVP_EncryptFinal_ex(context, cipher.data(), &produced);
    if (::write(file, cipher.data(), static_cast<std::size_t>(produced)) != produced) std::abort();
    ::close(file);
    EVP_CIPHER_CTX_free(context);
}

/// Bare OpenSSL over the same bytes: read, decrypt in the same chunks, write.
void bareDecrypt(const std::filesystem::path& source, const std::filesystem::path& destination,
                 const std::array<std::uint8_t, 32>& key) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const std::array<std::uint8_t, 16> iv{};
    EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int output = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::uint8_t> cipher(chunk), plain(chunk + 16);
    ssize_t count = 0;
    // The first full read yields 16 bytes less than it took in, because OpenSSL holds back the
    // newest block in case it is the padding. Later reads release the held block, so they yield a
    // full chunk.
    while ((count = ::read(input, cipher.data(), chunk)) > 0) {
        int produced = 0;
        EVP_DecryptUpdate(context, plain.data(), &produced, cipher.data(), static_cast<int>(count));
        if (::write(output, plain.data(), static_cast<std::size_t>(produced)) != produced) std::abort();
    }
    int produced = 0;
    // Checks the padding and strips it. With this source nothing is left to write, as the last
    // block was all padding.
    EVP_DecryptFinal_ex(context, plain.data(), &produced);
    ::write(output, plain.data(), static_cast<std::size_t>(produced));
    ::close(input);
    ::close(output);
    EVP_CIPHER_CTX_free(context);
}

/// decryptFile of a 256 MiB file against bare OpenSSL AES-256-CBC doing the same reads and
/// writes; the peak memory of a run in a child process should stay flat (one 1 MiB buffer).
void decryptFile(benchmark::State& state) {
    const auto folder = platform::createPrivateTemporaryFolder("pelliton-bench");
    const auto source = folder / "source";
    std::array<std::uint8_t, 32> key{};
    for (std::size_t index = 0; index < key.size(); ++index)
        key[index] = static_cast<std::uint8_t>(index * 7);
    writeEncryptedFile(source, key);
    const auto ours = [&] {
        // Given the same chunk size as the bare loop, so that both sides move data in equal steps.
        benchmark::DoNotOptimize(
            pelliton::BackupCrypto::decryptFile(source, folder / "ours", key, {}, chunk));
    };
    bench::compareInterleaved(
        state, "decryptFile", ours, "openssl", [&] { bareDecrypt(source, folder / "bare", key); });
    state.counters["peak_KiB"] = static_cast<double>(bench::peakResidentKiB(ours));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
    std::filesystem::remove_all(folder);
}
BENCHMARK(decryptFile)->Iterations(12)->Unit(benchmark::kMillisecond);
}  // namespace
