// Reads one chat of generated messages through MessagesDBSource::readChatContents and through a
// bare sqlite3_step loop over the same messages statement, in the same run. A third of the
// messages have archived bodies only, 5 % are reactions, 1 % have an attachment and 1 % are
// edited with summary info (bench/support/ChatDatabase.h). Run with 100,000 and 200,000 messages: the ratio
// should stay at most about 3 and the time about double. The peak memory of one read is reported too.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include "bench/support/ChatDatabase.h"
#include "bench/support/Comparison.h"
#include "bench/support/Memory.h"
#include "messages/database/MessagesDBSource.h"

namespace {
namespace fs = std::filesystem;

void readChat(benchmark::State& state) {
    const fs::path file = bench::chatDatabase(state.range(0));
    pelliton::MessagesDBSource source = bench::plainSource(file);
    const std::string statement = pelliton::MessagesDatabase::openInPlace(file)->messagesStatement();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
    std::size_t messages = 0;
    const auto ours = [&] {
        messages = source.readChatContents("CHAT", std::nullopt, std::nullopt).messages.size();
    };
    const auto bare = [&] { bench::stepEveryColumn(db, statement); };
    bench::compareInterleaved(state, "readChatContents", ours, "sqlite3_step", bare);
    sqlite3_close(db);
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["peak_KiB"] = static_cast<double>(bench::peakResidentKiB(ours));
}
BENCHMARK(readChat)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(4);
}  // namespace
