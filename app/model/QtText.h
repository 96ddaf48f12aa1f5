#pragma once

#include <string_view>

#include <QString>

namespace mirovan {
/// UTF-8 text, such as an `AppTexts` entry or a string of the engine, as Qt text.
[[nodiscard]] inline QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
}  // namespace mirovan
