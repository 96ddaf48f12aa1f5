#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {
std::optional<SharedLibrary> SharedLibrary::open(const char* fileName) {
    // Local: its symbols resolve nothing else, so another copy of a name elsewhere stays apart.
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    return SharedLibrary(handle);
}

void* SharedLibrary::address(const char* name) const { return ::dlsym(m_handle, name); }
}  // namespace platform
