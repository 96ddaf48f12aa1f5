// Writes whole exhibit bundles (1,000 messages with 100 attachments of 1 MiB, then twice as
// many); exports 10,000 and 50,000 messages with the real renderer on every core against the
// same export with one worker (pages per second, cores busy, whether the files are byte for
// byte the same); and hashes the same attachment files through the bundle's hasher and through bare
// OpenSSL SHA-256 with the same 1 MiB reads.
#include "messages/bundle/BundleExporter.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/support/MessageTexts.h"
#include "messages/bundle/ExportHasher.h"
#include "messages/render/ExhibitPDFRenderer.h"
#include "platform/Files.h"
#include "platform/ThreadPool.h"

namespace {
namespace fs = std::filesystem;
using namespace pelliton;

constexpr std::size_t mebibyte = 1'048'576;
// A fixed date instead of the clock gives two exports of the same request the same dates.
constexpr Date noon = 731'073'600;

/// 200 attachment files of 1 MiB each, made once per run and removed when it ends.
const std::vector<fs::path>& attachmentFiles() {
    // A function-local static owns the folder: the constructor fills it on the first call and the
    // destructor removes it at normal exit.
    struct Files {
        fs::path folder = platform::createPrivateTemporaryFolder("bundle-bench");
        std::vector<fs::path> paths;
        Files() {
            std::string bytes(mebibyte, '\0');
            for (int index = 0; index < 200; ++index) {
                for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
                    // File 0 starts 0, 31, 62 and file 1 starts 1, 32, 63. The index shifts every
                    // byte, and as it stays below 256, no two files are equal.
                    bytes[offset] = static_cast<char>((offset * 31 + static_cast<std::size_t>(index)) & 0xFF);
                }
                paths.push_back(folder / ("file-" + std::to_string(index) + ".bin"));
                platform::writeFileAtomically(paths.back(), std::string_view(bytes));
            }
        }
        // A copy would delete the folder in its destructor while the other object still used it.
        Files(const Files&) = delete;
        Files& operator=(const Files&) = delete;
        ~Files() {
            // The overload with an error code does not throw on a failed removal; an exception
            // leaving a destructor would end the process.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    };
    static const Files files;
    return files.paths;
}

// Builds a conversation with one message a minute and spreads the attachments evenly over it.
// attachmentCount must be at least 1 and no more than messageCount, as the spacing is their
// quotient and is itself used as a divisor.
BundleRequest request(std::int64_t messageCount, std::int64_t attachmentCount, const fs::path& destination) {
    BundleRequest result;
    result.selection.conversation.title = "Benchmark";
    result.options.exhibitLabel = "EX-1";
    result.destination = destination;
    result.exportDate = noon;
    result.info.scope.textAppendix = true;
    // 1,000 messages with 100 attachments give 10, so messages 0, 10, 20 up to 990 carry one.
    const std::int64_t every = messageCount / attachmentCount;
    for (std::int64_t index = 0; index < messageCount; ++index) {
        Message message;
        message.id = "m" + std::to_string(index);
        message.date = noon + static_cast<double>(index) * 60;
        message.text = "Message number " + std::to_string(index) + " with some ordinary words in it.";
        message.sender = Participant{.handle = index % 2 ? "+15550001" : "ann@example.org"};
        // The second test caps the number when the division leaves a remainder: 1,050 messages
        // with 100 attachments also space them by 10, and message 1,000 would otherwise get a
        // 101st.
        if (index % every == 0 && index / every < attachmentCount) {
            Attachment attachment;
            attachment.id = "a" + std::to_string(index);
            attachment.filename = "photo.jpg";
            // Has to match the size of the generated files.
            attachment.byteCount = static_cast<std::int64_t>(mebibyte);
            // More attachments than files (50,000 messages ask for 500) share the files in turn.
            const auto& files = attachmentFiles();
            // With a spacing of 100, message 20,000 has attachment number 200, and 200 % 200 leads
            // back to file 0.
            const fs::path& file = files[static_cast<std::size_t>(index / every) % files.size()];
            attachment.localURL = FileURL::fromPath(file.string());
            message.attachments = {attachment};
        }
        result.selection.messages.push_back(std::move(message));
    }
    return result;
}

void BM_ExportBundle(benchmark::State& state) {
    const fs::path destination = platform::createPrivateTemporaryFolder("bundle-bench-out");
    const BundleRequest input = request(state.range(0), state.range(1), destination);
    // Stands in for the real renderer with a tiny fixed file and a count of one page, so the time
    // is that of the exporter's other work and not of drawing pages.
    const BundleExporter::Render render = [](const PDFRenderContext& context) {
        platform::writeFileAtomically(context.pdfURL, std::string_view("%PDF-1.4\n%%EOF\n"));
        return PDFRenderOutput{.pageCount = 1};
    };
    for (auto _ : state) {
        const BundleResult result = BundleExporter::export_(input, render);
        // Removing the bundle is kept off the clock, and the next round starts with it gone.
        state.PauseTiming();
        fs::remove_all(result.folderURL);
        state.ResumeTiming();
    }
    fs::remove_all(destination);
}
BENCHMARK(BM_ExportBundle)->Args({1000, 100})->Args({2000, 200})->Unit(benchmark::kMillisecond);

/// Seconds of CPU the process has used, every thread counted.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // A timeval splits the time into whole seconds and microseconds, so 2 s and 500,000 µs become
    // 2.5.
    const auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reads the whole file into memory for comparison. Stream buffer iterators take every byte as it
// is, whitespace included; a file that cannot be opened reads as empty.
std::string fileBytes(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

/// Generated conversation texts, one attachment of 1 MiB every 100 messages, a text copy.
BundleRequest exhibitRequest(int messageCount, const fs::path& destination) {
    // messageCount must be at least 100, or the attachment count passed on would be zero.
    BundleRequest result = request(messageCount, messageCount / 100, destination);
    const auto texts = bench::generatedMessageTexts(messageCount);
    for (std::size_t index = 0; index < result.selection.messages.size(); ++index) {
        Message& message = result.selection.messages[index];
        // Replaces the numbered filler text by index, so the generator has to return a text for
        // every message.
        message.text = texts[index];
        message.isFromMe = index % 3 == 0;
        message.service = Service::iMessage;
    }
    result.options.batesPrefix = "ABC";
    result.options.batesStart = 1;
    result.options.caseName = "Example v. Example";
    return result;
}

// The result stays with its timings because the caller still needs the paths, the page count and
// the hashes after the export.
struct TimedExport {
    BundleResult result;
    double seconds = 0;
    double cpu = 0;
};

/// One export with the real renderer; `pool` null for the process's render pool.
TimedExport timedExport(const BundleRequest& input, platform::ThreadPool* pool) {
    ExhibitPDFRenderer renderer{.exportDate = input.exportDate};
    renderer.version = {.version = "development", .build = "0"};
    renderer.pool = pool;
    // Captures the renderer and the input by reference, which holds because both outlive the
    // export call below.
    const BundleExporter::Render render = [&](const PDFRenderContext& context) {
        const RenderResult rendered = renderer.render(input.selection,
                                                      {},
                                                      input.options,
                                                      input.redactions,
                                                      context.renderAttachments(),
                                                      *FileURL::fromPath(context.pdfURL.string()));
        return rendered.bundleOutput();
    };
    // Both clocks start after the renderer has been set up. The processor time covers all threads
    // of the process, so work done on pool threads is counted.
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    TimedExport timed{.result = BundleExporter::export_(input, render)};
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timed.cpu = cpuSeconds() - cpuBefore;
    return timed;
}

void BM_ExportExhibit(benchmark::State& state) {
    const fs::path destination = platform::createPrivateTemporaryFolder("bundle-bench-exhibit");
    const BundleRequest input = exhibitRequest(static_cast<int>(state.range(0)), destination);
    // Lives for the whole benchmark, so the worker that warms up below is the one that is timed
    // later.
    platform::ThreadPool one(1);
    // Each worker loads its fonts on first use; that is not per-export work.
    fs::remove_all(timedExport(exhibitRequest(300, destination), nullptr).result.folderURL);
    // The other pool's warm-up does not reach this worker, so it needs a run of its own.
    fs::remove_all(timedExport(exhibitRequest(300, destination), &one).result.folderURL);
    double seconds = 0, cpu = 0, oneSeconds = 0, pages = 0;
    bool identical = true;
    // The figures to read are the counters: the library's own time per round also covers both
    // exports, the comparison and the clean-up.
    for (auto _ : state) {
        // Both exports go into the same destination, and both bundles stay on disk until they have
        // been compared.
        const TimedExport all = timedExport(input, nullptr);
        const TimedExport alone = timedExport(input, &one);
        seconds += all.seconds;
        cpu += all.cpu;
        oneSeconds += alone.seconds;
        pages += static_cast<double>(all.result.pdfOutput.pageCount);
        // Once a difference has been found, later rounds skip reading the files, and the flag
        // stays false to the end.
        identical = identical && fileBytes(all.result.pdfURL) == fileBytes(alone.result.pdfURL) &&
                    fileBytes(all.result.xlsxURL) == fileBytes(alone.result.xlsxURL) &&
                    all.result.fileHashes == alone.result.fileHashes;
        fs::remove_all(all.result.folderURL);
        fs::remove_all(alone.result.folderURL);
    }
    fs::remove_all(destination);
    const auto runs = static_cast<double>(state.iterations());
    state.counters["pages"] = pages / runs;
    state.counters["seconds"] = seconds / runs;
    // Divides totals, so longer rounds weigh more than they would in a mean of rates.
    state.counters["pagesPerSecond"] = pages / seconds;
    // 80 seconds of processor time in 10 seconds of wall time mean 8 cores busy on average.
    state.counters["coresBusy"] = cpu / seconds;
    state.counters["secondsOneWorker"] = oneSeconds / runs;
    // 40 seconds with one worker against 8 on the shared pool give 5; above 1 the pool is faster.
    state.counters["speedUpOverOneWorker"] = oneSeconds / seconds;
    state.counters["identicalToOneWorker"] = identical ? 1 : 0;
}
BENCHMARK(BM_ExportExhibit)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BundleHashing(benchmark::State& state) {
    for (auto _ : state) {
        for (const fs::path& file : attachmentFiles())
            benchmark::DoNotOptimize(ExportHasher::fileSHA256(file));
    }
    // The 200 repeats the number of files that attachmentFiles makes, here and in the OpenSSL
    // benchmark; change them together.
    state.SetBytesProcessed(state.iterations() * 200 * static_cast<std::int64_t>(mebibyte));
}
BENCHMARK(BM_BundleHashing)->Unit(benchmark::kMillisecond);

void BM_OpenSSLHashing(benchmark::State& state) {
    // One buffer serves every file, so allocating it is not part of the timing.
    std::vector<unsigned char> buffer(mebibyte);
    for (auto _ : state) {
        for (const fs::path& file : attachmentFiles()) {
            const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            EVP_MD_CTX* context = EVP_MD_CTX_new();
            EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
            // Reads until the end of the file, where read returns 0; the digest takes only the
            // bytes that arrived, as a read may be short.
            for (ssize_t count; (count = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
                EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(count));
            }
            // Sized for the largest digest OpenSSL supports; SHA-256 fills the first 32 bytes and
            // sets length to match.
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(context, digest, &length);
            benchmark::DoNotOptimize(digest);
            EVP_MD_CTX_free(context);
            ::close(descriptor);
        }
    }
    // The same formula as for the bundle's hasher, so the two throughputs can be set side by side.
    state.SetBytesProcessed(state.iterations() * 200 * static_cast<std::int64_t>(mebibyte));
}
BENCHMARK(BM_OpenSSLHashing)->Unit(benchmark::kMillisecond);
}  // namespace
