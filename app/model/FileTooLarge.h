#pragma once

#include <stdexcept>
#include <string>

namespace mirovan {
/// A file over the size limit; `message()` is the whole sentence that becomes the file's failure text.
class FileTooLarge : public std::runtime_error {
public:
    explicit FileTooLarge(const std::string& message) : std::runtime_error(message) {}
    [[nodiscard]] std::string message() const { return what(); }
};
}  // namespace mirovan
