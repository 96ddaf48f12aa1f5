#pragma once

#include "platform/ThreadPool.h"

namespace pelliton {
/// The workers that measure messages and prepare pages for every render of the process. One
/// pool for both: each worker keeps the fonts and shaping caches its thread loaded, so neither
/// pass warms a second set. Its own pool, so a caller running on the shared pool never waits
/// on it.
[[nodiscard]] platform::ThreadPool& renderPool();
}  // namespace pelliton
