/*
 * Computes SHA-256 digests with OpenSSL's EVP interface, for bytes in memory, for files and for
 * data that arrives in pieces. All three take the same path: a context is created ready for input,
 * fed any number of times and finished into a fixed-size digest. An OpenSSL failure goes to
 * `fatal`, so no partial digest is returned.
 */
#include "platform/SHA256.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "platform/Fatal.h"
#include "platform/RegularFile.h"

namespace platform::SHA256 {
namespace {
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

// The context comes back already initialised, so callers can update it at once, or finish it
// directly for the digest of empty input.
Context newContext() {
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        fatal("sha256: no digest context");
    return context;
}

void update(EVP_MD_CTX* context, std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1) fatal("sha256: update failed");
}

Digest finish(EVP_MD_CTX* context) {
    Digest digest{};
    unsigned int length = 0;
    // The length OpenSSL wrote must fill the digest exactly, or trailing bytes would stay zero.
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size()) {
        fatal("sha256: final failed");
    }
    return digest;
}
}  // namespace

Digest hash(std::span<const std::uint8_t> bytes) {
    const Context context = newContext();
    update(context.get(), bytes);
    return finish(context.get());
}

Digest hash(std::string_view bytes) {
    return hash(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Digest hashFile(const std::filesystem::path& path, std::size_t chunkSize) {
    RegularFile file(path);
    const Context context = newContext();
    // A chunk size of 0 becomes 1, because a read into an empty buffer returns 0 and would look
    // like the end of the file.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(chunkSize, 1));
    for (std::size_t count; (count = file.read(buffer)) != 0;) {
        // A read may fill only part of the buffer; the rest holds old bytes and must stay out of
        // the digest.
        update(context.get(), std::span(buffer).first(count));
    }
    return finish(context.get());
}

struct Hasher::Context {
    // Qualified because plain `Context` names this struct here.
    SHA256::Context context = newContext();
};

Hasher::Hasher() : m_context(std::make_unique<Context>()) {}
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::span<const std::uint8_t> bytes) { SHA256::update(m_context->context.get(), bytes); }

void Hasher::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Digest Hasher::finish() {
    const Digest digest = SHA256::finish(m_context->context.get());
    // A finished context takes no more input, so it is started afresh and the same Hasher can
    // digest another message.
    if (EVP_DigestInit_ex(m_context->context.get(), EVP_sha256(), nullptr) != 1)
        fatal("sha256: no digest context");
    return digest;
}

std::string hex(const Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High half first, so 0xA7 becomes "a7" and 0x05 keeps its leading zero.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}
}  // namespace platform::SHA256
