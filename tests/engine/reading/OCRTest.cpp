#include "engine/reading/OCR.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include "engine/reading/DocumentLanguages.h"
#include "engine/reading/Extractor.h"
#include "engine/reading/GreyImage.h"
#include "engine/reading/Recogniser.h"
#include "engine/reading/RecogniserPool.h"
#include "engine/reading/RecognitionQueue.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/LongScans.h"
#include "tests/fixtures/Scans.h"
#include "tests/fixtures/StatementPDF.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
using fixtures::Bytes;
using testing::ElementsAre;

constexpr std::string_view coffeeLine = "03/01 COFFEE SHOP 4.50";

std::optional<GreyImage> greyImageOf(const fixtures::Raster& raster) {
    return GreyImage::fromGreyBytes(raster.grey.data(), raster.width, raster.height, raster.width);
}

/// The program's pool of real engines, `capacity` at work, installed for the fixture's lifetime;
/// it notes the languages of every engine it loads.
struct RecordingPool {
    explicit RecordingPool(std::size_t capacity)
        : pool(
              capacity, RecogniserPool::defaultIdleLimit,
              [this](const std::string& languages) {
                  {
                      const std::lock_guard lock(mutex);
                      loaded.push_back(languages);
                  }
                  return Recogniser::loadEngine(languages);
              },
              std::make_unique<ManualIdleTimer>()) {}
    [[nodiscard]] std::vector<std::string> loadedSoFar() {
        const std::lock_guard lock(mutex);
        return loaded;
    }
    std::mutex mutex;
    std::vector<std::string> loaded;
    RecogniserPool pool;
    const RecogniserPool::Scope scope{pool};
};

std::vector<std::string> textsOf(const ExtractedPage& page) {
    std::vector<std::string> texts;
    for (const auto& item : page.items) texts.push_back(item.text);
    return texts;
}

std::vector<std::string> textsOf(const std::vector<RecognisedWord>& words) {
    std::vector<std::string> texts;
    for (const RecognisedWord& word : words) texts.push_back(word.text);
    return texts;
}

/// Five words along one line, each wholly inside one of the strips.
const std::string stripLine = "  COFFEE" + std::string(16, ' ') + "SHOP" + std::string(12, ' ') + "RENT" +
                              std::string(14, ' ') + "BREAD" + std::string(17, ' ') + "MILK";

/// Page `index` of `pdf` drawn for recognition as the extractor draws a scanned page.
std::optional<OCR::RenderedPage> drawnForRecognition(const Bytes& pdf, int index) {
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(pdf.data()), static_cast<int>(pdf.size())));
    const std::unique_ptr<poppler::page> page(document ? document->create_page(index) : nullptr);
    if (!page) return std::nullopt;
    return OCR::renderPage(Extractor::ocrDPI, *page);
}

/// Teaches `document` Norwegian from a first page whose words read with `confidence`.
void learnNorwegian(DocumentLanguages& document, double confidence) {
    const DocumentLanguages::Turn first(document);
    ASSERT_TRUE(document.plan(first.number()).learning);
    document.learn(first.number(),
                   std::vector<RecognisedWord>(
                       30, RecognisedWord{.text = "Kaffe", .lineConfidence = confidence, .language = "nor"}));
}

/// The coffee line read back: four words left to right, one line's confidence.
void expectCoffeeLine(const ExtractedPage& page) {
    EXPECT_THAT(textsOf(page), ElementsAre("03/01", "COFFEE", "SHOP", "4.50"));
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        const TextItem& item = page.items[i];
        EXPECT_EQ(item.source, TextSource::ocr);
        EXPECT_EQ(item.page, page.index);
        EXPECT_GT(item.confidence, 0);
        EXPECT_LE(item.confidence, 1);
        EXPECT_EQ(item.confidence, page.items[0].confidence);
        if (i > 0) {
            EXPECT_LT(page.items[i - 1].rect.maxX(), item.rect.x);
        }
        EXPECT_GT(item.rect.y, 0);
        EXPECT_LT(item.rect.maxY(), page.size.height);
    }
}

TEST(OCRTest, ReadsAPNGAtItsResolution) {
    const fixtures::Raster raster = fixtures::textRaster({std::string(coffeeLine)}, 300);
    std::vector<ConversionProgress> reports;
    const auto document = Extractor::extract(
        fixtures::png(raster, 300), "receipt.PNG", [&](const auto& report) { reports.push_back(report); });
    EXPECT_EQ(document.kind, DocumentKind::image);
    ASSERT_EQ(document.pages.size(), 1u);
    const ExtractedPage& page = document.pages[0];
    EXPECT_EQ(page.index, 0);
    EXPECT_TRUE(page.scanned);
    EXPECT_DOUBLE_EQ(page.size.width, raster.width * 72.0 / 300);
    EXPECT_DOUBLE_EQ(page.size.height, raster.height * 72.0 / 300);
    expectCoffeeLine(page);
    // The line starts half an inch (36 points) from the left edge.
    EXPECT_NEAR(page.items[0].rect.x, 36, 3);
    EXPECT_THAT(reports, ElementsAre(ConversionProgress{ConversionProgress::Phase::recognizing, 1, 1, 0.0}));
}

TEST(OCRTest, ReadsJPEGTurnedByItsExifOrientationOnce) {
    // Orientation 6: the camera stored the picture a quarter turn counter-clockwise.
    const fixtures::Raster upright = fixtures::textRaster({std::string(coffeeLine)}, 300);
    const Bytes jpeg = fixtures::jpeg(fixtures::turnedCounterClockwise(upright), 300, 6);
    const auto document = Extractor::extract(jpeg, "photo.jpg");
    ASSERT_EQ(document.pages.size(), 1u);
    const ExtractedPage& page = document.pages[0];
    EXPECT_DOUBLE_EQ(page.size.width, upright.width * 72.0 / 300);
    EXPECT_DOUBLE_EQ(page.size.height, upright.height * 72.0 / 300);
    expectCoffeeLine(page);
}

TEST(OCRTest, ReadsEveryFrameOfATIFF) {
    const RecognitionWorkers oneAtATime(1);
    const fixtures::Raster frame = fixtures::textRaster({std::string(coffeeLine)}, 200);
    std::vector<ConversionProgress> reports;
    const auto document = Extractor::extract(fixtures::tiff({frame, frame, frame}, 200),
                                             "scan.tiff",
                                             [&](const auto& report) { reports.push_back(report); });
    ASSERT_EQ(document.pages.size(), 3u);
    for (std::int64_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(document.pages[i].index, i);
        expectCoffeeLine(document.pages[i]);
    }
    using Phase = ConversionProgress::Phase;
    EXPECT_THAT(reports,
                ElementsAre(ConversionProgress{Phase::recognizing, 1, 3, 0.0},
                            ConversionProgress{Phase::recognizing, 2, 3, 1.0 / 3},
                            ConversionProgress{Phase::recognizing, 3, 3, 2.0 / 3}));
}

TEST(OCRTest, ReadsHEIC) {
    const fixtures::Raster raster = fixtures::textRaster({std::string(coffeeLine)}, 200);
    const auto document = Extractor::extract(fixtures::heic(raster), "IMG_0001.HEIC");
    ASSERT_EQ(document.pages.size(), 1u);
    // HEIC carries no resolution here, so a pixel counts as a point.
    EXPECT_DOUBLE_EQ(document.pages[0].size.width, raster.width);
    expectCoffeeLine(document.pages[0]);
}

TEST(OCRTest, RefusesAFrameOverTheCapBeforeDecodingIt) {
    // A small PNG whose header claims 20000 × 20000 pixels: 400 megapixels if decoded.
    Bytes png = fixtures::png(fixtures::textRaster({"tiny"}, 72), 72);
    const std::uint8_t side[] = {0x00, 0x00, 0x4E, 0x20};           // 20000, big-endian
    std::copy(std::begin(side), std::end(side), png.begin() + 16);  // IHDR width
    std::copy(std::begin(side), std::end(side), png.begin() + 20);  // IHDR height
    try {
        (void)Extractor::extract(png, "huge.png");
        FAIL() << "a 400-megapixel image was decoded";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error.kind(), MirovanError::Case::tooLarge);
        EXPECT_EQ(error.detail(), "images over 100 megapixels");
    }
}

