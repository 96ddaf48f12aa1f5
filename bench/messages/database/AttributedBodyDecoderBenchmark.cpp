/*
 * Times AttributedBodyDecoder::decode over archives built before the clock starts. A small pool of
 * short and long archives is made first, then a list of spans into that pool stands for the full
 * number of bodies, so memory stays small while the decoder still runs once for each entry.
 */
#include "messages/database/AttributedBodyDecoder.h"

#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/support/TypedStreamArchive.h"

namespace {
/// Decodes `count` bodies: most short texts, one in 100 of 70,000 characters, as message
/// histories hold them. Reports the archive bytes per second; the time should grow linearly.
void decodeBodies(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::vector<std::uint8_t>> shortBodies;
    std::vector<std::vector<std::uint8_t>> longBodies;
    for (int index = 0; index < 100; ++index) {
        shortBodies.push_back(tests::attributedStringArchive(
            "message " + std::to_string(index) + " \uFFFC see you soon", {.attributes = index % 2 == 0}));
    }
    for (int index = 0; index < 4; ++index) {
        longBodies.push_back(
            tests::attributedStringArchive(std::string(70000, static_cast<char>('a' + index))));
    }
    std::vector<std::span<const std::uint8_t>> bodies;
    std::size_t bytes = 0;
    for (std::size_t index = 0; index < count; ++index) {
        // Indexes 99, 199 and so on take a long body: 1,000 of 100,000, or 70 million characters
        // in each pass.
        const auto& body = index % 100 == 99 ? longBodies[index % longBodies.size()]
                                             : shortBodies[index % shortBodies.size()];
        // Only a view is stored, so both pools must stay alive and unchanged until the timed loop
        // ends.
        bodies.emplace_back(body);
        bytes += body.size();
    }
    for (auto _ : state) {
        for (const auto body : bodies)
            benchmark::DoNotOptimize(pelliton::AttributedBodyDecoder::decode(body));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["bodies"] = static_cast<double>(count);
}
BENCHMARK(decodeBodies)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
}  // namespace
