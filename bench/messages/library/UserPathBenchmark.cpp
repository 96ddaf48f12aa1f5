// The library the way a user meets it: pelliton-probe run as a program on a generated home folder
// (bench/support/MessagesHome.h: a group conversation of 100,000 messages in two chats, with
// reactions, edits, archived bodies, attachments and group events, beside 300 small chats, an
// address book and a "-wal"). Its pictures are photos as a phone's conversation holds them, 12
// megapixels, most JPEG and about one in seven HEIC, a third of them turned by their orientation:
// the 10,000-message range below shows 174 (149 JPEG, 25 HEIC), no two the same, on 1,374 pages. Both
// benchmarks run in one call with --benchmark_filter=UserPath.
//
// BM_UserPathMessages: `pelliton-probe messages CONV --home H`, the whole conversation as JSON,
// against `sqlite3 -json -readonly` running the reader's statements for the same two chats (the
// attachments statement, then the messages statement, of each), the two in turn. "ratio" is the
// median of the runs' wall-clock ratios (at most about 3); "cpu_ratio" the same for processor
// time. "added_MiB" is how far the probe's peak resident size rises over that of `library` on the
// same home (which opens and lists the sources but reads no conversation); "memory_ratio" sets it
// against the messages' own size (each Message and the heap blocks of its texts and lists, read
// in this process), at most about 2.
//
// BM_UserPathExport: `pelliton-probe export` of a date range of 10,000 of those messages with a
// text copy, a cover and a verification page: its wall-clock seconds, "cores" busy (processor
// time over wall-clock time, at least 4) and "pages_per_second" (at least 400), medians of the
// runs, and the median seconds of each step from the progress it reports: opening (the sources
// opened and listed before the first report), reading, attachments, pdf, workbook (with the text
// copy beside it), checksums.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/support/Median.h"
#include "bench/support/MessageSizes.h"
#include "bench/support/MessagesHome.h"
#include "bench/support/Process.h"
#include "messages/database/MessagesDatabase.h"
#include "messages/library/LibraryLocations.h"
#include "messages/merge/LibraryReading.h"
#include "messages/merge/OpenConversationSource.h"
#include "messages/sources/SourceDiscovery.h"
#include "platform/Files.h"

namespace {
namespace fs = std::filesystem;
using namespace pelliton;
using bench::median;

constexpr std::int64_t conversationMessages = 100'000;
constexpr std::size_t rangeMessages = 10'000;

/// The generated home, made once for the whole run and removed when it ends.
struct Home {
    fs::path root = platform::createPrivateTemporaryFolder("user-path-bench");
    bench::MessagesHome home = bench::writeMessagesHome(root / "home", conversationMessages);
    Home() { fs::create_directories(root / "backups"); }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    ~Home() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    /// The probe with `verb`, its arguments, and the location options of this home.
    [[nodiscard]] std::vector<std::string> probe(const std::vector<std::string>& verb) const {
        std::vector<std::string> arguments{PELLITON_PROBE};
        arguments.insert(arguments.end(), verb.begin(), verb.end());
        arguments.insert(
            arguments.end(),
            {"--home", home.folder.string(), "--backups", (root / "backups").string(), "--region", "US"});
        return arguments;
    }
};

const Home& home() {
    static const Home made;
    return made;
}

/// The reader's statements for the member chats, as one text for sqlite3.
std::string chatStatements(const bench::MessagesHome& made) {
    const auto database = MessagesDatabase::openInPlace(made.database);
    std::string statements;
    for (const std::int64_t chat : made.memberChats) {
        for (std::string statement : {database->attachmentsStatement(), database->messagesStatement()}) {
            const auto slot = statement.find('?');
            if (slot == std::string::npos || statement.find('?', slot + 1) != std::string::npos) std::abort();
            statement.replace(slot, 1, std::to_string(chat));
            statements += statement + ";\n";
        }
    }
    return statements;
}

/// The bytes of the conversation's messages read in this process as the probe reads them.
double ownMiB(const bench::MessagesHome& made) {
    const auto found =
        SourceDiscovery::discover({.homeDirectory = made.folder, .backupRoot = home().root / "backups"});
    if (found.sources.empty()) std::abort();
    const auto source = SourceDiscovery::openMacSource(found.sources.front(), made.folder);
    OpenConversationSource reader(*source);
    const std::vector<LibraryReading::MemberChat> members{
        {.source = &reader, .chatID = "iMessage;+;chat861530412297"},
        {.source = &reader, .chatID = "SMS;+;chat861530412297"}};
    const double bytes = static_cast<double>(bench::ownSize(
        LibraryReading::readConversation(members, std::nullopt, std::nullopt).merged.messages));
    source->close();
    return bytes / (1024 * 1024);
}

void BM_UserPathMessages(benchmark::State& state) {
    const Home& fixture = home();
    const std::vector<std::string> probe = fixture.probe({"messages", fixture.home.conversationID});
    const std::vector<std::string> sqlite = {"/usr/bin/sqlite3",
                                             "-json",
                                             "-readonly",
                                             fixture.home.database.string(),
                                             chatStatements(fixture.home)};
    std::vector<double> probeWall, probeCPU, sqliteWall, sqliteCPU, ratios, cpuRatios, peaks;
    bool probeFirst = true;
    for (auto _ : state) {
        bench::ProcessRun ours, theirs;
        if (probeFirst) {
            ours = bench::runProcess(probe);
            theirs = bench::runProcess(sqlite);
        } else {
            theirs = bench::runProcess(sqlite);
            ours = bench::runProcess(probe);
        }
        probeFirst = !probeFirst;
        if (ours.exitStatus != 0 || theirs.exitStatus != 0) {
            state.SkipWithError("a program failed");
            return;
        }
        probeWall.push_back(ours.wallSeconds);
        probeCPU.push_back(ours.processorSeconds);
        sqliteWall.push_back(theirs.wallSeconds);
        sqliteCPU.push_back(theirs.processorSeconds);
        ratios.push_back(ours.wallSeconds / theirs.wallSeconds);
        cpuRatios.push_back(ours.processorSeconds / theirs.processorSeconds);
        peaks.push_back(static_cast<double>(ours.peakKiB) / 1024);
    }
    std::vector<double> basePeaks;
    for (int run = 0; run < 3; ++run)
        basePeaks.push_back(static_cast<double>(bench::runProcess(fixture.probe({"library"})).peakKiB) /
                            1024);
    const double own = ownMiB(fixture.home);
    const double added = median(peaks) - median(basePeaks);
    state.counters["probe_s"] = median(probeWall);
    state.counters["probe_cpu_s"] = median(probeCPU);
    state.counters["sqlite3_s"] = median(sqliteWall);
    state.counters["sqlite3_cpu_s"] = median(sqliteCPU);
    state.counters["ratio"] = median(ratios);
    state.counters["cpu_ratio"] = median(cpuRatios);
    state.counters["peak_MiB"] = median(peaks);
    state.counters["added_MiB"] = added;
    state.counters["messages_MiB"] = own;
    state.counters["memory_ratio"] = added / own;
}
BENCHMARK(BM_UserPathMessages)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

/// Seconds at which the export's progress first named each step.
std::map<std::string, double> stepStarts(const bench::ProcessOutput& output) {
    std::map<std::string, double> starts;
    for (const auto& [at, line] : output.errorLines) {
        const auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_object() && parsed.contains("step"))
            starts.emplace(parsed["step"].get<std::string>(), at);
    }
    return starts;
}

