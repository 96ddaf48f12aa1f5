// Rendering generated exhibits of 1,000 and 2,000 messages (the larger at most about 2.2 times
// the smaller), against the bare work of typesetting and drawing the same texts once with
// Pango on a Cairo PDF surface (target ratio at most 3), parallel measuring of messages on
// all cores against one, and a letter under 30,000 combining marks against one under 3,000
// (at most 15 times as long: the layout stays linear).

#include "messages/render/ExhibitPDFRenderer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include "bench/support/MessageTexts.h"
#include "messages/render/DocumentBuilder.h"
#include "messages/render/PangoText.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

// Messages lie 600 seconds apart, so 1,000 of them span 999 * 600 = 599,400 seconds, just under
// seven days. Indices 0, 3, 6 and so on are the user's own and the others come from one other
// person.
std::vector<Message> generatedMessages(int count) {
    std::vector<Message> messages;
    // The loop reads texts by index up to count - 1, so the generator must return at least count
    // texts.
    const auto texts = bench::generatedMessageTexts(count);
    for (int index = 0; index < count; ++index) {
        std::string text = texts[static_cast<std::size_t>(index)];
        Message::Fields fields;
        fields.id = "m" + std::to_string(index);
        fields.guid = "g" + std::to_string(index);
        fields.date = 7.0e8 + index * 600.0;
        fields.isFromMe = index % 3 == 0;
        fields.sender = fields.isFromMe ? Participant{.handle = "me@example.org", .isMe = true}
                                        : Participant{.handle = "+15550100", .displayName = "Alice Example"};
        fields.service = Service::iMessage;
        fields.text = std::move(text);
        messages.emplace_back(std::move(fields));
    }
    return messages;
}

// The process ID keeps runs at the same time apart. Within one process the same name gives the
// same path, so the callers remove their file before the next use.
fs::path outputPath(const std::string& name) {
    return fs::temp_directory_path() / ("exhibit-bench-" + std::to_string(::getpid()) + "-" + name + ".pdf");
}

// Times one call of render and nothing else: the selection, options and renderer are ready before
// the clock starts, and the file is removed after it stops. The title is a parameter so that
// markedSeconds can put its long letter there too.
double renderSeconds(const std::vector<Message>& messages, const std::string& title = "Family") {
    ExportSelection selection;
    selection.conversation.title = title;
    selection.messages = messages;
    ExhibitOptions options;
    options.batesPrefix = "ABC";
    options.batesStart = 1;
    ExhibitPDFRenderer renderer;
    renderer.version = {.version = "development", .build = "0"};
    const fs::path path = outputPath("render");
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        renderer.render(selection, {}, options, {}, RenderAttachments{}, *FileURL::fromPath(path.string())));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(path);
    return seconds;
}

/// Typesets every text once at the bubble width and draws the lines on PDF pages.
double bareSeconds(const std::vector<Message>& messages) {
    const fs::path path = outputPath("bare");
    const auto start = std::chrono::steady_clock::now();
    // Cairo's PDF sizes are in points, 72 to the inch, so this is a US Letter page: 8.5 * 72 = 612
    // and 11 * 72 = 792.
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t* context = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(context);
    // The layout keeps its own copy of the description, so this one still has to be freed below.
    PangoFontDescription* font = PangoText::fontDescription(Fonts::standard().body);
    pango_layout_set_font_description(layout, font);
    // Pango measures in units of 1/PANGO_SCALE of a point, hence the factor here and the division
    // of the height below.
    pango_layout_set_width(layout, static_cast<int>(347 * PANGO_SCALE));
    // Lines break between words, and inside a word only where it does not fit on a line by itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    double y = 74;
    for (const Message& message : messages) {
        // One layout serves all texts. Setting a new text drops the old lines, so each message is
        // typeset afresh. The length -1 means the text runs to its terminating zero.
        pango_layout_set_text(layout, message.text.c_str(), -1);
        int width = 0;
        int height = 0;
        // Asking for the size makes Pango break the text into lines. Drawing below reuses that
        // result.
        pango_layout_get_size(layout, &width, &height);
        const double h = static_cast<double>(height) / PANGO_SCALE;
        // A text that would end below 730 moves whole to a new page. With y = 700 and h = 45 the
        // end would be 745, so it is drawn at 74 and the next text starts at 74 + 45 + 40 = 159.
        if (y + h > 730) {
            cairo_show_page(context);
            y = 74;
        }
        cairo_move_to(context, 62, y);
        pango_cairo_show_layout(context, layout);
        y += h + 40;
    }
    cairo_show_page(context);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(context);
    // Finishing writes out what remains of the PDF. It comes before the clock is read, so the
    // baseline pays for its file output as render does.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(path);
    return seconds;
}

