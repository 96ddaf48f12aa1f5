#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace platform {
/// `pattern` with each "{}" replaced, in order, by the next of `pieces`, so that a statement or a
/// sentence can be written whole. A count that does not match is a programming error.
[[nodiscard]] std::string filled(std::string_view pattern, std::initializer_list<std::string_view> pieces);
}  // namespace platform
