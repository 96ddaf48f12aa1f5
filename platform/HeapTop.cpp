#include "platform/HeapTop.h"

#include <malloc.h>

namespace platform {
void keepHeapTop() {
    // At most this much stays mapped above each arena's top while the program is idle.
    constexpr int pad = 4 << 20;
    mallopt(M_TOP_PAD, pad);
}

void mapBlocksFrom(int bytes) { mallopt(M_MMAP_THRESHOLD, bytes); }

void keepFreedTopUpTo(int bytes) { mallopt(M_TRIM_THRESHOLD, bytes); }

void returnFreedMemory() { malloc_trim(0); }
}  // namespace platform
