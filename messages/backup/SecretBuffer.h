#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pelliton {
/// Bytes of a secret (a password, a derived key, a class or file key): one fixed allocation,
/// never copied or reallocated, overwritten with zeros when destroyed or moved from.
class SecretBuffer {
public:
    /// `size` zero bytes.
    explicit SecretBuffer(std::size_t size);
    [[nodiscard]] static SecretBuffer copyOf(std::span<const std::uint8_t> bytes);
    ~SecretBuffer();
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    SecretBuffer(SecretBuffer&& other) noexcept;
    SecretBuffer& operator=(SecretBuffer&& other) noexcept;

    [[nodiscard]] std::size_t size() const noexcept { return m_size; }
    [[nodiscard]] std::span<std::uint8_t> bytes() noexcept { return {m_bytes.get(), m_size}; }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return {m_bytes.get(), m_size}; }
    /// Overwrites every byte with zeros; the size stays.
    void wipe() noexcept;

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_size = 0;
};
}  // namespace pelliton