TEST(OCRTest, CallsAHEICOfNoPixelsUnreadable) {
    // The image spatial extents box ("ispe") declares the size: four bytes of version and
    // flags, then width and height.
    Bytes heic = fixtures::heic(fixtures::textRaster({"tiny"}, 72));
    const std::string_view box = "ispe";
    const auto at = std::search(heic.begin(), heic.end(), box.begin(), box.end());
    ASSERT_NE(at, heic.end());
    std::fill(at + 8, at + 16, std::uint8_t{0});
    try {
        (void)Extractor::extract(heic, "empty.heic");
        FAIL() << "a HEIC of 0 x 0 pixels was read";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error, MirovanError(MirovanError::Case::unreadableFile, "empty.heic"));
    }
}

TEST(OCRTest, KeepsTheCodecsQuietAboutDamagedImagesUnlessTracing) {
    // Cut short inside the compressed data: the codecs warn or fail on their own.
    const fixtures::Raster raster = fixtures::textRaster({"tiny"}, 72);
    const struct Case {
        Bytes bytes;
        std::string name;
        std::string_view codecSays;
    } cases[] = {
        {fixtures::png(raster, 72), "cut.png", "libpng"},
        {fixtures::jpeg(raster, 72), "cut.jpg", "Premature end of JPEG file"},
    };
    for (const Case& image : cases) {
        const Bytes cut(image.bytes.begin(),
                        image.bytes.begin() + static_cast<std::ptrdiff_t>(image.bytes.size() / 2));
        for (const bool tracing : {false, true}) {
            if (tracing) {
                ASSERT_EQ(setenv("MIROVAN_DEBUG_OCR", "1", 1), 0);
            }
            testing::internal::CaptureStderr();
            try {
                (void)Extractor::extract(cut, image.name);
            } catch (const MirovanError&) {
                // A refusal or no words: either is reported by the engine, not the codec.
            }
            const std::string said = testing::internal::GetCapturedStderr();
            unsetenv("MIROVAN_DEBUG_OCR");
            EXPECT_EQ(said.find(image.codecSays) != std::string::npos, tracing) << image.name << ": " << said;
        }
    }
}

TEST(OCRTest, RefusesAnImageWithoutWords) {
    const fixtures::Raster blank{300, 300, std::vector<std::uint8_t>(300u * 300u, 255)};
    try {
        (void)Extractor::extract(fixtures::png(blank, 300), "blank.png");
        FAIL() << "a blank image was read";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error.kind(), MirovanError::Case::emptyDocument);
    }
}

TEST(OCRTest, RecognisesPDFPagesWithoutTextAndReportsProgressInOrder) {
    const RecognitionWorkers oneAtATime(1);
    const auto textPage = [](std::string line) {
        return fixtures::Page{.words = {fixtures::Word{.x = 72, .baseline = 100, .text = std::move(line)}}};
    };
    const Bytes pdf = fixtures::pdf({
        textPage("First page with enough words"),
        fixtures::Page{.scannedLines = {std::string(coffeeLine)}},
        textPage("Third page with enough words"),
        textPage("Fourth page with enough words"),
    });
    std::vector<ConversionProgress> reports;
    const auto document = Extractor::extract(
        pdf, "mixed.pdf", [&](const ConversionProgress& report) { reports.push_back(report); });

    using Phase = ConversionProgress::Phase;
    EXPECT_THAT(reports,
                ElementsAre(ConversionProgress{Phase::reading, 1, 4, 0.0},
                            ConversionProgress{Phase::reading, 2, 4, 0.25},
                            ConversionProgress{Phase::recognizing, 2, 4, 1.3 / 4},
                            ConversionProgress{Phase::reading, 3, 4, 0.5},
                            ConversionProgress{Phase::reading, 4, 4, 0.75}));
    EXPECT_EQ(document.kind, DocumentKind::pdf);
    ASSERT_EQ(document.pages.size(), 4u);
    EXPECT_TRUE(document.pages[1].scanned);
    EXPECT_FALSE(document.pages[2].scanned);
    EXPECT_EQ(document.pages[1].size, (Size{612, 792}));
    expectCoffeeLine(document.pages[1]);
}

TEST(OCRTest, RecognisesARotatedPageAsDisplayed) {
    const Bytes drawn =
        fixtures::pdf({fixtures::Page{.scannedLines = {std::string(coffeeLine)}, .scannedSideways = true}});
    const auto document = Extractor::extract(fixtures::qpdf(drawn, {"--rotate=+90"}), "sideways.pdf");
    ASSERT_EQ(document.pages.size(), 1u);
    EXPECT_EQ(document.pages[0].size, (Size{792, 612}));
    expectCoffeeLine(document.pages[0]);
    // The 6.5 × 2.25 inch picture sat at the drawing's top-left corner, which the turn takes
    // to the top right; its line starts half an inch into the picture.
    EXPECT_NEAR(document.pages[0].items[0].rect.x, 792 - 468 + 36, 3);
    EXPECT_LT(document.pages[0].items[0].rect.maxY(), 162);
}

TEST(OCRTest, RecognisesPagesWithFewerThanTwentyCharacters) {
    // Nineteen characters of text are too few: the page is recognised (and, being blank
    // apart from them, as the nineteen characters' picture). Twenty stay text.
    const auto pageWith = [](std::string text) {
        return fixtures::Page{
            .words = {fixtures::Word{.x = 72, .baseline = 100, .text = std::move(text), .points = 24}}};
    };
    const auto nineteen = Extractor::extract(fixtures::pdf({pageWith("ABCDEFGHI JKLMNOPQRS")}), "19.pdf");
    const auto twenty = Extractor::extract(fixtures::pdf({pageWith("ABCDEFGHIJ KLMNOPQRST")}), "20.pdf");
    EXPECT_TRUE(nineteen.pages[0].scanned);
    EXPECT_EQ(nineteen.kind, DocumentKind::scannedPDF);
    EXPECT_EQ(nineteen.pages[0].items.at(0).source, TextSource::ocr);
    EXPECT_FALSE(twenty.pages[0].scanned);
    EXPECT_EQ(twenty.kind, DocumentKind::pdf);
}

TEST(OCRTest, ReadsAtMostFiftyFrames) {
    const RecognitionWorkers oneAtATime(1);
    const fixtures::Raster text = fixtures::textRaster({std::string(coffeeLine)}, 100);
    const fixtures::Raster blank{64, 64, std::vector<std::uint8_t>(64u * 64u, 255)};
    std::vector<fixtures::Raster> frames(60, blank);
    frames[0] = text;
    std::vector<ConversionProgress> reports;
    const auto document = Extractor::extract(
        fixtures::tiff(frames, 100), "many.tif", [&](const auto& report) { reports.push_back(report); });
    EXPECT_EQ(document.pages.size(), 50u);
    ASSERT_EQ(reports.size(), 50u);
    EXPECT_EQ(reports.back(),
              (ConversionProgress{ConversionProgress::Phase::recognizing, 50, 50, 49.0 / 50}));
}

TEST(OCRTest, MovesTheFractionWhileAPageIsRecognised) {
    // Tesseract's monitor counts the lines it has read, so the picture has several.
    const RecognitionWorkers oneAtATime(1);
    const std::vector<std::string> lines(8, std::string(coffeeLine));
    std::vector<ConversionProgress> reports;
    (void)Extractor::extract(fixtures::png(fixtures::textRaster(lines, 200), 200),
                             "receipt.png",
                             [&](const ConversionProgress& report) { reports.push_back(report); });
    ASSERT_GE(reports.size(), 4u) << testing::PrintToString(reports);
    EXPECT_EQ(reports[0], (ConversionProgress{ConversionProgress::Phase::recognizing, 1, 1, 0.0}));
    for (std::size_t i = 1; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].phase, ConversionProgress::Phase::recognizing);
        EXPECT_EQ(reports[i].page, 1);
        EXPECT_GT(reports[i].fraction, reports[i - 1].fraction);
        EXPECT_LT(reports[i].fraction, 1.0);
        EXPECT_EQ(reports[i].pagesDone, std::nullopt);  // one page at a time: the page says it all
    }
}

