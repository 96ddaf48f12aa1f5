#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages/records/ExhibitOptions.h"

namespace pelliton {
/// The prefix and the number in decimal, zero-padded to six characters with any minus sign
/// first, exact over the whole 128-bit range: "ABC000001", "ABC1000000", "ABC-00001".
[[nodiscard]] std::string formatBatesNumber(std::string_view prefix, __int128 number);
/// The page stamp of the page at `pageIndex` (from 0): none without a prefix that is blank
/// after trimming; the first page carries `batesStart` itself, and the sum never wraps.
[[nodiscard]] std::optional<std::string> batesLabel(std::int64_t pageIndex,
                                                    const std::optional<std::string>& prefix,
                                                    const ExhibitOptions& options);
}  // namespace pelliton
