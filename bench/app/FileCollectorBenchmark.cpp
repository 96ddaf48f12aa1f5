/*
 * Times the collection of a folder, with a limit of 500 items, against a bare walk of the same
 * files, both run through one interleaved comparison. The tree is made on disk before the timing
 * and deleted when the benchmark function returns. Peak memory of one more collection is then
 * reported beside that of an empty call, so a reader can subtract what the process holds anyway.
 */
#include "app/model/FileCollector.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/support/Comparison.h"
#include "bench/support/Memory.h"
#include "platform/Files.h"

namespace {
namespace fs = std::filesystem;

/// A folder of `count` empty statements, spread over ten subfolders as a downloads folder would be.
class StatementFolder {
public:
    explicit StatementFolder(std::int64_t count)
        : m_root(platform::createPrivateTemporaryFolder("mirovan-bench")) {
        for (int sub = 0; sub < 10; ++sub)
            fs::create_directory(m_root / ("Year " + std::to_string(2015 + sub)));
        for (std::int64_t index = 0; index < count; ++index) {
            // The subfolders above must exist first, since O_CREAT makes no folders. Index 27
            // becomes "Year 2022/Statement 27.pdf", and the index keeps the names distinct.
            const fs::path file = m_root / ("Year " + std::to_string(2015 + index % 10)) /
                                  ("Statement " + std::to_string(index) + ".pdf");
            const int descriptor = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            if (descriptor < 0) std::abort();
            ::close(descriptor);
        }
    }
    ~StatementFolder() {
        // With the error_code overload a failed removal is reported here instead of being thrown
        // out of the destructor, which would end the program.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    // A copy would delete the same tree a second time, possibly while the other object is still in
    // use.
    StatementFolder(const StatementFolder&) = delete;
    StatementFolder& operator=(const StatementFolder&) = delete;

    [[nodiscard]] const fs::path& root() const { return m_root; }

private:
    fs::path m_root;
};

/// The raw work underneath: the standard library's recursive walk, counting regular files.
std::size_t countFiles(const fs::path& root) {
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        count += entry.is_regular_file();
    }
    return count;
}

void BM_CollectFolder(benchmark::State& state) {
    const StatementFolder folder(state.range(0));
    const std::vector<fs::path> paths = {folder.root()};
    std::size_t items = 0;
    bench::compareInterleaved(
        state,
        "collect",
        [&] {
            const auto result = mirovan::FileCollector::collect(paths, 500);
            items = result.items.size();
        },
        "walk",
        [&] { benchmark::DoNotOptimize(countFiles(folder.root())); });
    state.counters["items"] = static_cast<double>(items);
    // Measured in a child of this process, so both sizes start from the same resident set.
    state.counters["peak_KiB"] = static_cast<double>(bench::peakResidentKiB([&] {
        const auto result = mirovan::FileCollector::collect(paths, 500);
        // Both registered sizes exceed the limit, so any count but 500 would mean the memory
        // figure describes some other work.
        if (result.items.size() != 500) std::abort();
    }));
    state.counters["baseline_peak_KiB"] = static_cast<double>(bench::peakResidentKiB([] {}));
}
BENCHMARK(BM_CollectFolder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);
}  // namespace
