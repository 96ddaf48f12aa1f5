// Canonical forms and same-person tests over handles written the usual ways; merging and the
// handle index call these for every message and member.
#include "messages/sources/HandleIdentity.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {
// Each of the five ways of writing gets 200 handles. The digits run from 100 to 999 and then start
// again, so the last hundred handles repeat the first hundred.
std::vector<std::string> handles() {
    std::vector<std::string> list;
    for (int index = 0; index < 1000; ++index) {
        const std::string digits = std::to_string(100 + index % 900);
        switch (index % 5) {
            case 0: list.push_back("+1 (202) 555-0" + digits); break;
            // Only indices ending in 1 or 6 come here, so this form yields just two different
            // numbers.
            case 1: list.push_back("tel:+4477009000" + std::to_string(index % 10)); break;
            case 2: list.push_back("07700 900" + digits); break;
            case 3: list.push_back("mailto:Person" + digits + "@Example.ORG"); break;
            // The handle starts with an invisible left-to-right mark, which canonical has to cope
            // with.
            case 4: list.push_back("\u200E+44 20 7946 0" + digits); break;
        }
    }
    return list;
}

void BM_Canonical(benchmark::State& state) {
    const auto list = handles();
    for (auto _ : state) {
        for (const std::string& handle : list)
            benchmark::DoNotOptimize(pelliton::HandleIdentity::canonical(handle));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}

void BM_SameHandle(benchmark::State& state) {
    const auto list = handles();
    const std::optional<std::string> code = "44";
    for (auto _ : state) {
        // Compares each handle with the one before it. Neighbours are written in different ways,
        // and 1,000 handles give 999 pairs, hence the size - 1 in the item count.
        for (std::size_t index = 1; index < list.size(); ++index) {
            benchmark::DoNotOptimize(
                pelliton::HandleIdentity::sameHandle(list[index - 1], list[index], code));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size() - 1));
}

BENCHMARK(BM_Canonical);
BENCHMARK(BM_SameHandle);
}  // namespace
