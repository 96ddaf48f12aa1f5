/*
 * Keeps one owner per descriptor: giving it up leaves -1 behind, and negative values are not
 * closed.
 */
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace platform {
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (m_descriptor >= 0) ::close(m_descriptor);
        m_descriptor = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

int FileDescriptor::release() noexcept { return std::exchange(m_descriptor, -1); }

int FileDescriptor::close() noexcept {
    if (m_descriptor < 0) return 0;
    // Cleared before the call, so the destructor cannot close the number again even when this
    // close fails.
    return ::close(std::exchange(m_descriptor, -1)) == 0 ? 0 : errno;
}
}  // namespace platform
