/*
 * Compares text extraction with poppler, and page recognition with bare Tesseract calls, on
 * generated statements. The fixtures and the joined model list are built on first use and kept for
 * the process, so the benchmarks that share them work on identical input. Recognition on the bare
 * side goes through two helpers: one makes an engine for a language list, the other runs a page
 * through it and collects the words. The last group uses the same helpers to separate the cost of
 * loading models from the cost per page.
 */
#include "engine/reading/Extractor.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <time.h>

#include "bench/support/Comparison.h"
#include "bench/support/PopplerBaseline.h"
#include "engine/reading/GreyImage.h"
#include "engine/reading/OCR.h"
#include "engine/reading/Recogniser.h"
#include "platform/OpenMP.h"
#include "tests/fixtures/Fixtures.h"

namespace mirovan {
namespace {
using bench::threadSeconds;

std::string transaction(int page, int line) {
    return std::to_string(line % 28 + 1) + "/0" + std::to_string(page % 9 + 1) + " CARD PAYMENT SHOP " +
           std::to_string(page * 100 + line) + " LONDON GB " + std::to_string(100 + line * 7 % 500) + "." +
           std::to_string(10 + line % 90) + " " + std::to_string(10000 + page * 40 + line) + ".00";
}

// The first call draws the PDF and later calls return the same bytes. The benchmarks call it
// before their loops to keep the drawing out of the timing.
const fixtures::Bytes& twentyPageStatement() {
    static const fixtures::Bytes pdf = [] {
        std::vector<fixtures::Page> pages;
        for (int page = 0; page < 20; ++page) {
            fixtures::Page drawn;
            drawn.words.push_back(fixtures::Word{
                .x = 72, .baseline = 60, .text = "Statement of account, page " + std::to_string(page + 1)});
            for (int line = 0; line < 45; ++line) {
                // A whole transaction goes in as one fixture word, spaces included. The last of
                // the 45 lines has its baseline at 90 + 15 * 44 = 750.
                drawn.words.push_back(fixtures::Word{
                    .x = 50, .baseline = 90.0 + 15 * line, .text = transaction(page, line), .points = 9});
            }
            pages.push_back(std::move(drawn));
        }
        return fixtures::pdf(pages);
    }();
    return pdf;
}

/// One scanned statement page at 300 dpi: 36 transaction lines.
const GreyImage& scannedPage() {
    static const GreyImage image = [] {
        std::vector<std::string> lines;
        for (int line = 0; line < 36; ++line) lines.push_back(transaction(1, line));
        const fixtures::Raster raster = fixtures::textRaster(lines, 300, 10);
        return *GreyImage::fromGreyBytes(raster.grey.data(), raster.width, raster.height, raster.width);
    }();
    return image;
}

// (1) Extractor.extract on a 20-page text statement against poppler-cpp's bare text_list(),
// and against the core text device's word list beneath it.
void TextStatementAgainstPoppler(benchmark::State& state) {
    const fixtures::Bytes& pdf = twentyPageStatement();
    bench::compareInterleaved(
        state,
        "extract",
        [&] { benchmark::DoNotOptimize(Extractor::extract(pdf, "statement.pdf")); },
        "poppler",
        [&] { bench::popplerWordLists(pdf); });
}
// A fixed count stops the library from choosing its own from the measured time, so each of these
// text benchmarks runs the same 40 rounds.
BENCHMARK(TextStatementAgainstPoppler)->Unit(benchmark::kMillisecond)->Iterations(40);

void TextStatementAgainstPopplerCore(benchmark::State& state) {
    const fixtures::Bytes& pdf = twentyPageStatement();
    bench::compareInterleaved(
        state,
        "extract",
        [&] { benchmark::DoNotOptimize(Extractor::extract(pdf, "statement.pdf")); },
        "poppler_core",
        [&] { bench::popplerCoreWordLists(pdf); });
}
BENCHMARK(TextStatementAgainstPopplerCore)->Unit(benchmark::kMillisecond)->Iterations(40);

// Each side of (1) alone, for profiles and instruction counts.
void TextStatementExtractOnly(benchmark::State& state) {
    const fixtures::Bytes& pdf = twentyPageStatement();
    for (auto _ : state) benchmark::DoNotOptimize(Extractor::extract(pdf, "statement.pdf"));
}
BENCHMARK(TextStatementExtractOnly)->Unit(benchmark::kMillisecond)->Iterations(40);

void TextStatementPopplerOnly(benchmark::State& state) {
    const fixtures::Bytes& pdf = twentyPageStatement();
    for (auto _ : state) bench::popplerWordLists(pdf);
}
BENCHMARK(TextStatementPopplerOnly)->Unit(benchmark::kMillisecond)->Iterations(40);

void TextStatementPopplerCoreOnly(benchmark::State& state) {
    const fixtures::Bytes& pdf = twentyPageStatement();
    for (auto _ : state) bench::popplerCoreWordLists(pdf);
}
BENCHMARK(TextStatementPopplerCoreOnly)->Unit(benchmark::kMillisecond)->Iterations(40);

// Does what a plain caller of Tesseract would do for one page and returns its words in reading
// order. The engine is reused between calls; SetImage drops the results of the page before.
std::vector<std::string> bareRecognition(tesseract::TessBaseAPI& engine, const GreyImage& image) {
    platform::limitOpenMPThreads();  // one thread, as our recognition runs
    engine.SetImage(image.pix());
    // Has to come after SetImage, as the resolution belongs to the image that is set.
    engine.SetSourceResolution(300);
    engine.Recognize(nullptr);
    std::vector<std::string> words;
    // The caller owns the iterator. It is null when there are no results, and the list then stays
    // empty.
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    if (iterator != nullptr) {
        // The iterator already stands on the first word, so the body must run before Next; testing
        // Next first would lose that word.
        do {
            // Tesseract allocates this text with new[], hence the array form of unique_ptr.
            std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0, top = 0, right = 0, bottom = 0;
            // The box is not kept, but fetching it counts towards the bare time.
            iterator->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
            if (text != nullptr) words.emplace_back(text.get());
        } while (iterator->Next(tesseract::RIL_WORD));
    }
    return words;
}

// Loads the LSTM models named in a "+"-joined list, without the system and frequent-word
// dictionaries. With a null data path Tesseract looks in its default place.
std::unique_ptr<tesseract::TessBaseAPI> bareEngine(const std::string& languages) {
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Names and values pair up by index. The two dictionary switches are read only while the
    // engine initialises, so they must go through Init; setting them afterwards would have no
    // effect.
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
    std::vector<std::string> values{"0", "0", "/dev/null"};
    // The final false lets Init accept debug settings as well, which debug_file needs.
    engine->Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false);
    return engine;
}

// (2) Our recognition of one 300-dpi page against the bare Tesseract call on the same pixels.
void ScannedPageAgainstTesseract(benchmark::State& state) {
    const GreyImage& image = scannedPage();
    // Converts pixels at 300 dpi to points: 2,550 pixels become 612 points.
    const double width = image.width() * 72.0 / 300;
    const double height = image.height() * 72.0 / 300;
    auto engine = bareEngine(Recogniser::languages());
    (void)OCR::recognise(image, width, height, 0);  // loads an engine into the pool
    // Each side adds up its own time, because the benchmark's own clock covers both sides
    // together.
    double ours = 0;
    double bare = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        // Every round hands over a fresh copy of the page, and making that copy counts as our
        // time.
        benchmark::DoNotOptimize(OCR::recogniseRendered(*image.copied(), width, height, 0));  // as drawn
        ours += threadSeconds() - start;
        start = threadSeconds();
        benchmark::DoNotOptimize(bareRecognition(*engine, image));
        bare += threadSeconds() - start;
    }
    state.counters["ours_ms"] = 1000 * ours / static_cast<double>(state.iterations());
    state.counters["tesseract_ms"] = 1000 * bare / static_cast<double>(state.iterations());
    // Total over total, so the number of rounds cancels out. A value of 1 means equal time, and
    // below 1 ours is faster.
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(ScannedPageAgainstTesseract)->Unit(benchmark::kMillisecond)->Iterations(3);

// (3) Loading the models of the preferred languages against the single Latin-script model,
// and what each costs per recognised page.
const std::string& allPreferredModels() {
    static const std::string joined = [] {
        std::string text;
        for (const auto& model : Recogniser::installedLanguageModels(OCR::preferredLanguages)) {
            // Two models "eng" and "deu" become "eng+deu"; the check on text keeps a plus from the
            // front.
            text += (text.empty() ? "" : "+") + model;
        }
        return text;
    }();
    return joined;
}

void LoadModels(benchmark::State& state, const std::string& languages) {
    // The engine is a temporary that dies at the end of the statement, so each round times the
    // teardown along with the loading.
    for (auto _ : state) benchmark::DoNotOptimize(bareEngine(languages));
    // The registered name holds only a short word such as "preferred"; the label reports which
    // models that stood for on this machine.
    state.SetLabel(languages);
}
BENCHMARK_CAPTURE(LoadModels, preferred, allPreferredModels())->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadModels, latin, std::string("Latin"))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(LoadModels, english, std::string("eng"))->Unit(benchmark::kMillisecond)->Iterations(3);

void RecognisePageWith(benchmark::State& state, const std::string& languages) {
    // Made before the loop, so the time per page leaves out the loading that LoadModels measures.
    auto engine = bareEngine(languages);
    for (auto _ : state) benchmark::DoNotOptimize(bareRecognition(*engine, scannedPage()));
    state.SetLabel(languages);
}
BENCHMARK_CAPTURE(RecognisePageWith, preferred, allPreferredModels())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(RecognisePageWith, latin, std::string("Latin"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(RecognisePageWith, english, std::string("eng"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
}  // namespace
}  // namespace mirovan
