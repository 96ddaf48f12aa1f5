// Merges three message lists of 100,000 and of 200,000 messages each: half of the messages are
// copies shared by GUID, a quarter copies without GUID shared by sender, text and a date within
// a second, the rest each list's own. The time should about double and messages per second stay
// level. The baseline does the raw work every merge needs: one stable sort of all copies by date
// and one hash-map insert per GUID.
#include "messages/merge/LibraryMerge.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "messages/merge/MessageMerger.h"

namespace {
using pelliton::Message;

std::vector<std::vector<Message>> makeLists(std::int64_t perList) {
    std::vector<std::vector<Message>> lists(3);
    for (std::size_t list = 0; list < lists.size(); ++list) {
        const std::string entry = "source" + std::to_string(list) + ":";
        lists[list].reserve(static_cast<std::size_t>(perList));
        for (std::int64_t row = 0; row < perList; ++row) {
            Message message;
            message.id = entry + std::to_string(row);
            message.mergedIDs = {message.id};
            message.sender.handle = "+1202555" + std::to_string(1000 + row % 50);
            message.date = static_cast<double>(row) * 7.0 + 0.3 * static_cast<double>(list);
            switch (row % 4) {
                case 0:
                case 2:
                    message.guid = "G-" + std::to_string(row);
                    message.text = "shared by guid " + std::to_string(row);
                    break;
                case 1: message.text = "shared by content " + std::to_string(row); break;
                default:
                    message.guid = "own-" + std::to_string(list) + "-" + std::to_string(row);
                    message.text = "own " + std::to_string(row);
            }
            lists[list].push_back(std::move(message));
        }
    }
    return lists;
}

const std::vector<std::vector<Message>>& lists(std::int64_t perList) {
    static std::unordered_map<std::int64_t, std::vector<std::vector<Message>>> made;
    auto found = made.find(perList);
    if (found == made.end()) found = made.emplace(perList, makeLists(perList)).first;
    return found->second;
}

void report(benchmark::State& state, std::int64_t perList) {
    state.counters["messages/s"] =
        benchmark::Counter(static_cast<double>(3 * perList), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LibraryMerge(benchmark::State& state) {
    const auto& input = lists(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(pelliton::LibraryMerge::merge(input));
    report(state, state.range(0));
}

void BM_MessageMergerOlder(benchmark::State& state) {
    const auto& input = lists(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(pelliton::MessageMerger::merge(input));
    report(state, state.range(0));
}

void BM_SortAndHashBaseline(benchmark::State& state) {
    const auto& input = lists(state.range(0));
    for (auto _ : state) {
        std::vector<const Message*> all;
        for (const auto& list : input) {
            for (const auto& message : list) all.push_back(&message);
        }
        std::stable_sort(
            all.begin(), all.end(), [](const Message* a, const Message* b) { return a->date < b->date; });
        std::unordered_map<std::string, std::size_t> guids;
        for (std::size_t index = 0; index < all.size(); ++index) {
            if (all[index]->guid) guids.emplace(*all[index]->guid, index);
        }
        benchmark::DoNotOptimize(guids.size());
    }
    report(state, state.range(0));
}

BENCHMARK(BM_LibraryMerge)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageMergerOlder)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortAndHashBaseline)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
}  // namespace
