#include "app/model/AppModel.h"

#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/model/ConversionEngine.h"
#include "bench/support/IdleAppModel.h"

namespace mirovan {
namespace {
using benchmarks::benchmarkCollaborators;
using benchmarks::IdleEngine;

FileCollector::Result collected(std::int64_t first, std::int64_t count) {
    FileCollector::Result result;
    for (std::int64_t index = first; index < first + count; ++index) {
        const std::string url = "/statements/2024/" + std::to_string(index) + ".pdf";
        result.items.push_back(FileCollector::Item{.url = url, .root = "/statements"});
    }
    return result;
}

// Taking 500 dropped files into a list of `range(0)`: the time should not grow with the list.
void addCollectedIntoAList(benchmark::State& state) {
    const std::int64_t listed = state.range(0);
    std::unique_ptr<AppModel> model;
    for (auto _ : state) {
        state.PauseTiming();
        model.reset();  // the last round's model goes outside the timing
        model = std::make_unique<AppModel>(benchmarkCollaborators(std::make_shared<IdleEngine>()));
        model->addCollected(collected(0, listed), {});
        auto drop = collected(listed, 500);
        state.ResumeTiming();
        model->addCollected(std::move(drop), {});
        benchmark::DoNotOptimize(model->files().size());
    }
}
BENCHMARK(addCollectedIntoAList)->Arg(5'000)->Arg(10'000)->Unit(benchmark::kMicrosecond);
}  // namespace
}  // namespace mirovan
