#pragma once

namespace platform {
/// An open file descriptor, closed when this goes (a failure to close is then ignored).
class FileDescriptor {
public:
    FileDescriptor() = default;
    /// Takes `descriptor`, which may be negative for none.
    explicit FileDescriptor(int descriptor) noexcept : m_descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    /// The descriptor, negative for none.
    [[nodiscard]] int get() const noexcept { return m_descriptor; }
    /// Gives up the descriptor without closing it.
    [[nodiscard]] int release() noexcept;
    /// Closes now and reports how that went, for a close can report a failed write: 0, else errno.
    [[nodiscard]] int close() noexcept;

private:
    int m_descriptor = -1;
};
}  // namespace platform