TEST(OCRTest, RecognisesOnTheCallingThreadAlone) {
    // Tesseract's OpenMP loops would start threads of their own and keep them for the next
    // loop; the process starts once, with no limit in its environment, and so must set it.
    ASSERT_EQ(std::getenv("OMP_THREAD_LIMIT"), nullptr);
    RecogniserPool pool(1,
                        RecogniserPool::defaultIdleLimit,
                        RecogniserPool::preferredModels(),
                        std::make_unique<ManualIdleTimer>());
    const RecogniserPool::Scope scope(pool);
    const fixtures::Raster raster = fixtures::textRaster({std::string(coffeeLine)}, 300);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image.has_value());
    const auto threads = [] {
        const std::filesystem::directory_iterator tasks("/proc/self/task");
        return std::distance(begin(tasks), end(tasks));
    };
    const auto before = threads();
    EXPECT_EQ(Recogniser::recognise(*image, 300).size(), 4u);
    EXPECT_EQ(threads(), before);
}

// Issue 59: every recogniser held all ten languages' models, which made it large and slow.
TEST(OCRTest, ReadsLaterPagesInTheLanguagesTheFirstTaughtAndAPoorOneInAll) {
    std::vector<std::string> loaded;
    RecogniserPool pool(
        1,
        RecogniserPool::defaultIdleLimit,
        [&loaded](const std::string& languages) {
            loaded.push_back(languages);
            return Recogniser::loadEngine(languages);
        },
        std::make_unique<ManualIdleTimer>());
    const RecogniserPool::Scope scope(pool);
    const std::vector<std::string> english(6, "Card payment Coffee Shop Bristol 4.50");
    const std::vector<std::string> norwegian(6, "Overføring til sparekonto Blåbær Kjøttdeig Ærø 4,50");
    const auto document = Extractor::extract(fixtures::pdf({fixtures::Page{.scannedLines = english},
                                                            fixtures::Page{.scannedLines = english},
                                                            fixtures::Page{.scannedLines = norwegian}}),
                                             "letters.pdf");
    // The model reading marks over letters again is one of its own, whatever the languages.
    EXPECT_THAT(loaded, ElementsAre(Recogniser::languages(), "eng", std::string(Recogniser::marksModel)));
    ASSERT_EQ(document.pages.size(), 3u);
    EXPECT_EQ(textsOf(document.pages[1]), textsOf(document.pages[0]));
    EXPECT_THAT(textsOf(document.pages[2]), testing::Contains("Overføring"));
}

TEST(OCRTest, ReadsAPictureStartedWhileTheFirstTeachesAgainInTheLanguagesItTaught) {
    RecordingPool recording(2);
    const fixtures::Raster raster = fixtures::textRaster({std::string(coffeeLine)}, 300);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image.has_value());
    DocumentLanguages document(Recogniser::languages());
    const DocumentLanguages::Turn first(document);
    ASSERT_TRUE(document.plan(first.number()).learning);  // the first page, being read to learn from
    auto meanwhile = std::async(std::launch::async, [&] {
        const DocumentLanguages::Scope readIn(document);
        return Recogniser::recognise(*image, 300);
    });
    const std::vector<RecognisedWord> taught(
        30, RecognisedWord{.text = "Kaffe", .lineConfidence = 0.5, .language = "nor"});
    // Learnt once the picture started meanwhile has begun its try with the first language.
    while (recording.loadedSoFar().empty()) std::this_thread::yield();
    document.learn(first.number(), taught);
    const auto words = meanwhile.get();
    EXPECT_EQ(words.size(), 4u);
    for (const RecognisedWord& word : words) EXPECT_EQ(word.language, "nor");
    EXPECT_THAT(recording.loadedSoFar(), ElementsAre("eng", "nor"));
}

TEST(OCRTest, TellsWhatAPicturesPartsAreReadIn) {
    // A document that has learnt Norwegian: a picture reading as surely as its first page has its
    // parts read in Norwegian; one reading poorly is read again, and its parts too, in every
    // language. Outside a document everything is read in every language.
    const fixtures::Raster raster = fixtures::textRaster({std::string(coffeeLine)}, 300);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image.has_value());
    const struct {
        const char* name;
        std::optional<double> firstConfidence;  // none: outside a document
        std::string parts;
    } cases[] = {
        {"reads as surely", 0.5, "nor"},
        {"reads poorly", 2.0, Recogniser::languages()},
        {"outside a document", std::nullopt, Recogniser::languages()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPool recording(1);
        DocumentLanguages document(Recogniser::languages());
        learnNorwegian(document, c.firstConfidence.value_or(0));
        std::string parts;
        {
            const DocumentLanguages::Scope readIn(c.firstConfidence ? &document : nullptr);
            EXPECT_EQ(Recogniser::recognise(*image, 300, {}, &parts).size(), 4u);
        }
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(OCRTest, CallsAPDFScannedWhenAtLeastHalfItsPagesWereRecognised) {
    const fixtures::Page scanned{.scannedLines = {std::string(coffeeLine)}};
    const fixtures::Page text{
        .words = {fixtures::Word{.x = 72, .baseline = 100, .text = "A page of real text, long enough"}}};
    EXPECT_EQ(Extractor::extract(fixtures::pdf({scanned, scanned}), "a.pdf").kind, DocumentKind::scannedPDF);
    EXPECT_EQ(Extractor::extract(fixtures::pdf({scanned, text}), "b.pdf").kind, DocumentKind::scannedPDF);
    EXPECT_EQ(Extractor::extract(fixtures::pdf({scanned, text, text}), "c.pdf").kind, DocumentKind::pdf);
}

TEST(OCRTest, StopsBetweenPagesWhenCancelledFromAnotherThread) {
    const std::vector<fixtures::Page> pages(10, fixtures::Page{.scannedLines = {"12/03 RENT 900.00"}});
    const Bytes pdf = fixtures::pdf(pages);
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable changed;
    bool pageThreeStarted = false;
    std::vector<ConversionProgress> reports;

    // The canceller waits for page 3's recognition to be announced, then asks the task to stop.
    std::jthread canceller([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return pageThreeStarted; });
        stop.request_stop();
        changed.notify_all();
    });
    const auto onProgress = [&](const ConversionProgress& report) {
        reports.push_back(report);
        if (report.phase == ConversionProgress::Phase::recognizing && report.page == 3) {
            std::unique_lock lock(mutex);
            pageThreeStarted = true;
            changed.notify_all();
            changed.wait(lock, [&] { return stop.stop_requested(); });
        }
    };
    const platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)Extractor::extract(pdf, "long-scan.pdf", onProgress), platform::Cancelled);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().page, 3);
}

TEST(OCRTest, StartsNoPageBeyondTheWorkersAheadWhenCancelledDuringPageThree) {
    // Two workers: while page 3 is announced, two pages may wait for recognition and two more
    // be done, pages 3 to 6; never page 7.
    const RecognitionWorkers workers(2);
    const std::vector<fixtures::Page> pages(10, fixtures::Page{.scannedLines = {"12/03 RENT 900.00"}});
    const Bytes pdf = fixtures::pdf(pages);
    std::stop_source stop;
    std::vector<ConversionProgress> reports;
    const platform::TaskScope scope(stop.get_token());
    ASSERT_EQ(setenv("MIROVAN_DEBUG_OCR", "", 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_THROW((void)Extractor::extract(pdf,
                                          "long-scan.pdf",
                                          [&](const ConversionProgress& report) {
                                              reports.push_back(report);
                                              if (report.phase == ConversionProgress::Phase::recognizing &&
                                                  report.page == 3) {
                                                  stop.request_stop();
                                              }
                                          }),
                 platform::Cancelled);
    // The call has waited for the pages that had started, so each one's trace line is in.
    const std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("MIROVAN_DEBUG_OCR");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().page, 3);
    EXPECT_NE(trace.find("ocr page 0:"), std::string::npos) << trace;
    for (int page = 7; page < 10; ++page) {
        EXPECT_EQ(trace.find("ocr page " + std::to_string(page) + ":"), std::string::npos) << trace;
    }
}

TEST(OCRTest, StopsBetweenImageFramesWhenCancelled) {
    const fixtures::Raster blank{64, 64, std::vector<std::uint8_t>(64u * 64u, 255)};
    std::stop_source stop;
    std::vector<std::int64_t> frames;
    const platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)Extractor::extract(fixtures::tiff({blank, blank, blank}, 100),
                                          "scan.tif",
                                          [&](const ConversionProgress& report) {
                                              frames.push_back(report.page);
                                              stop.request_stop();
                                          }),
                 platform::Cancelled);
    EXPECT_EQ(frames, std::vector<std::int64_t>{1});
}

