// Exports twenty messages that show one picture (one attachment row joined to every message) the
// way a user does, through pelliton-probe in a process of its own: with a PNG of 10,000 x 10,000
// black pixels (a few hundred kilobytes on disk, 400 MB decoded) and with a small photo of
// 1,200 x 900 pixels. "seconds" and "peak_KiB" are each export process's wall time and largest
// resident size; "ratio" is the huge picture's export time against the small one's (about 1: the
// huge picture is refused from its header, drawn as a box, and its file copied once). The
// baseline is the raw work the huge picture once cost for every message: one Leptonica decode of
// it, its time ("decode_seconds"; "decode_ratio" is the whole export's time against it) and how
// far it raises the resident size of a child process ("decode_peak_KiB").
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <leptonica/allheaders.h>
#include <sqlite3.h>

#include "bench/support/Memory.h"
#include "bench/support/Process.h"
#include "bench/support/SQLiteFixtures.h"
#include "platform/Files.h"
#include "tests/messages/database/MessagesSchema.h"
#include "tests/messages/support/BlankPNG.h"

namespace {
namespace fs = std::filesystem;

/// A fake home whose Messages database holds twenty messages of one chat showing one picture,
/// made from `write` (which writes the picture at the path it is given).
struct PictureHome {
    fs::path folder = platform::createPrivateTemporaryFolder("picture-export-bench");
    fs::path home = folder / "home";
    fs::path picture = home / "Library/Messages/Attachments/ab/picture.png";

    template <class Write>
    explicit PictureHome(Write write) {
        fs::create_directories(picture.parent_path());
        write(picture);
        sqlite3* db = nullptr;
        if (sqlite3_open((home / "Library/Messages/chat.db").c_str(), &db) != SQLITE_OK) std::abort();
        bench::execute(db, std::string(pelliton::testing::messagesTables) + R"(
            INSERT INTO handle VALUES (1, '+12025550100');
            INSERT INTO chat VALUES (1, 'ONE', '+12025550100', NULL, 45);
            INSERT INTO chat_handle_join VALUES (1, 1);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)
            INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type,
                handle_id, other_handle)
                SELECT i, 'G' || i, 'Picture ' || i, 700000000000000000 + i * 60000000000, i % 2, 0, 0, 1, 0 FROM n;
            INSERT INTO chat_message_join SELECT 1, ROWID FROM message;
            INSERT INTO attachment VALUES (7, 'A7', '~/Library/Messages/Attachments/ab/picture.png',
                'image/png', 1000, 'picture.png');
            INSERT INTO message_attachment_join SELECT ROWID, 7 FROM message;)");
        sqlite3_close(db);
        std::ofstream(folder / "request.json") << R"({"options": {"batesStart": 1, "includeCoverPage": true,
            "includeVerificationPage": true, "timeZone": {"identifier": "UTC"}}})";
    }
    PictureHome(const PictureHome&) = delete;
    PictureHome& operator=(const PictureHome&) = delete;
    ~PictureHome() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    [[nodiscard]] bench::ProcessRun exportOnce() const {
        const fs::path out = folder / "out";
        const bench::ProcessRun run = bench::runProcess({PELLITON_PROBE,
                                                         "export",
                                                         "with:+12025550100",
                                                         "--to",
                                                         out.string(),
                                                         "--home",
                                                         home.string(),
                                                         "--backups",
                                                         (folder / "none").string(),
                                                         "--request",
                                                         (folder / "request.json").string()});
        if (run.exitStatus != 0) std::abort();
        fs::remove_all(out);
        return run;
    }
};

void writeSmallPhoto(const fs::path& path) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 900);
    cairo_t* context = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 1200, 900);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.2, 0.4, 0.1);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.9, 0.8, 0.3);
    cairo_set_source(context, gradient);
    cairo_paint(context);
    cairo_pattern_destroy(gradient);
    cairo_destroy(context);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}

void BM_ExportAPictureOnTwentyMessages(benchmark::State& state) {
    const PictureHome huge(
        [](const fs::path& path) { pelliton::testing::writeBlankPNG(path, 10'000, 10'000); });
    const PictureHome small(writeSmallPhoto);
    (void)small.exportOnce();  // fonts and caches of the file system, once
    double hugeSeconds = 0, smallSeconds = 0;
    long hugePeak = 0, smallPeak = 0;
    for (auto _ : state) {
        const bench::ProcessRun hugeRun = huge.exportOnce();
        const bench::ProcessRun smallRun = small.exportOnce();
        hugeSeconds += hugeRun.wallSeconds;
        smallSeconds += smallRun.wallSeconds;
        hugePeak = std::max(hugePeak, hugeRun.peakKiB);
        smallPeak = std::max(smallPeak, smallRun.peakKiB);
    }
    const auto decode = [&huge] {
        Pix* pix = pixRead(huge.picture.c_str());
        if (!pix) std::abort();
        pixDestroy(&pix);
    };
    const long decodePeak = bench::addedResidentKiB(decode);
    const auto start = std::chrono::steady_clock::now();
    decode();
    const double decodeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto runs = static_cast<double>(state.iterations());
    state.counters["seconds"] = hugeSeconds / runs;
    state.counters["peak_KiB"] = static_cast<double>(hugePeak);
    state.counters["small_seconds"] = smallSeconds / runs;
    state.counters["small_peak_KiB"] = static_cast<double>(smallPeak);
    state.counters["ratio"] = hugeSeconds / smallSeconds;
    state.counters["decode_seconds"] = decodeSeconds;
    state.counters["decode_ratio"] = hugeSeconds / runs / decodeSeconds;
    state.counters["decode_peak_KiB"] = static_cast<double>(decodePeak);
}
BENCHMARK(BM_ExportAPictureOnTwentyMessages)->Iterations(3)->Unit(benchmark::kSecond);
}  // namespace
