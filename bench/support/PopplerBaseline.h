#pragma once

#include <memory>
#include <span>

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <benchmark/benchmark.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

namespace bench {
/// poppler-cpp's bare word list of every page: the wrapper converts each word through iconv.
inline void popplerWordLists(std::span<const unsigned char> pdf) {
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(pdf.data()), static_cast<int>(pdf.size())));
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        benchmark::DoNotOptimize(page->text_list());
    }
}

/// poppler's core text device over every page, each word's UTF-8 text and box read as
/// `pdftotext -bbox` reads them: the raw work beneath any word list.
inline void popplerCoreWordLists(std::span<const unsigned char> pdf) {
    // Held for good, as the extractor holds its own.
    static const GlobalParamsIniter* const parameters =
        new GlobalParamsIniter([](ErrorCategory, Goffset, const char*) {});
    (void)parameters;
    PDFDoc document(
        new MemStream(
            reinterpret_cast<const char*>(pdf.data()), 0, static_cast<Goffset>(pdf.size()), Object(objNull)),
        GooString(""),
        GooString(""));
    for (int number = 1; number <= document.getNumPages(); ++number) {
        TextOutputDev device(
            nullptr, /*physLayoutA=*/false, /*fixedPitchA=*/0, /*rawOrderA=*/false, /*append=*/false);
        document.displayPage(
            &device, number, 72, 72, 0, /*useMediaBox=*/false, /*crop=*/false, /*printing=*/false);
        const std::unique_ptr<TextWordList> words = device.makeWordList();
        for (int i = 0; i < words->getLength(); ++i) {
            const TextWord* word = words->get(i);
            double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
            word->getBBox(&xMin, &yMin, &xMax, &yMax);
            const std::unique_ptr<GooString> text(word->getText());
            benchmark::DoNotOptimize(text->c_str());
            benchmark::DoNotOptimize(xMin + yMin + xMax + yMax);
        }
    }
}
}  // namespace bench
