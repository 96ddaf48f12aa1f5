// The main of the benchmarks that convert: the process is set up as the programs that convert
// set up theirs, so the figures are the programs' own.
#include <benchmark/benchmark.h>

#include "platform/HeapTop.h"

int main(int argc, char** argv) {
    platform::keepHeapTop();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
