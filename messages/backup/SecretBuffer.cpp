/*
 * Holds secret bytes in one owned allocation that is zeroed before it is released. Moving hands
 * over the allocation itself, so no second copy stays behind.
 */
#include "messages/backup/SecretBuffer.h"

#include <algorithm>
#include <utility>

#include "messages/backup/BackupCrypto.h"

namespace pelliton {
SecretBuffer::SecretBuffer(std::size_t size)
    : m_bytes(std::make_unique<std::uint8_t[]>(size)), m_size(size) {}

SecretBuffer SecretBuffer::copyOf(std::span<const std::uint8_t> bytes) {
    SecretBuffer buffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.m_bytes.get());
    return buffer;
}

SecretBuffer::~SecretBuffer() { wipe(); }

SecretBuffer::SecretBuffer(SecretBuffer&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_size(std::exchange(other.m_size, 0)) {}

SecretBuffer& SecretBuffer::operator=(SecretBuffer&& other) noexcept {
    if (this != &other) {
        // The old secret has to be zeroed before the assignment below frees its allocation; the
        // self test keeps a buffer from erasing itself.
        wipe();
        m_bytes = std::move(other.m_bytes);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SecretBuffer::wipe() noexcept {
    // A moved-from buffer has no allocation left to wipe.
    if (m_bytes) BackupCrypto::wipe(bytes());
}
}  // namespace pelliton