TEST(OCRTest, WritesTheTraceWhenTheVariableIsSetEvenEmpty) {
    ASSERT_EQ(setenv("MIROVAN_DEBUG_OCR", "", 1), 0);
    testing::internal::CaptureStderr();
    const Bytes pdf = fixtures::pdf({fixtures::Page{.scannedLines = {std::string(coffeeLine)}}});
    (void)Extractor::extract(pdf, "traced.pdf");
    const std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("MIROVAN_DEBUG_OCR");
    EXPECT_EQ(trace, "ocr page 0: items 4 strip false missingDates false\n");
}

// The two tests and the strip merge work on words alone; these build the words directly.
TextItem word(std::string text, double x, double y, double width = 30, double height = 10) {
    return TextItem{.text = std::move(text),
                    .rect = Rect{.x = x, .y = y, .width = width, .height = height},
                    .page = 0,
                    .source = TextSource::ocr,
                    .confidence = 0.9};
}

TEST(OCRTest, SeesAMissedStripInManyAmountsAndFewWords) {
    const auto wordsWith = [](int plainWords) {
        std::vector<TextItem> words;
        for (int i = 0; i < 20; ++i) words.push_back(word("1,234.5" + std::to_string(i % 10), 400, 20.0 * i));
        for (int i = 0; i < plainWords; ++i) words.push_back(word("Grocery", 100, 20.0 * i));
        words.push_back(word("Café", 100, 500));  // three letters and an accent: four letters
        for (const char* month : {"March", "Januar,", "Dezember"}) words.push_back(word(month, 100, 520));
        return words;
    };
    EXPECT_TRUE(OCR::looksLikeMissedStrip(wordsWith(8)));   // 20 > 2 × 9
    EXPECT_FALSE(OCR::looksLikeMissedStrip(wordsWith(9)));  // 20 is not above 2 × 10
    EXPECT_FALSE(OCR::looksLikeMissedStrip({}));
}

/// Twelve lines with an amount each; `dates[i]` date words on line i; a header word when asked.
std::vector<TextItem> amountLines(const std::vector<int>& dates, bool dateHeader) {
    std::vector<TextItem> words;
    if (dateHeader) words.push_back(word("Date", 50, 0));
    for (std::size_t line = 0; line < dates.size(); ++line) {
        const double y = 20.0 * static_cast<double>(line + 1);
        for (int i = 0; i < dates[line]; ++i)
            words.push_back(word("12/0" + std::to_string(i + 1), 50 + 40.0 * i, y));
        words.push_back(word("Shop", 150, y + 1));
        words.push_back(word("$45.00", 400, y - 1));
    }
    return words;
}

TEST(OCRTest, SeesMissingDatesInAmountLines) {
    const struct {
        const char* name;
        std::vector<int> dates;
        bool header;
        bool expected;
    } cases[] = {
        {"eleven lines never fire", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false},
        {"header and eight of twelve undated", {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, true, true},
        {"header and three of twelve undated", {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}, true, false},
        {"three undated below the quartile", {1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}, false, false},
        {"four undated below the quartile", {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, false, true},
        {"no dates at all without a header", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
    };
    for (const auto& [name, dates, header, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OCR::hasMissingDates(amountLines(dates, header)), expected);
    }
}

TEST(OCRTest, CountsADateWrittenWithItsMonthsNameAsADate) {
    // Every page of a statement dated "02 Jan 2024" read again in strips, as if its dates were missed.
    const auto lines = [](const std::vector<std::string>& before) {
        std::vector<TextItem> words{word("Date", 50, 0)};
        for (int line = 0; line < 12; ++line) {
            const double y = 20.0 * (line + 1);
            double x = 50;
            for (const std::string& text : before) {
                words.push_back(word(text, x, y));
                x += 40;
            }
            words.push_back(word("Shop", x + 100, y + 1));
            words.push_back(word("$45.00", 400, y - 1));
        }
        return words;
    };
    const struct {
        const char* name;
        std::vector<std::string> before;
        bool missing;
    } cases[] = {
        {"day, month and year", {"02", "Jan", "2024"}, false},
        {"day and month", {"14", "MAR"}, false},
        {"month before its day", {"Sept", "3,"}, false},
        {"one word", {"02JAN"}, false},
        {"with dashes", {"2-Jan-24"}, false},
        {"a number beside a word", {"UNIT", "4", "MILL"}, true},
        {"a month without its day", {"Jan", "2024"}, true},
        {"nothing", {}, true},
    };
    for (const auto& [name, before, missing] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OCR::hasMissingDates(lines(before)), missing);
    }
}

TEST(OCRTest, TakesNoAmountUnderAHundredForADate) {
    // A British statement's small amounts ("81.69") counted as a second date on their lines, so the
    // lines with larger ones seemed to miss theirs, and every page was read again in strips.
    const auto lines = [](const std::string& date, const std::string& small) {
        std::vector<TextItem> words{word("Date", 50, 0)};
        for (int line = 0; line < 12; ++line) {
            const double y = 20.0 * (line + 1);
            if (!date.empty()) words.push_back(word(date, 50, y));
            words.push_back(word("Shop", 150, y + 1));
            words.push_back(word(line % 2 == 0 ? small : "1,234.56", 400, y - 1));
        }
        return words;
    };
    const struct {
        const char* name;
        std::string date;
        std::string small;
        bool missing;
    } cases[] = {
        {"dated lines, some with an amount under a hundred", "12/05", "81.69", false},
        {"amounts that are no day and month", "12/05", "3.50", false},
        {"undated lines with amounts under a hundred", "", "81.69", true},
        {"an amount that could be a date still counts as one", "12/05", "10.10", true},
    };
    for (const auto& [name, date, small, missing] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OCR::hasMissingDates(lines(date, small)), missing);
    }
}

TEST(OCRTest, GivesRecognisedWordsTheBoxesThePDFGivesTheSameText) {
    // Issue 59: boxes tight to the ink made a line of capitals and digits about two thirds as
    // tall as the PDF's, so the space in "01 Mar 2024" cut the date in two and its row was lost.
    const std::vector<std::string> lines = {
        "01 MAR 2024 TO J BLOGGS 53.96", "3 mrt overboeking naar zee 4.50", "Grocery Market Oslo 12,345.67"};
    fixtures::Page page;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        page.words.push_back(fixtures::Word{
            .x = 72, .baseline = 100 + 30.0 * static_cast<double>(line), .text = lines[line], .points = 10});
    }
    const Bytes text = fixtures::pdf({page});
    const std::vector<TextItem> printed = Extractor::extract(text, "text.pdf").pages.at(0).items;
    const fixtures::Raster raster = fixtures::scannedPicture(text, 0, 300);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    const std::vector<TextItem> recognised = OCR::recognise(*image, 612, 792, 0);

    ASSERT_EQ(printed.size(), 17u);
    for (const TextItem& word : printed) {
        SCOPED_TRACE(word.text);
        const auto found = std::find_if(recognised.begin(), recognised.end(), [&](const TextItem& candidate) {
            return candidate.text == word.text;
        });
        ASSERT_NE(found, recognised.end());
        const double height = word.rect.height;
        EXPECT_NEAR(found->rect.height, height, 0.1 * height);
        EXPECT_NEAR(found->rect.y, word.rect.y, 0.1 * height);
        EXPECT_NEAR(found->rect.x, word.rect.x, 0.1 * height);
    }
}