void BM_UserPathExport(benchmark::State& state) {
    const Home& fixture = home();
    const auto& dates = fixture.home.messageDates;
    const std::size_t first = dates.size() / 2 - rangeMessages / 2;
    const nlohmann::json request = {{"dateRange", {dates[first], dates[first + rangeMessages - 1]}},
                                    {"includeTextAppendix", true},
                                    {"options",
                                     {{"caseName", "Lee v. Okafor"},
                                      {"exhibitLabel", "EX-61"},
                                      {"preparedBy", "A. Paralegal"},
                                      {"batesPrefix", "FAM"},
                                      {"batesStart", 1},
                                      {"includeCoverPage", true},
                                      {"includeVerificationPage", true},
                                      {"timeZone", {{"identifier", "America/New_York"}}}}}};
    const fs::path requestFile = fixture.root / "request.json";
    std::ofstream(requestFile) << request.dump();
    // The steps in the order the export reports them, each timed to the start of the next.
    static const std::vector<std::pair<std::string, std::string>> steps = {
        {"opening_s", ""},  // from the start to the first report: the sources opened and listed
        {"reading_s", "Reading messages"},
        {"attachments_s", "Copying attachments"},
        {"pdf_s", "Creating the PDF"},
        {"workbook_s", "Creating the Excel workbook"},
        {"checksums_s", "Computing checksums"},
    };
    std::vector<double> wall, cores, pagesPerSecond, pages;
    std::map<std::string, std::vector<double>> stepSeconds;
    for (auto _ : state) {
        const fs::path destination = fixture.root / "exports";
        fs::create_directories(destination);
        bench::ProcessOutput output;
        auto arguments = fixture.probe({"export", fixture.home.conversationID, "--to", destination.string()});
        arguments.insert(
            arguments.end(),
            {"--request", requestFile.string(), "--export-date", "2024-05-06T10:00:00Z", "--progress"});
        const bench::ProcessRun run = bench::runProcess(arguments, output);
        const auto summary = nlohmann::json::parse(output.standardOutput, nullptr, false);
        fs::remove_all(destination);
        if (run.exitStatus != 0 || !summary.is_object() || !summary.contains("pageCount")) {
            state.SkipWithError("the export failed");
            return;
        }
        const double pageCount = summary["pageCount"].get<double>();
        wall.push_back(run.wallSeconds);
        cores.push_back(run.processorSeconds / run.wallSeconds);
        pagesPerSecond.push_back(pageCount / run.wallSeconds);
        pages.push_back(pageCount);
        auto starts = stepStarts(output);
        starts.emplace("", 0.0);
        starts.emplace("Export finished", run.wallSeconds);
        for (std::size_t index = 0; index < steps.size(); ++index) {
            const std::string next = index + 1 < steps.size() ? steps[index + 1].second : "Export finished";
            stepSeconds[steps[index].first].push_back(starts[next] - starts[steps[index].second]);
        }
    }
    state.counters["seconds"] = median(wall);
    state.counters["cores"] = median(cores);
    state.counters["pages"] = median(pages);
    state.counters["pages_per_second"] = median(pagesPerSecond);
    for (const auto& [name, seconds] : stepSeconds) state.counters[name] = median(seconds);
}
BENCHMARK(BM_UserPathExport)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();
}  // namespace
