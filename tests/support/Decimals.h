#pragma once

#include <string_view>

#include "platform/Decimal.h"

/// The decimal written in `text` ("-1234.56"); a text that does not read fails the current test.
[[nodiscard]] platform::Decimal dec(std::string_view text);