TEST(OCRTest, LeavesOutSpecksReadAsCharacters) {
    // Issue 59: dust between the columns of a scan came back as ".", "'" or "-" words that
    // joined dates, descriptions and amounts; the hyphen and colon of the print stay.
    fixtures::Raster raster = fixtures::textRaster(
        {"03/01" + std::string(12, ' ') + "COFFEE SHOP" + std::string(12, ' ') + "4.50",
         "Fee - waived" + std::string(12, ' ') + "Ref: 12" + std::string(12, ' ') + "2.00"},
        300);
    const auto speck = [&](int centreX, int centreY) {
        for (int y = centreY - 1; y <= centreY + 1; ++y) {
            for (int x = centreX - 1; x <= centreX + 1; ++x)
                raster.grey[static_cast<std::size_t>(y) * raster.width + x] = 0;
        }
    };
    // In the gaps of both lines, at the height of the letters and at the baseline, and between them.
    speck(400, 285);
    speck(950, 299);
    speck(600, 337);
    speck(620, 373);
    speck(1000, 360);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    std::vector<std::string> texts;
    for (const TextItem& word : OCR::recognise(*image, raster.width * 0.24, raster.height * 0.24, 0))
        texts.push_back(word.text);
    EXPECT_THAT(texts,
                ElementsAre("03/01", "COFFEE", "SHOP", "4.50", "Fee", "-", "waived", "Ref:", "12", "2.00"));
}

TEST(OCRTest, JudgesAWordByItsLettersAndDigitsNotTheMarksSpecksBesideItReadAs) {
    // Issue 69: dust beside a date or an amount reads as a mark glued to it ("\u2018174.49") that
    // makes the word unsure as a whole, though its digits are sure: every page of a speckled scan
    // had a word read again in every language, for nothing the languages could change.
    // Two pages of the speckled twenty-page scan, drawn for recognition as the extractor draws them.
    fixtures::StatementLayout layout = fixtures::twentyPageStatement();
    layout.rows.resize(2 * layout.rowsPerPage);
    const std::optional<OCR::RenderedPage> rendered =
        drawnForRecognition(fixtures::scannedStatementPDF(layout, 200, fixtures::lightSpeckle()), 1);
    ASSERT_TRUE(rendered);
    // Read in the languages its first page taught, as the pages after it are.
    DocumentLanguages document(Recogniser::languages());
    {
        const DocumentLanguages::Turn first(document);
        ASSERT_TRUE(document.plan(first.number()).learning);
        std::vector<RecognisedWord> taught;
        for (const char* language : {"eng", "nor", "fra"})
            taught.insert(taught.end(),
                          20,
                          RecognisedWord{.text = "Coffee", .lineConfidence = 0.5, .language = language});
        document.learn(first.number(), taught);
    }
    const DocumentLanguages::Scope readIn(document);
    std::vector<std::string> unsure;
    for (const RecognisedWord& word :
         Recogniser::recognise(rendered->image, static_cast<int>(Extractor::ocrDPI))) {
        if (DocumentLanguages::readsUnsurely(word)) unsure.push_back(word.text);
    }
    EXPECT_THAT(unsure, testing::IsEmpty());
}

TEST(OCRTest, ReadsAWordReadUnsurelyAgainAloneInEveryLanguage) {
    // Issue 69: the learnt languages must not decide what is read. A word or figure they read
    // unsurely is read again alone in every language, whose reading takes its place where it is
    // sure and says other letters or digits; one that differs only in marks, as a speck beside a
    // word reads, stays, and a word read surely is not read again.
    RecordingPool recording(1);
    const fixtures::Raster raster = fixtures::textRaster({"Card payment Coffee Shop 4.50"}, 300);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    std::vector<RecognisedWord> words = Recogniser::recognise(*image, 300);
    std::vector<std::string> texts;
    for (const RecognisedWord& word : words) texts.push_back(word.text);
    ASSERT_THAT(texts, ElementsAre("Card", "payment", "Coffee", "Shop", "4.50"));
    // As the learnt languages might have read them.
    words[1].text = "paymant";
    words[2].text = "Cottee";
    words[2].confidence = 0.3;
    words[3].text = "\u2018Shop";
    words[3].confidence = 0.3;
    words[4].text = "4.5O";
    words[4].confidence = 0.3;
    texts.clear();
    for (const RecognisedWord& word :
         Recogniser::readUnsureWordsAgain(Recogniser::languages(), *image, 300, words))
        texts.push_back(word.text);
    EXPECT_THAT(texts, ElementsAre("Card", "paymant", "Coffee", "\u2018Shop", "4.50"));
    EXPECT_THAT(recording.loadedSoFar(), ElementsAre(Recogniser::languages()));
}

TEST(OCRTest, ReadsThePrintNoRecognisedWordCoversIntoItsPlace) {
    // Issue 69: the layout analysis dropped a column of figures standing sparse between wider
    // ones, its heading with it, and boxed "17.00" as "17.". The print is on the page all the
    // same: read alone, a figure goes back on its line in its place, and the cents join theirs.
    RecordingPool recording(1);
    const fixtures::Raster raster =
        fixtures::textRaster({"Gutschrift 0.60 22,346.86", "Miete 17.00 22,332.84"}, 300);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    const std::vector<RecognisedWord> read = Recogniser::recognise(*image, 300);
    ASSERT_THAT(textsOf(read), ElementsAre("Gutschrift", "0.60", "22,346.86", "Miete", "17.00", "22,332.84"));
    // Nothing is left unread: nothing changes.
    EXPECT_EQ(textsOf(Recogniser::readUnreadInk(Recogniser::languages(), *image, 300, read)), textsOf(read));

    std::vector<RecognisedWord> missed = read;
    missed[4].text = "17.";
    missed[4].right = missed[4].left + (missed[4].right - missed[4].left) / 2;
    missed.erase(missed.begin() + 1);
    const std::vector<RecognisedWord> mended =
        Recogniser::readUnreadInk(Recogniser::languages(), *image, 300, missed);
    EXPECT_THAT(textsOf(mended),
                ElementsAre("Gutschrift", "0.60", "22,346.86", "Miete", "17.00", "22,332.84"));
    ASSERT_EQ(mended.size(), read.size());
    EXPECT_EQ(mended[1].line, read[0].line);
    EXPECT_NEAR(mended[4].right, read[4].right, 2);
}

TEST(OCRTest, ReadsTheMinusBeforeAFigureNoRecognisedWordCoversAsItsSign) {
    // A column of debits the layout analysis dropped, each printed a space after its minus
    // ("- 75.43"): read alone, the figure kept its digits and lost its sign. Close before the
    // figure or a wide space before it, the minus is the figure's.
    RecordingPool recording(1);
    for (const char* line :
         {"Miete -17.00 22,332.84", "Miete - 17.00 22,332.84", "Miete -   17.00 22,332.84"}) {
        SCOPED_TRACE(line);
        const fixtures::Raster raster = fixtures::textRaster({line}, 300);
        const auto image = greyImageOf(raster);
        ASSERT_TRUE(image);
        std::vector<RecognisedWord> missed = Recogniser::recognise(*image, 300);
        ASSERT_GE(missed.size(), 3u);
        EXPECT_EQ(missed.front().text, "Miete");
        EXPECT_EQ(missed.back().text, "22,332.84");
        missed.erase(missed.begin() + 1, missed.end() - 1);
        EXPECT_THAT(textsOf(Recogniser::readUnreadInk(Recogniser::languages(), *image, 300, missed)),
                    ElementsAre("Miete", "-17.00", "22,332.84"));
    }
}

