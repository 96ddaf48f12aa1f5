#pragma once

#include <optional>

namespace platform {
/// A shared library loaded while the program runs and never unloaded: for a library that only
/// some runs need, whose loading (with the libraries it needs in turn) would otherwise lengthen
/// every start.
class SharedLibrary {
public:
    /// The library by its file name (its soname, found as the dynamic linker finds libraries);
    /// no value when it cannot be loaded.
    [[nodiscard]] static std::optional<SharedLibrary> open(const char* fileName);

    /// Sets `function` to the library's function `name`; false when it has none.
    template <class Function>
    bool find(Function& function, const char* name) const {
        function = reinterpret_cast<Function>(address(name));
        return function != nullptr;
    }

private:
    explicit SharedLibrary(void* handle) : m_handle(handle) {}
    [[nodiscard]] void* address(const char* name) const;

    void* m_handle;
};
}  // namespace platform
