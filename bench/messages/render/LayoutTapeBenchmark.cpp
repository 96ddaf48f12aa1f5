// Typesetting the texts of generated messages with the tape recording, then replaying them:
// replay must cost a small part of recording (target at most 0.2), and the work must grow
// linearly with the number of messages.

#include "messages/render/LayoutTape.h"

#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace pelliton {
namespace {
std::vector<std::shared_ptr<const AttributedText>> generatedMessages(int count) {
    static const char* const words[] = {"meeting",
                                        "tomorrow",
                                        "שלום",
                                        "invoice",
                                        "okay",
                                        "the",
                                        "contract",
                                        "😀",
                                        "please",
                                        "call",
                                        "me",
                                        "back",
                                        "مرحبا",
                                        "tonight",
                                        "signed"};
    std::vector<std::shared_ptr<const AttributedText>> messages;
    std::uint32_t seed = 12345;
    for (int index = 0; index < count; ++index) {
        std::string text;
        seed = seed * 1103515245 + 12345;
        const int wordCount = 3 + static_cast<int>(seed >> 16) % 40;
        for (int word = 0; word < wordCount; ++word) {
            seed = seed * 1103515245 + 12345;
            if (word) text += ' ';
            text += words[(seed >> 16) % std::size(words)];
        }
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
