#include "messages/backup/IPhoneBackup.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/support/Comparison.h"
#include "messages/backup/BackupCrypto.h"
#include "messages/database/TemporaryStorage.h"
#include "platform/Files.h"

namespace {
namespace fs = std::filesystem;
constexpr int smsMebibytes = 100;

std::vector<std::uint8_t> fromHex(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t index = 0; index < bytes.size(); ++index)
        std::from_chars(text.data() + 2 * index, text.data() + 2 * index + 2, bytes[index], 16);
    return bytes;
}

/// Extracting a 100 MiB sms.db from an unlocked encrypted backup (file key unwrap, extraction,
/// publication, removal at close) against `decryptFile` of the same data file alone.
void extractMessagesDatabase(benchmark::State& state) {
    const fs::path folder = platform::createPrivateTemporaryFolder("pelliton-bench");
    const std::string command = "/usr/bin/python3 '" PELLITON_FIXTURES_DIR "/backup_fixtures.py' '" +
                                folder.string() + "' --bench-sms-mib " + std::to_string(smsMebibytes);
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("the backup generator failed");
        return;
    }
    std::ifstream stream(folder / "expectations.json");
    const nlohmann::json expectations = nlohmann::json::parse(stream);
    const std::string password = expectations["password"];
    const auto& sms = expectations["files"]["HomeDomain/Library/SMS/sms.db"];
    const std::string fileID = sms["fileID"];
    const std::vector<std::uint8_t> fileKey = fromHex(sms["fileKey"]);
    const fs::path backupFolder = folder / "bench";
    const fs::path dataFile = backupFolder / fileID.substr(0, 2) / fileID;
    const std::int64_t size = sms["size"];

    // Each run opens a fresh backup outside the timing (the cache would answer a second
    // extraction); the timed part is the extraction and the close that removes its file, as the
    // baseline's next run removes its output before writing it again.
    double oursTotal = 0, baselineTotal = 0, fastestOurs = 1e9, fastestBaseline = 1e9;
    const auto timed = [](const auto& work, double& total, double& fastest) {
        const double start = bench::threadSeconds();
        work();
        const double spent = bench::threadSeconds() - start;
        total += spent;
        fastest = std::min(fastest, spent);
    };
    // One untimed run of each first: the first 100 MiB files of a process pay the page cache's
    // reclaim, whichever side writes them.
    for (int warmUp = 0; warmUp < 2; ++warmUp) {
        auto backup = pelliton::IPhoneBackup::open(backupFolder, password);
        benchmark::DoNotOptimize(backup->smsDatabaseURL());
        backup->close();
        benchmark::DoNotOptimize(
            pelliton::BackupCrypto::decryptFile(dataFile, folder / "bare", fileKey, size, 1048576));
    }
    bool oursFirst = true;
    for (auto _ : state) {
        auto backup = pelliton::IPhoneBackup::open(backupFolder, password);
        const auto ours = [&] {
            benchmark::DoNotOptimize(backup->smsDatabaseURL());
            backup->close();
        };
        const auto baseline = [&] {
            benchmark::DoNotOptimize(
                pelliton::BackupCrypto::decryptFile(dataFile, folder / "bare", fileKey, size, 1048576));
        };
        if (oursFirst) {
            timed(ours, oursTotal, fastestOurs);
            timed(baseline, baselineTotal, fastestBaseline);
        } else {
            timed(baseline, baselineTotal, fastestBaseline);
            timed(ours, oursTotal, fastestOurs);
        }
        oursFirst = !oursFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["extract_ms"] = 1000 * oursTotal / iterations;
    state.counters["decryptFile_ms"] = 1000 * baselineTotal / iterations;
    state.counters["ratio"] = oursTotal / baselineTotal;
    state.counters["fastest_ratio"] = fastestOurs / fastestBaseline;
    state.SetBytesProcessed(state.iterations() * size);
    fs::remove_all(folder);
    pelliton::TemporaryStorage::endSession();
}
BENCHMARK(extractMessagesDatabase)->Iterations(10)->Unit(benchmark::kMillisecond);
}  // namespace
