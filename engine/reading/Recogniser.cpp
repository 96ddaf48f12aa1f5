#include "engine/reading/Recogniser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <leptonica/allheaders.h>
#include <malloc.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include "engine/reading/OCR.h"
#include "engine/reading/RecogniserPool.h"
#include "platform/Cancellation.h"
#include "platform/OpenMP.h"

namespace mirovan::Recogniser {
namespace {
struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};

/// Tesseract's monitor with the recognition's progress callback beside it.
struct Monitor : tesseract::ETEXT_DESC {
    const Progress* report = nullptr;
};

/// With the LSTM engine alone, Tesseract's monitor counts the word pass as its first 70 percent
/// and sets the rest at the end, without a call.
constexpr double wordPassPercent = 70;

std::vector<RecognisedWord> run(tesseract::TessBaseAPI& engine, const GreyImage& image, int dotsPerInch,
                                const Progress& progress) {
    // This thread may not have run Tesseract before: keep its parallel loops on it.
    platform::limitOpenMPThreads();
    engine.SetImage(image.pix());
    engine.SetSourceResolution(dotsPerInch);
    // Tesseract asks between words whether to stop, so a cancelled task gives up its page at once.
    Monitor monitor;
    monitor.cancel = [](void*, int) { return platform::isCancelled(); };
    if (progress) {
        monitor.report = &progress;
        monitor.progress_callback2 = [](tesseract::ETEXT_DESC* self, int, int, int, int) {
            const auto& watched = static_cast<const Monitor&>(*self);
            (*watched.report)(std::clamp(watched.progress / wordPassPercent, 0.0, 1.0));
            return true;
        };
    }
    const int status = engine.Recognize(&monitor);
    if (platform::isCancelled()) {
        engine.Clear();
        throw platform::Cancelled();
    }
    if (status != 0) {
        engine.Clear();
        throw RecognitionError("recognition failed");
    }
    std::vector<RecognisedWord> words;
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    if (iterator != nullptr && !iterator->Empty(tesseract::RIL_WORD)) {
        iterator->Begin();
        double lineConfidence = 0.0;
        int lineLeft = 0, lineTop = 0, lineRight = 0, lineBottom = 0;
        bool lineStarts = true;
        do {
            if (iterator->Empty(tesseract::RIL_WORD)) continue;
            if (lineStarts || iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                lineConfidence = std::clamp(iterator->Confidence(tesseract::RIL_TEXTLINE) / 100.0, 0.0, 1.0);
                if (!iterator->BoundingBox(
                        tesseract::RIL_TEXTLINE, &lineLeft, &lineTop, &lineRight, &lineBottom))
                    lineTop = lineBottom = 0;
                lineStarts = false;
            }
            std::unique_ptr<char[], TextDeleter> text(iterator->GetUTF8Text(tesseract::RIL_WORD));
            RecognisedWord word;
            if (text == nullptr || text[0] == '\0' ||
                !iterator->BoundingBox(
                    tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom)) {
                continue;
            }
            word.text = text.get();
            // A line without a box of its own keeps the word's.
            word.lineTop = lineBottom > lineTop ? std::min(lineTop, word.top) : word.top;
            word.lineBottom = lineBottom > lineTop ? std::max(lineBottom, word.bottom) : word.bottom;
            word.lineConfidence = lineConfidence;
            words.push_back(std::move(word));
        } while (iterator->Next(tesseract::RIL_WORD));
    }
    engine.Clear();
    return words;
}
}  // namespace

std::string_view modelForLanguage(std::string_view languageTag) {
    const std::string_view language = languageTag.substr(0, languageTag.find('-'));
    static const std::pair<std::string_view, std::string_view> models[] = {
        {"en", "eng"},
        {"nb", "nor"},
        {"no", "nor"},
        {"sv", "swe"},
        {"da", "dan"},
        {"de", "deu"},
        {"nl", "nld"},
        {"fr", "fra"},
        {"es", "spa"},
        {"it", "ita"},
        {"pt", "por"},
    };
    for (const auto& [tag, model] : models) {
        if (tag == language) return model;
    }
    return {};
}

std::string tessdataFolder() {
    // Tesseract 5 reads TESSDATA_PREFIX as the model folder itself.
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix != nullptr && prefix[0] != '\0') {
        return prefix;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::vector<std::string> installedLanguageModels(std::span<const std::string_view> languageTags) {
    const std::filesystem::path folder = tessdataFolder();
    std::vector<std::string> models;
    for (const std::string_view tag : languageTags) {
        const std::string model(modelForLanguage(tag));
        if (model.empty() || std::find(models.begin(), models.end(), model) != models.end()) continue;
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / (model + ".traineddata"), error))
            models.push_back(model);
    }
    return models;
}

const std::string& languages() {
    // The preferred languages' own models, not the single Latin-script model: measured,
    // the ten of them load in about half the Latin model's time and recognise a page faster.
    static const std::string chosen = [] {
        std::string joined;
        for (const auto& model : installedLanguageModels(OCR::preferredLanguages)) {
            if (!joined.empty()) joined += '+';
            joined += model;
        }
        return joined.empty() ? std::string("eng") : joined;
    }();
    return chosen;
}

std::unique_ptr<tesseract::TessBaseAPI> loadEngine(const std::string& languages) {
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Dictionaries off: statement words are amounts, dates and names that a dictionary
    // would "correct"; the debug file keeps Tesseract's own chatter off standard error.
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg", "debug_file"};
    std::vector<std::string> values{"0", "0", "/dev/null"};
    if (engine->Init(
            nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
        throw RecognitionError("the recognition models " + languages + " could not be loaded");
    }
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    return engine;
}

std::vector<RecognisedWord> recognise(const GreyImage& image, int dotsPerInch, const Progress& progress) {
    std::vector<RecognisedWord> words;
    {
        const RecogniserPool::Lease lease = RecogniserPool::current().acquire();
        words = run(lease.engine(), image, dotsPerInch, progress);
    }
    // The page's working memory was freed into the arena of whichever thread read it, where the
    // allocator keeps it; as the threads take turns, every arena would grow to a page's worth.
    ::malloc_trim(0);
    return words;
}

std::vector<RecognisedWord> recogniseWith(const std::string& languages, const GreyImage& image,
                                          int dotsPerInch) {
    const auto engine = loadEngine(languages);
    return run(*engine, image, dotsPerInch, {});
}
}  // namespace mirovan::Recogniser
