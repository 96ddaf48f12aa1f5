// Typesetting the texts of generated messages with the tape recording, then replaying them:
// replay must cost a small part of recording (target at most 0.2), and the work must grow
// linearly with the number of messages.

#include "messages/render/LayoutTape.h"

#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/MessageTexts.h"

namespace pelliton {
namespace {
std::vector<std::shared_ptr<const AttributedText>> generatedMessages(int count) {
    std::vector<std::shared_ptr<const AttributedText>> messages;
    for (const std::string& text : bench::generatedMessageTexts(count)) {
        messages.push_back(
            std::make_shared<AttributedText>(attributedText(text, Fonts::standard().body, Ink::black)));
    }
    return messages;
}

void BM_RecordThenReplay(benchmark::State& state) {
    const auto messages = generatedMessages(static_cast<int>(state.range(0)));
    double recording = 0;
    double replaying = 0;
    for (auto _ : state) {
        LayoutTape tape(LayoutTape::Mode::record);
        const auto start = std::chrono::steady_clock::now();
        for (const auto& message : messages)
            benchmark::DoNotOptimize(tape.lines(message, BreakMode::word, 220));
        const auto recorded = std::chrono::steady_clock::now();
        tape.mode = LayoutTape::Mode::replay;
        for (const auto& message : messages)
            benchmark::DoNotOptimize(tape.lines(message, BreakMode::word, 220));
        const auto replayed = std::chrono::steady_clock::now();
        recording += std::chrono::duration<double>(recorded - start).count();
        replaying += std::chrono::duration<double>(replayed - recorded).count();
    }
    state.counters["replayOverRecord"] = replaying / recording;
    state.counters["recordSecondsPerRun"] = recording / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecordThenReplay)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace pelliton