TEST(OCRTest, GivesBackTheMarksOverLettersAnotherLanguagesModelLeftOut) {
    // Issue 69: read first in English, "Überweisung" came out "Uberweisung" and "Müller" "Muller",
    // sure of every letter. Read again with the model of every Latin-script language, a word gets
    // its marks back when a model of a language that writes them reads them too; a speck over a
    // letter reads as a mark in that model, and no language writes "Ċoffee".
    RecordingPool recording(1);
    fixtures::Raster raster = fixtures::textRaster({"Überweisung Müller façade", "Crème Coffee 12.50"}, 300);
    const auto clean = greyImageOf(raster);
    ASSERT_TRUE(clean);
    const std::vector<RecognisedWord> read = Recogniser::recognise(*clean, 300);
    ASSERT_THAT(textsOf(read), ElementsAre("Überweisung", "Müller", "façade", "Crème", "Coffee", "12.50"));

    // A word of the word list of the model that read it is read again only on a page where
    // another word shows marks that were left out.
    const struct {
        const char* name;
        std::vector<std::string> firstRead;
        std::vector<bool> fromDictionary;
        std::vector<std::string> kept;
    } cases[] = {
        {"marks left out",
         {"Uberweisung", "Muller", "facade", "Créme", "Coffee", "12.50"},
         {false, false, false, false, false, false},
         {"Überweisung", "Müller", "façade", "Crème", "Coffee", "12.50"}},
        {"other letters than the print's",
         {"Uberweisunq", "Müller", "façade", "Crème", "Coffee", "12.50"},
         {false, false, false, false, false, false},
         {"Uberweisunq", "Müller", "façade", "Crème", "Coffee", "12.50"}},
        {"only a word of the word list without its marks",
         {"Überweisung", "Müller", "facade", "Crème", "Coffee", "12.50"},
         {false, false, true, false, true, false},
         {"Überweisung", "Müller", "facade", "Crème", "Coffee", "12.50"}},
        {"a word of the word list beside one that left its marks out",
         {"Uberweisung", "Müller", "facade", "Crème", "Coffee", "12.50"},
         {false, false, true, false, true, false},
         {"Überweisung", "Müller", "façade", "Crème", "Coffee", "12.50"}},
    };
    std::vector<RecognisedWord> unmarked = read;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t index = 0; index < unmarked.size(); ++index) {
            unmarked[index].text = c.firstRead[index];
            unmarked[index].fromDictionary = c.fromDictionary[index];
        }
        EXPECT_EQ(textsOf(Recogniser::readMarksOverLetters(*clean, 300, unmarked)), c.kept);
    }

    // A speck over the C of "Coffee", which that model reads as "Ċoffee".
    const RecognisedWord& coffee = read[4];
    const int height = coffee.bottom - coffee.top;
    const int speckLeft = coffee.left + height / 3;
    const int speckTop = coffee.top - height / 6;
    for (int y = speckTop; y < speckTop + height / 6; ++y) {
        for (int x = speckLeft; x < speckLeft + height / 6; ++x)
            raster.grey[static_cast<std::size_t>(y) * raster.width + x] = 0;
    }
    const auto speckled = greyImageOf(raster);
    ASSERT_TRUE(speckled);
    std::vector<RecognisedWord> readAgain = read;
    for (RecognisedWord& word : readAgain) word.fromDictionary = false;
    EXPECT_EQ(textsOf(Recogniser::readMarksOverLetters(*speckled, 300, readAgain)), textsOf(read));
}

TEST(OCRTest, FreesFiguresOfTheMarksSpecksAddToThem) {
    // Issue 69: on a speckled scan, 33 rows were left out for dates read with a speck beside them
    // ("„14.01.2024", "12.07.2024:") or a stop read as a colon or comma, and an amount with a
    // quote before it was unreadable. Signs, brackets and words stay as read.
    const struct {
        const char* read;
        const char* kept;
    } cases[] = {
        {"\u201e14.01.2024", "14.01.2024"},
        {"\u201814.01.2024", "14.01.2024"},
        {"\"14.02.2024", "14.02.2024"},
        {"-28.05.2024", "28.05.2024"},
        {"12.07.2024:", "12.07.2024"},
        {"_03.09.2024.", "03.09.2024"},
        {"09:02.2024", "09.02.2024"},
        {"18.12,2024", "18.12.2024"},
        {"3/1;24", "3/1/24"},
        {"2024-08-24,", "2024-08-24"},
        {"\u201c412.78", "412.78"},
        {"'1,234.56", "1,234.56"},
        {"-412.78", "-412.78"},
        {"(412.78)", "(412.78)"},
        {"412.78-", "412.78-"},
        {"12.05.", "12.05."},
        {"\"12.05.", "\"12.05."},
        {"09:02", "09:02"},
        {"1,234.56", "1,234.56"},
        {"\u201eShop", "\u201eShop"},
        {"28.05.2024", "28.05.2024"},
        {"\u201e364,31", "\u201e364,31"},
        {"-\u20146", "-6"},
        {"\u2212-1,234.56", "-1,234.56"},
        {"--", "--"},
        {"-\u2014Shop", "-\u2014Shop"},
    };
    std::vector<RecognisedWord> words;
    for (const auto& c : cases) words.push_back(RecognisedWord{.text = c.read, .line = words.size()});
    const std::vector<RecognisedWord> kept = OCR::withoutMarksAroundFigures(words);
    ASSERT_EQ(kept.size(), words.size());
    for (std::size_t index = 0; index < kept.size(); ++index) {
        SCOPED_TRACE(cases[index].read);
        EXPECT_EQ(kept[index].text, cases[index].kept);
    }
    // After digits on its line, the quote is the figure's thousands separator.
    const std::vector<RecognisedWord> apart = OCR::withoutMarksAroundFigures(
        {RecognisedWord{.text = "24", .line = 3}, RecognisedWord{.text = "'364.31", .line = 3}});
    EXPECT_EQ(apart[1].text, "'364.31");
}

TEST(OCRTest, ReadsABarBetweenWordsAgainWithThem) {
    // Issue 69: a bar between two words a space from each is read again with them, where the reading
    // of a whole page read the "J" of "TO J BLOGGS" as a bar in a face whose J has a short hook
    // (ScannedStatementTest, the twelve pages with details), its box holding the stem alone. A bar
    // printed between words reads as a bar there too, and stays one.
    RecordingPool recording(1);
    const fixtures::Raster raster = fixtures::textRaster({"TO J BLOGGS", "AMAZON | MARKETPLACE"}, 300);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    const std::vector<RecognisedWord> read = Recogniser::recognise(*image, 300);
    EXPECT_THAT(textsOf(read), ElementsAre("TO", "J", "BLOGGS", "AMAZON", "|", "MARKETPLACE"));
    EXPECT_EQ(textsOf(Recogniser::readBarsBetweenWordsAgain(Recogniser::languages(), *image, 300, read)),
              textsOf(read));
    // The J read as a bar, boxed as its stem: read again with the words beside it, hook and all.
    std::vector<RecognisedWord> barred = read;
    barred[1].text = "|";
    barred[1].left = barred[1].right - 3;
    EXPECT_THAT(textsOf(Recogniser::readBarsBetweenWordsAgain(Recogniser::languages(), *image, 300, barred)),
                ElementsAre("TO", "J", "BLOGGS", "AMAZON", "|", "MARKETPLACE"));
}

