/*
 * Passes each libFuzzer input to the attributed-body decoders.
 */
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/DecoderEntryPoints.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::attributedBody({data, size});
    return 0;
}
