#pragma once

#include <memory>
#include <span>

#include <benchmark/benchmark.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

namespace bench {
/// The baseline for reading text PDFs: poppler-cpp's bare word list of every page.
inline void popplerWordLists(std::span<const unsigned char> pdf) {
    std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(pdf.data()), static_cast<int>(pdf.size())));
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        benchmark::DoNotOptimize(page->text_list());
    }
}
}  // namespace bench