TEST(OCRTest, WidensABoxOverTheInkItsEdgeCutsThrough) {
    // A line 40 pixels high: a dash, a "7" (its bar from x 60 to 80, its stem from 74 to 80) and
    // the next figure's ink from 100; a rule under the last word that runs on either side of it.
    constexpr int width = 300;
    constexpr int height = 60;
    std::vector<unsigned char> paper(static_cast<std::size_t>(width) * height, 255);
    const auto ink = [&](int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            std::fill_n(paper.begin() + y * width + left, right - left, static_cast<unsigned char>(0));
    };
    ink(30, 28, 42, 32);    // the dash
    ink(60, 10, 80, 15);    // the 7's bar
    ink(74, 15, 80, 50);    // its stem
    ink(100, 10, 140, 50);  // the next figure
    ink(180, 10, 220, 50);  // a word
    ink(150, 48, 300, 50);  // a rule under it, to the picture's edge
    const std::optional<GreyImage> image = GreyImage::fromGreyBytes(paper.data(), width, height, width);
    ASSERT_TRUE(image);
    const auto word = [](std::string text, int left, int right) {
        return RecognisedWord{.text = std::move(text), .left = left, .top = 10, .right = right, .bottom = 50};
    };
    const std::vector<RecognisedWord> boxed = Recogniser::withBoxesOverTheirInk(
        *image, {word("-", 30, 42), word("7", 73, 80), word("558,96", 101, 130), word("TOTAL", 185, 215)});

    const auto edges = [&](std::size_t index) { return std::pair{boxed[index].left, boxed[index].right}; };
    EXPECT_EQ(edges(0), std::pair(30, 42));    // its box held its ink
    EXPECT_EQ(edges(1), std::pair(60, 80));    // over the bar its stem's box cut through
    EXPECT_EQ(edges(2), std::pair(101, 140));  // to where its ink ends; a pixel of it left alone
    EXPECT_EQ(edges(3), std::pair(185, 215));  // the rule runs on past half its height either side
}

TEST(OCRTest, KeepsPrintInALightGrey) {
    // Words are weighed for ink, to leave out marks the recogniser reads from blank paper and to
    // part initials it runs together: print in a light grey is print all the same.
    RecordingPool recording(1);
    fixtures::Raster raster = fixtures::textRaster({"TO J BLOGGS 12.50", "FROM A N OTHER 7.25"}, 300);
    for (std::uint8_t& pixel : raster.grey) pixel = static_cast<std::uint8_t>(160 + pixel * 95 / 255);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    EXPECT_THAT(textsOf(Recogniser::recognise(*image, 300)),
                ElementsAre("TO", "J", "BLOGGS", "12.50", "FROM", "A", "N", "OTHER", "7.25"));
}

TEST(OCRTest, ReadsInitialsASpaceApartAsWordsOfTheirOwn) {
    // Issue 69: the recogniser ran initials a space apart together ("FROM A N OTHER" read as
    // "FROM AN OTHER"), though the gap between them is as wide as the line's other spaces. A page
    // of a statement in Nimbus Sans, Helvetica's widths, drawn for recognition as a PDF viewer
    // draws it.
    fixtures::StatementLayout layout = fixtures::detailsStatement(40);
    layout.font = "Nimbus Sans";
    for (fixtures::StatementRow& row : layout.rows) {
        if (row.cells[1] == "FROM A SMITH") row.cells[1] = "FROM A N OTHER";
    }
    const std::optional<OCR::RenderedPage> rendered = drawnForRecognition(fixtures::statementPDF(layout), 0);
    ASSERT_TRUE(rendered);
    const std::vector<TextItem> words = OCR::recognise(rendered->image, rendered->width, rendered->height, 0);
    std::vector<std::string> afterFrom;
    for (std::size_t index = 0; index + 3 < words.size(); ++index) {
        if (words[index].text != "FROM") continue;
        afterFrom.push_back(words[index + 1].text + "|" + words[index + 2].text + "|" +
                            words[index + 3].text);
    }
    EXPECT_THAT(afterFrom, testing::Each(std::string("A|N|OTHER")));
    EXPECT_EQ(afterFrom.size(), 4u);
}

TEST(OCRTest, StripPassPlacesWordsAtTheirPagePositions) {
    // A 1300-pixel line with a word near each end: the first strip (0 … 390 px) holds one,
    // the last (910 … 1300 px) the other. Nothing is known yet, so both are added.
    const fixtures::Raster raster = fixtures::textRaster({"COFFEE" + std::string(78, ' ') + "SHOP"}, 200);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    const double width = raster.width * 72.0 / 200;
    const double height = raster.height * 72.0 / 200;
    const std::vector<TextItem> whole = OCR::recognise(*image, width, height, 7);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].text, "COFFEE");
    EXPECT_EQ(whole[1].text, "SHOP");
    EXPECT_GT(whole[1].rect.x, width * 0.7);

    std::vector<TextItem> words;
    OCR::addStripWords(*image, width, height, 7, words);
    ASSERT_EQ(words.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(whole[i].text);
        EXPECT_EQ(words[i].text, whole[i].text);
        EXPECT_EQ(words[i].page, 7);
        EXPECT_NEAR(words[i].rect.x, whole[i].rect.x, 1.5);
        EXPECT_NEAR(words[i].rect.y, whole[i].rect.y, 1.5);
    }
    // Found again, the words overlap what is held and are not added twice.
    OCR::addStripWords(*image, width, height, 7, words);
    EXPECT_EQ(words.size(), 2u);
}

TEST(OCRTest, ReadsTheStripsOnOtherThreadsInTheDocumentsLanguages) {
    // The document has learnt Norwegian: the strips, read on the pool's threads, are read in it.
    // A word lies wholly inside each strip, so none reads poorly and is read in every language.
    const RecognitionWorkers workers(3);
    RecordingPool recording(3);
    DocumentLanguages document(Recogniser::languages());
    learnNorwegian(document, 0.5);
    const fixtures::Raster raster = fixtures::textRaster({stripLine}, 200);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    std::vector<TextItem> words;
    {
        const DocumentLanguages::Scope readIn(document);
        OCR::addStripWords(*image, raster.width * 72.0 / 200, raster.height * 72.0 / 200, 7, words);
    }
    std::vector<std::string> texts;
    for (const TextItem& word : words) texts.push_back(word.text);
    EXPECT_THAT(texts, ElementsAre("COFFEE", "SHOP", "RENT", "BREAD", "MILK"));
    EXPECT_THAT(recording.loadedSoFar(), testing::Each(std::string("nor")));
    EXPECT_FALSE(recording.loadedSoFar().empty());
}

TEST(OCRTest, ReadsStripsInThePagesLanguagesAloneWhenGiven) {
    // Strips read less surely than the document's first page. Read as the document says, they
    // are read again in every language; given the languages their page was read in, never.
    const fixtures::Raster raster = fixtures::textRaster({stripLine}, 200);
    const auto image = greyImageOf(raster);
    ASSERT_TRUE(image);
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "languages given" : "the document's");
        const RecognitionWorkers workers(3);
        RecordingPool recording(3);
        DocumentLanguages document(Recogniser::languages());
        learnNorwegian(document, 2.0);
        std::vector<TextItem> words;
        {
            const DocumentLanguages::Scope readIn(document);
            OCR::addStripWords(*image,
                               raster.width * 72.0 / 200,
                               raster.height * 72.0 / 200,
                               7,
                               words,
                               {},
                               given ? std::string("nor") : std::string());
        }
        EXPECT_EQ(words.size(), 5u);
        const auto loaded = recording.loadedSoFar();
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), Recogniser::languages()) > 0, !given);
    }
}

