#pragma once

namespace pelliton {
/// A point in time: seconds since 2001-01-01 00:00 UTC, compared exactly.
using Date = double;
}  // namespace pelliton
