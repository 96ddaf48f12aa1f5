#include <benchmark/benchmark.h>

#include "platform/OpenMP.h"

// Google Benchmark's own main, after the OpenMP thread limit that Tesseract needs.
int main(int argc, char** argv) {
    platform::limitOpenMPThreads(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