TEST(OCRTest, JoinsFiguresSplitAtTheirSeparator) {
    // Issue 69: in a font of fixed widths the recogniser reads "25,779." and "80" apart, often as
    // lines of their own, and the amount is lost. Digits 30 pixels high; a word's own space is
    // wider than 28 pixels.
    const auto at = [](std::string text, int left, int right, int top = 100, int height = 30) {
        return RecognisedWord{
            .text = std::move(text), .left = left, .top = top, .right = right, .bottom = top + height};
    };
    const struct {
        const char* name;
        std::vector<RecognisedWord> words;
        std::vector<std::string> joined;
    } cases[] = {
        {"after the point", {at("\u00A325,779.", 0, 200), at("80", 214, 260)}, {"\u00A325,779.80"}},
        {"after a thousands point", {at("-1.", 0, 60), at("014,08", 74, 200)}, {"-1.014,08"}},
        {"before the point", {at("2", 0, 25), at(".98", 38, 100)}, {"2.98"}},
        {"the cents on a line of their own, read first",
         {at("80", 214, 260), at("25,779.", 0, 200)},
         {"25,779.80"}},
        {"a currency written on", {at("11595,", 0, 150), at("31kr-", 162, 230)}, {"11595,31kr-"}},
        {"a currency and a credit mark written on",
         {at("16592,", 0, 150), at("45\u20acCR", 162, 250)},
         {"16592,45\u20acCR"}},
        {"the cents read again over the figure's box",
         {at("-2.410,", 0, 196), at("64", 159, 200)},
         {"-2.410,64"}},
        {"a word inside the figure's box",
         {at("-2.410,64", 0, 196), at("64", 159, 196)},
         {"-2.410,64", "64"}},
        {"the cents inside the box of a figure read up to its separator",
         {at("-2.410,", 0, 196), at("64", 159, 196)},
         {"-2.410,64"}},
        {"the separator and the cents inside the box of a figure read up to them",
         {at("-5042", 0, 250), at(",", 132, 142), at("900\u20ac", 150, 250)},
         {"-5042,900\u20ac"}},
        {"a comma after a figure", {at("12", 0, 40), at(",", 44, 50)}, {"12", ","}},
        {"a debit mark, the cents' zero read as O", {at("0.", 0, 30), at("O1DR", 42, 120)}, {"0.01DR"}},
        {"the cents' second zero read as O", {at("39441,", 0, 150), at("7Okr", 162, 240)}, {"39441,70kr"}},
        {"a word of letters after a figure", {at("12,", 0, 40), at("7Oak", 52, 120)}, {"12,", "7Oak"}},
        {"a figure split twice, its cents joined first",
         {at("32.", 0, 60), at("853,", 72, 140), at("930", 152, 200)},
         {"32.853,930"}},
        {"a date in three pieces",
         {at("01.", 0, 60), at("02.", 74, 134), at("2023", 148, 240)},
         {"01.02.2023"}},
        {"a space wide apart", {at("25,779.", 0, 200), at("80", 232, 272)}, {"25,779.", "80"}},
        {"the comma reaching below the cents, a cents' height before them",
         {at("46.506,", 0, 180, 100, 36), at("14CR", 211, 280)},
         {"46.506,14CR"}},
        {"the comma reaching below the cents, a space apart",
         {at("46.506,", 0, 180, 100, 36), at("14CR", 225, 294)},
         {"46.506,", "14CR"}},
        {"a currency after the cents", {at("12,50", 0, 100), at("EUR", 110, 170)}, {"12,50", "EUR"}},
        {"a word after a figure", {at("12.", 0, 40), at("Oak", 50, 110)}, {"12.", "Oak"}},
        {"on the next row", {at("25,779.", 0, 200), at("80", 214, 260, 140)}, {"25,779.", "80"}},
        {"a sentence's full stop", {at("Ref.", 0, 80), at("80", 90, 130)}, {"Ref.", "80"}},
        {"a date and a year", {at("12.03.", 0, 120), at("2024", 130, 220)}, {"12.03.2024"}},
        {"a date and a number", {at("12.03.", 0, 120), at("12345", 130, 250)}, {"12.03.", "12345"}},
        {"a day, the date's rest with its stop", {at("11", 0, 40), at(".10.24", 46, 160)}, {"11.10.24"}},
        {"a day, the date's rest with dashes", {at("11", 0, 40), at("-10-24", 46, 160)}, {"11-10-24"}},
        {"a day, the month with its stops", {at("17", 0, 40), at(".08.", 50, 110)}, {"17.08."}},
        {"a day and month, the year with its stop",
         {at("05.09", 0, 90), at(".2023", 100, 190)},
         {"05.09.2023"}},
        {"a date broken between the digits of its month",
         {at("09/1", 0, 70), at("1/2023", 88, 200)},
         {"09/11/2023"}},
        {"a figure and a debit written apart", {at("12", 0, 40), at("-05", 50, 110)}, {"12", "-05"}},
        {"a date and a number with a stop", {at("12.03.", 0, 120), at("12.5", 130, 200)}, {"12.03.", "12.5"}},
        {"a number, then a date", {at("11", 0, 40), at("10.10.24", 52, 200)}, {"11", "10.10.24"}},
        {"a point read as a low quotation mark",
         {at("+7,974", 0, 150), at("\u201A40", 156, 200)},
         {"+7,974.40"}},
        {"a comma read as a double one", {at("1.234", 0, 150), at("\u201E56", 156, 200)}, {"1.234,56"}},
        {"a separator read as one, no thousands before it",
         {at("7256", 0, 150), at("\u201A40", 156, 200)},
         {"7256,40"}},
        {"a thousands point read as a double one, a space after the first group",
         {at("24", 0, 40), at("\u201E364,31", 50, 200)},
         {"24.364,31"}},
        {"a thousands comma read as a single one",
         {at("7", 0, 20), at("\u201A974.40", 28, 150)},
         {"7,974.40"}},
        {"a thousands point, two groups after it",
         {at("1", 0, 20), at(".234.567,89", 28, 200)},
         {"1.234.567,89"}},
        {"a group too short for thousands",
         {at("24", 0, 40), at("\u201E36,31", 50, 200)},
         {"24", "\u201E36,31"}},
        {"a quotation opened after a figure",
         {at("12", 0, 40), at("\u201EOak", 50, 110)},
         {"12", "\u201EOak"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts;
        for (const RecognisedWord& word : OCR::joinSplitFigures(c.words)) texts.push_back(word.text);
        EXPECT_EQ(texts, c.joined);
    }
}

TEST(OCRTest, ReadsAZeroReadAsOInsideAFigureAsADigit) {
    // Issue 69: an Italian statement's "EUR0,01" and "EUR0,00" were read "EURO,01" and "EURO,00",
    // and both rows were lost. A word that is a figure once its O is a zero is mended; words that
    // are not keep their letters.
    const struct {
        const char* read;
        const char* kept;
    } cases[] = {
        {"EURO,01", "EUR0,01"},
        {"-NOKO.50", "-NOK0.50"},
        {"\u20acO,50", "\u20ac0,50"},
        {"EUR1O,00", "EUR10,00"},
        {"1OO5,00-", "1005,00-"},
        {"EURO", "EURO"},
        {"EURO 12,00", "EURO 12,00"},
        {"TOPO,50", "TOPO,50"},
        {"O,50", "O,50"},
        {"EURO,OO", "EURO,OO"},
        {"12,5O", "12,5O"},
        {"BO10.50", "BO10.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        const std::vector<RecognisedWord> words = OCR::joinSplitFigures(
            {RecognisedWord{.text = c.read, .left = 0, .top = 100, .right = 200, .bottom = 130}});
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0].text, c.kept);
    }
}

TEST(OCRTest, MergesStripWordsThatAreNewAndAwayFromInnerEdges) {
    const std::vector<TextItem> held{word("Held", 100, 100, 40, 10)};
    const struct {
        const char* name;
        TextItem stripWord;  // in strip points
        OCR::StripBound bound;
        bool added;
    } cases[] = {
        {"new word", word("New", 20, 300), {0.2, 0.5}, true},
        {"1 pt inside an inner left edge", word("Edge", 1.0, 300), {0.2, 0.5}, false},
        {"1 pt inside the page's left edge", word("Edge", 1.0, 300), {0.0, 0.3}, true},
        {"1 pt inside an inner right edge", word("Edge", 169, 300), {0.2, 0.5}, false},
        {"1 pt inside the page's right edge", word("Edge", 169, 300), {0.7, 1.0}, true},
        {"overlapping a held word by 40 %", word("Held", 100 - 50 + 24, 100, 40, 10), {0.2, 0.5}, false},
        {"overlapping a held word by 20 %", word("Held", 100 - 50 + 32, 100, 40, 10), {0.2, 0.5}, true},
    };
    for (const auto& [name, stripWord, bound, added] : cases) {
        SCOPED_TRACE(name);
        std::vector<TextItem> words = held;
        OCR::mergeStripWords({stripWord}, bound, /*stripOffset=*/50, /*stripWidth=*/200, words);
        ASSERT_EQ(words.size(), added ? 2u : 1u);
        if (added) {
            EXPECT_DOUBLE_EQ(words[1].rect.x, stripWord.rect.x + 50);
        }
    }
}
}  // namespace
}  // namespace mirovan
