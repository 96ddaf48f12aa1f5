#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>
#include <benchmark/benchmark.h>

#include "app/model/AppModel.h"
#include "app/model/ConversionEngine.h"
#include "app/ui/SidebarView.h"
#include "bench/support/IdleAppModel.h"

namespace mirovan {
namespace {
using benchmarks::benchmarkCollaborators;
using benchmarks::IdleEngine;

// A sidebar of `range(0)` rows, two of them running, takes 1,000 progress reports: the time per
// report must not grow with the list.
void progressReportsIntoASidebar(benchmark::State& state) {
    AppModel model(benchmarkCollaborators(std::make_shared<IdleEngine>()));
    FileCollector::Result collected;
    for (std::int64_t index = 0; index < state.range(0); ++index)
        collected.items.push_back(FileCollector::Item{.url = "/statements/" + std::to_string(index) + ".pdf",
                                                      .root = "/statements"});
    model.addCollected(std::move(collected), {});
    SidebarView sidebar(model);
    sidebar.resize(280, 700);
    sidebar.show();
    QApplication::processEvents();
    const std::vector<QUuid> running = model.tasks();
    if (running.size() != 2) state.SkipWithError("expected two running conversions");
    std::int64_t page = 0;
    for (auto _ : state) {
        for (int report = 0; report < 1000; ++report) {
            ++page;
            model.updateProgress(ConversionProgress{.phase = ConversionProgress::Phase::reading,
                                                    .page = page % 100 + 1,
                                                    .pageCount = 100,
                                                    .fraction = static_cast<double>(page % 100) / 100},
                                 running[static_cast<std::size_t>(report % 2)]);
        }
        QApplication::processEvents();  // the repaint the reports asked for
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(progressReportsIntoASidebar)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
FileCollector::Result statements(std::int64_t from, std::int64_t count) {
    FileCollector::Result collected;
    for (std::int64_t index = from; index < from + count; ++index)
        collected.items.push_back(FileCollector::Item{.url = "/statements/" + std::to_string(index) + ".pdf",
                                                      .root = "/statements"});
    return collected;
}

// A sidebar of `range(0)` rows takes one more batch of 500 files (what one add of a folder brings)
// and gives them back one by one: the time per change must stay with the rows that change, not
// grow with the list.
void batchIntoALongSidebar(benchmark::State& state) {
    constexpr std::int64_t batch = 500;
    AppModel model(benchmarkCollaborators(std::make_shared<IdleEngine>()));
    model.addCollected(statements(0, state.range(0) - batch), {});
    SidebarView sidebar(model);
    sidebar.resize(280, 700);
    sidebar.show();
    QApplication::processEvents();
    std::int64_t next = state.range(0);
    for (auto _ : state) {
        model.addCollected(statements(next, batch), {});
        next += batch;
        QApplication::processEvents();
        const std::vector<StatementFile>& files = model.files();
        std::vector<QUuid> added;
        for (auto file = files.end() - batch; file != files.end(); ++file) added.push_back(file->id);
        for (const QUuid& id : added) model.remove(id);
        QApplication::processEvents();
    }
    if (sidebar.list()->count() != state.range(0) - batch)
        state.SkipWithError("the rows do not follow the files");
    state.SetItemsProcessed(state.iterations() * batch * 2);
}
BENCHMARK(batchIntoALongSidebar)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace mirovan

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