void BM_RenderExhibit(benchmark::State& state) {
    const auto small = generatedMessages(1000);
    const auto large = generatedMessages(2000);
    double smallSeconds = 0;
    double largeSeconds = 0;
    double bare = 0;
    // Each worker thread loads its fonts on first use; that is not per-exhibit work.
    benchmark::DoNotOptimize(renderSeconds(generatedMessages(300)));
    // The baseline gets an untimed first run as well, so that loading its font does not count
    // against it.
    benchmark::DoNotOptimize(bareSeconds(generatedMessages(10)));
    for (auto _ : state) {
        // All three measurements take turns within an iteration, so a slow spell of the machine is
        // less likely to fall on just one side of a ratio.
        smallSeconds += renderSeconds(small);
        largeSeconds += renderSeconds(large);
        bare += bareSeconds(small);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["seconds1000"] = smallSeconds / runs;
    state.counters["seconds2000"] = largeSeconds / runs;
    // The ratios use the sums over all runs, since the number of runs would cancel out. Sums of
    // 2.0 and 4.2 seconds give a growth of 2.1.
    state.counters["growth2000over1000"] = largeSeconds / smallSeconds;
    // Both sides cover the same 1,000 messages, which is why the larger exhibit has no part in
    // this ratio.
    state.counters["renderOverBare"] = smallSeconds / bare;
}
// The count is fixed because the library would otherwise choose it from the running time, and one
// iteration already renders two whole exhibits.
BENCHMARK(BM_RenderExhibit)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ParallelMeasuring(benchmark::State& state) {
    const auto messages = generatedMessages(1000);
    RenderInput input;
    input.selection.messages = messages;
    DocumentBuilder builder(input, PageGeometry{.size = size(ExhibitPageSize::usLetter)});
    // The indices 0 to 999 in order name each message once, so the parallel call and the single
    // loop measure the same set.
    std::vector<std::size_t> indices(messages.size());
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    double parallel = 0;
    double single = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The middle clock reading ends the parallel part and starts the single one, so no time
        // between them is lost or counted twice.
        benchmark::DoNotOptimize(buildMessageItemsInParallel(indices, builder, messages));
        const auto middle = std::chrono::steady_clock::now();
        for (std::size_t index : indices) benchmark::DoNotOptimize(builder.measureMessage(index, messages));
        const auto end = std::chrono::steady_clock::now();
        parallel += std::chrono::duration<double>(middle - start).count();
        single += std::chrono::duration<double>(end - middle).count();
    }
    // Above 1 the parallel way is faster: 2.0 seconds on one thread against 0.5 in parallel gives
    // 4.
    state.counters["speedUpAllCoresOverOne"] = single / parallel;
}
BENCHMARK(BM_ParallelMeasuring)->Iterations(2)->Unit(benchmark::kMillisecond);
/// A short exhibit whose conversation title and one message are a letter under `marks` marks.
double markedSeconds(int marks) {
    std::string marked = "a";
    // Each mark takes two bytes in UTF-8, so 30,000 marks make a text of 60,001 bytes that is
    // still a single letter to the reader.
    for (int mark = 0; mark < marks; ++mark) marked += "\u0301";
    std::vector<Message> messages = generatedMessages(3);
    // Only the middle one of the three messages changes. The other two stay ordinary, so the
    // exhibit without marks differs from this one in the marks alone.
    messages[1].text = marked;
    return renderSeconds(messages, marked);
}

void BM_CombiningMarks(benchmark::State& state) {
    double plain = 0;
    double few = 0;
    double many = 0;
    // Warms up fonts and caches untimed, so that the first plain run is not slowed and the marks'
    // share not understated.
    benchmark::DoNotOptimize(markedSeconds(0));
    for (auto _ : state) {
        plain += markedSeconds(0);
        few += markedSeconds(3000);
        many += markedSeconds(30000);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["seconds3000"] = few / runs;
    state.counters["seconds30000"] = many / runs;
    state.counters["ratio30000over3000"] = many / few;
    // The marks' own share: each exhibit less the same exhibit without marks.
    state.counters["marksRatio30000over3000"] = std::max(many - plain, 0.0) / std::max(few - plain, 1e-9);
}
BENCHMARK(BM_CombiningMarks)->Iterations(3)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace pelliton
