#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "platform/Unicode.h"

// Small text helpers the export writers share; not part of the engine's interface.
namespace mirovan::ExportText {
/// Calls `visit(scalar)` for each Unicode scalar of UTF-8 text; malformed bytes read as U+FFFD.
template <class Visit>
void forEachScalar(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        UChar32 c;
        U8_NEXT(bytes, index, length, c);
        visit(c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c));
    }
}

/// Appends one scalar as UTF-8.
inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {
        out += platform::Unicode::encode(c);
    }
}
}  // namespace mirovan::ExportText
