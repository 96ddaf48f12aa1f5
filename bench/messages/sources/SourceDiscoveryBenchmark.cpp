// Discovers a backup root of 200 and of 400 generated backup folders (Info.plist, Manifest.plist and
// Manifest.db each); the time should about double and the backups per second stay level.
#include "messages/sources/SourceDiscovery.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

/// The generated roots, removed when the run ends.
struct MadeRoots {
    std::map<std::int64_t, fs::path> paths;
    // Errors are collected in a code and passed over, because an exception must not leave a
    // destructor and one stubborn folder should not keep the others from being removed.
    ~MadeRoots() {
        std::error_code error;
        for (const auto& [count, path] : paths) fs::remove_all(path, error);
    }
};

void write(const fs::path& path, const std::string& text) {
    std::ofstream stream(path, std::ios::binary);
    stream << text;
    // A failed open also leaves the stream in a failed state, so this one test covers opening and
    // writing. Aborting keeps a benchmark from running on half a fixture.
    if (!stream) std::abort();
}

/// A root of `count` backup folders, made once per size for the whole run.
fs::path backupRoot(std::int64_t count) {
    // Repeated calls for the same count, as when the library settles the iteration count, return
    // the finished root without writing it again.
    static MadeRoots madeRoots;
    auto& made = madeRoots.paths;
    if (const auto found = made.find(count); found != made.end()) return found->second;
    const fs::path root =
        fs::temp_directory_path() /
        ("pelliton-bench-backups-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    // Leftovers under the same name could add folders and upset the exact count that discover
    // checks.
    fs::remove_all(root);
    fs::create_directories(root);
    for (std::int64_t index = 0; index < count; ++index) {
        // Adding 1000000 keeps the names distinct and equally long, from 1000000 for the first
        // folder to 1000199 for the last of 200.
        const fs::path folder = root / ("00008030-" + std::to_string(1000000 + index));
        fs::create_directory(folder);
        write(folder / "Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>Device Name</key><string>Phone " +
                  std::to_string(index) +
                  "</string><key>Product Version</key><string>17.4</string>"
                  "<key>Last Backup Date</key><date>2024-03-02T12:00:00Z</date>"
                  "<key>Phone Number</key><string>+1 202 555 0100</string></dict></plist>\n");
        // Odd indices are marked as encrypted, so a root of 200 has 100 of each kind.
        write(folder / "Manifest.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>IsEncrypted</key><" +
                  std::string(index % 2 ? "true" : "false") + "/></dict></plist>\n");
        // The content is 4,096 zero bytes and not an SQLite database, which would begin with a
        // text header. The check in discover still expects such a folder to count as a backup.
        write(folder / "Manifest.db", std::string(4096, '\0'));
    }
    // The root is recorded only once all its folders are complete.
    made.emplace(count, root);
    return root;
}

void discover(benchmark::State& state) {
    // The home directory is a name that nothing here creates, so the generated root is what
    // supplies the backups.
    const pelliton::LibraryLocations locations{.homeDirectory = fs::temp_directory_path() / "no-home",
                                               .backupRoot = backupRoot(state.range(0))};
    // One untimed discovery checks the fixture first. If the number of sources with a backup
    // differs from the folders made, the run is reported as an error and returns before the loop,
    // so no time appears for incomplete work.
    const auto found = pelliton::SourceDiscovery::discover(locations);
    std::int64_t readable = 0;
    for (const auto& source : found.sources) readable += source.backup ? 1 : 0;
    if (readable != state.range(0)) {
        state.SkipWithError(("found " + std::to_string(readable) + " readable backups").c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(pelliton::SourceDiscovery::discover(locations));
    state.counters["backups/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(discover)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
}  // namespace
