#pragma once

#include <ostream>

#include "messages/bundle/TextSpan.h"

// GoogleTest finds this by argument-dependent lookup, so failures show spans as (location, length).
namespace pelliton {
inline void PrintTo(const TextSpan& span, std::ostream* os) {
    *os << "(" << span.location << ", " << span.length << ")";
}
}  // namespace pelliton
