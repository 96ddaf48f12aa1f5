// The program's memory a minute after its last scan. The document model, with the real engine and
// thread pools as the program runs them, converts a 6-page scanned statement and a 20-page text
// one; then a minute passes on the recognisers' injected idle timer. It runs in a fresh process
// (this program started again for this benchmark alone), so nothing another benchmark left behind
// is counted.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/model/AppModel.h"
#include "app/model/ConversionEngine.h"
#include "app/model/FileReader.h"
#include "app/model/JobExecutor.h"
#include "app/model/SecurityScopes.h"
#include "bench/support/IdleAppModel.h"
#include "bench/support/Memory.h"
#include "engine/conversion/LayoutMemory.h"
#include "engine/reading/RecogniserPool.h"
#include "tests/fixtures/StatementPDF.h"

extern char** environ;

namespace mirovan {
namespace {
/// Set in the fresh process: the pipe it writes its figures to.
constexpr const char* figuresPipe = "MIROVAN_BENCH_IDLE_FIGURES";

// Crosses the pipe as raw bytes, so it must stay trivially copyable, without strings or pointers.
// Both ends run the same executable and so agree on its layout.
struct Figures {
    long startKiB = 0;  // the model made, nothing read yet
    long heldKiB = 0;   // every file read, the recognisers still loaded
    long peakKiB = 0;
    long idleKiB = 0;  // a minute later
    bool converted = false;
};

// The stream is a temporary, so the file is flushed and closed when the statement ends, before the
// model is given its path. This function also hides the system call inside the namespace, which is
// why the pipe is written with ::write.
void write(const std::filesystem::path& path, const fixtures::Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Figures measureInThisProcess() {
    // QCoreApplication keeps references to argc and argv, so these locals are declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "app_benchmarks";
    char* argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    const QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    write(root / "scan.pdf", fixtures::scannedStatementPDF(fixtures::sampleStatement(240), 200));
    write(root / "statement.pdf", fixtures::statementPDF(fixtures::sampleStatement(800)));

    auto timer = std::make_unique<ManualIdleTimer>();
    // Taken before the move below, which leaves `timer` empty; the idle time is later advanced
    // through this reference.
    ManualIdleTimer& idleTimer = *timer;
    RecogniserPool recognisers(RecogniserPool::defaultCapacity(),
                               RecogniserPool::defaultIdleLimit,
                               RecogniserPool::preferredModels(),
                               std::move(timer));
    const RecogniserPool::Scope scope(recognisers);
    auto memory = std::make_shared<LayoutMemory>(root / "data" / "layouts.json");
    AppModel model(AppModel::Collaborators{.engine = std::make_shared<ConverterEngine>(memory),
                                           .memory = memory,
                                           .executor = std::make_shared<ThreadPoolExecutor>(),
                                           .settings = std::make_shared<benchmarks::NoSettings>(),
                                           .reader = std::make_shared<RegularFileReader>(),
                                           .scopes = std::make_shared<NoSecurityScopes>()});
    Figures figures;
    figures.startKiB = bench::statusKiB("VmRSS");
    model.add({root / "scan.pdf", root / "statement.pdf"});
    const auto ended = [&] {
        // Without the size check an empty or half-filled list would pass the loop and count as
        // ended. A failed file counts as ended too, which spares the full wait; the results then
        // decide `converted`.
        if (model.files().size() != 2) return false;
        for (const StatementFile& file : model.files()) {
            if (file.phase != FilePhase::done && file.phase != FilePhase::failed) return false;
        }
        return true;
    };
    const QDeadlineTimer deadline(std::chrono::minutes(10));
    while (!ended() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // `ended()` comes first so that indices 0 and 1 exist; if a file is still unfinished at the
    // deadline, nothing is indexed.
    figures.converted = ended() && model.files()[0].result && model.files()[1].result;
    figures.heldKiB = bench::statusKiB("VmRSS");
    // VmHWM is the kernel's high-water mark of the resident set, so a peak between two readings is
    // not missed.
    figures.peakKiB = bench::statusKiB("VmHWM");
    // The held figure has to be read before this step. Pending events run after it, so that queued
    // work is done before the idle reading.
    idleTimer.advance(std::chrono::minutes(1));
    QCoreApplication::processEvents();
    figures.idleKiB = bench::statusKiB("VmRSS");
    return figures;
}

void AppIdlesAMinuteAfterItsScans(benchmark::State& state) {
    // This function runs in both processes. The child finds the variable set, then measures,
    // writes and exits here without entering the timing loop.
    if (const char* pipe = std::getenv(figuresPipe)) {
        const Figures figures = measureInThisProcess();
        // Figures is far smaller than PIPE_BUF, so one write delivers it whole and the parent
        // needs one read.
        const bool written = ::write(std::atoi(pipe), &figures, sizeof figures) == sizeof figures;
        // _Exit skips static destructors and exit handlers; its status tells the parent whether
        // the figures were sent.
        std::_Exit(written ? 0 : 1);
    }
    Figures figures;
    for (auto _ : state) {
        int ends[2];
        if (::pipe(ends) != 0) std::abort();
        // pipe() sets no close-on-exec flag, so the write end stays open in the child under this
        // same number.
        std::vector<std::string> environment{std::string(figuresPipe) + "=" + std::to_string(ends[1])};
        for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
        // The pointers are taken once `environment` is complete, since its growth could move the
        // strings and leave them dangling.
        std::vector<char*> envp;
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = "/proc/self/exe";
        // There is no `$` at the end because the library appends suffixes to the name for the
        // fixed iteration count and real time.
        std::string filter = "--benchmark_filter=^AppIdlesAMinuteAfterItsScans";
        char* argv[] = {program.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data()) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        // The parent's own write end had to be closed first: otherwise a child that dies without
        // writing would leave this read waiting for ever instead of returning 0.
        const bool read = ::read(ends[0], &figures, sizeof figures) == sizeof figures;
        ::close(ends[0]);
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !read || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the measuring process failed");
        }
        if (!figures.converted) state.SkipWithError("the statements were not converted");
    }
    state.counters["start_MiB"] = static_cast<double>(figures.startKiB) / 1024;
    state.counters["held_MiB"] = static_cast<double>(figures.heldKiB) / 1024;
    state.counters["peak_MiB"] = static_cast<double>(figures.peakKiB) / 1024;
    state.counters["idle_MiB"] = static_cast<double>(figures.idleKiB) / 1024;
}
// One iteration is a whole process with its conversions. Real time is used because the work runs
// in the child, whose CPU time is not counted in this thread's.
BENCHMARK(AppIdlesAMinuteAfterItsScans)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
}  // namespace
}  // namespace mirovan
