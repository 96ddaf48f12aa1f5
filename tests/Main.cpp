#include <gmock/gmock.h>

#include "platform/OpenMP.h"

// GoogleTest's main, after the OpenMP thread limit that Tesseract needs: without it a test
// binary run by hand spends many times as long on each recognition test.
int main(int argc, char** argv) {
    platform::limitOpenMPThreads(argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
