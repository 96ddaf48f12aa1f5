// Exports of pictures the way a user makes them, through pelliton-probe in a process of its own,
// on fake homes whose Messages database holds one chat (PictureHome below).
//
// BM_ExportAPictureOnTwentyMessages: twenty messages that show one picture (one attachment row
// joined to every message): a PNG of 10,000 x 10,000 black pixels (a few hundred kilobytes on
// disk, 400 MB decoded) and a small photo of 1,200 x 900 pixels. "seconds" and "peak_KiB" are each
// export process's wall time and largest resident size; "ratio" is the huge picture's export time
// against the small one's (about 1: the huge picture is refused from its header, drawn as a box,
// and its file copied once). The baseline is the raw work the huge picture once cost for every
// message: one Leptonica decode of it, its time ("decode_seconds"; "decode_ratio" is the whole
// export's time against it) and how far it raises the resident size of a child process
// ("decode_peak_KiB").
//
// BM_ExportPhotos/0 and /1: 40 distinct photo-like 12-megapixel HEIC photos, and 12 of 48
// megapixels, each on a message of its own (bench/support/Photos.h; a third turned upright by
// their orientation). The baseline is the library's own decoder: heif-decode (bench/support)
// decodes the same files to interleaved RGB at full size, on one core, as heif-convert does before
// it writes its output. Each run is an export on all cores, one on a single core and the decoder,
// in turn. "decoder_cpu_s" is the decoder's processor time per picture; "cpu_s" and
// "one_core_cpu_s" are the export's, per picture, on all cores and on one; "cpu_ratio" and
// "one_core_cpu_ratio" set the export's against the decoder's (at most 1.2); "seconds" is the
// export's wall-clock time on all cores and "peak_MiB" the larger resident size of the two
// exports. Medians of the runs.
//
// BM_ExportAnimatedGIF: one message showing a GIF of 300 pictures of 3,000 x 3,000 pixels (about
// 2.6 MB on disk, as a long animation is), against one showing a GIF of its first picture alone.
// Only the first picture is drawn: "seconds" and "peak_MiB" (the export's wall time and largest
// resident size, within 900 MB) are about those of the one-picture GIF ("one_seconds",
// "one_peak_MiB"); "ratio" is the time of the first against the second (about 1).
//
// BM_ExportPicturesPeak/N: the largest resident size of exports of many pictures (at most 900
// MB): /0 60 JPEG photos of 12 megapixels, /1 24 PNGs of 7,000 x 7,000 pixels with transparency,
// /2 60 opaque PNGs of 4,000 x 3,000 pixels, /3 the 40 HEIC photos above, /4 the 12 of 48
// megapixels. The pictures of /0 to /2 hold the same pixels, each in a file of its own.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <leptonica/allheaders.h>
#include <sqlite3.h>

#include "bench/support/Median.h"
#include "bench/support/Memory.h"
#include "bench/support/Photos.h"
#include "bench/support/Process.h"
#include "bench/support/SQLiteFixtures.h"
#include "platform/Files.h"
#include "tests/messages/database/MessagesSchema.h"
#include "tests/messages/support/AnimatedGIF.h"
#include "tests/messages/support/BlankPNG.h"

namespace {
namespace fs = std::filesystem;
using bench::median;

/// A fake home whose Messages database holds one chat of `messages` messages showing the pictures
/// named, each message the next picture in turn (all of them the one picture when there is one,
/// as Messages stores an attachment sent to many: one attachment row joined to every message).
/// The caller writes the pictures into `pictures()`.
class PictureHome {
public:
    PictureHome(const std::string& name, const std::vector<std::string>& fileNames,
                const std::string& mimeType, std::size_t messages)
        : m_folder(platform::createPrivateTemporaryFolder(name)) {
        fs::create_directories(pictures());
        std::string sql = std::string(pelliton::testing::messagesTables) + R"(
            INSERT INTO handle VALUES (1, '+12025550100');
            INSERT INTO chat VALUES (1, 'ONE', '+12025550100', NULL, 45);
            INSERT INTO chat_handle_join VALUES (1, 1);)";
        for (std::size_t index = 0; index < fileNames.size(); ++index) {
            const std::string row = std::to_string(index + 1);
            sql += "INSERT INTO attachment VALUES (" + row + ", 'A" + row +
                   "', '~/Library/Messages/Attachments/" + fileNames[index] + "', '" + mimeType +
                   "', 1000, '" + fileNames[index] + "');";
        }
        for (std::size_t index = 0; index < messages; ++index) {
            const std::string row = std::to_string(index + 1);
            sql +=
                "INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type, "
                "handle_id, other_handle) VALUES (" +
                row + ", 'G" + row + "', 'Picture " + row + "', " +
                std::to_string(700000000000000000 + index * 60000000000) + ", " + std::to_string(index % 2) +
                ", 0, 0, 1, 0);";
            sql += "INSERT INTO chat_message_join VALUES (1, " + row + ");";
            sql += "INSERT INTO message_attachment_join VALUES (" + row + ", " +
                   std::to_string(index % fileNames.size() + 1) + ");";
        }
        sqlite3* db = nullptr;
        if (sqlite3_open((m_folder / "home/Library/Messages/chat.db").c_str(), &db) != SQLITE_OK)
            std::abort();
        bench::execute(db, "BEGIN;" + sql + "COMMIT;");
        sqlite3_close(db);
        std::ofstream(m_folder / "request.json") << R"({"options": {"batesStart": 1, "includeCoverPage": true,
            "includeVerificationPage": true, "timeZone": {"identifier": "UTC"}}})";
    }
    PictureHome(const PictureHome&) = delete;
    PictureHome& operator=(const PictureHome&) = delete;
    ~PictureHome() {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    [[nodiscard]] fs::path pictures() const { return m_folder / "home/Library/Messages/Attachments"; }

    [[nodiscard]] bench::ProcessRun exportOnce(bench::Cores cores = bench::Cores::all) const {
        const fs::path out = m_folder / "out";
        const bench::ProcessRun run = bench::runProcess({PELLITON_PROBE,
                                                         "export",
                                                         "with:+12025550100",
                                                         "--to",
                                                         out.string(),
                                                         "--home",
                                                         (m_folder / "home").string(),
                                                         "--backups",
                                                         (m_folder / "none").string(),
                                                         "--request",
                                                         (m_folder / "request.json").string()},
                                                        cores);
        if (run.exitStatus != 0) std::abort();
        fs::remove_all(out);
        return run;
    }

private:
    fs::path m_folder;
};

/// A home of twenty messages showing one picture, written by `write` at the path it is given.
struct OnePictureHome {
    PictureHome home{"picture-export-bench", {"picture.png"}, "image/png", 20};
    fs::path picture = home.pictures() / "picture.png";
    template <class Write>
    explicit OnePictureHome(Write write) {
        write(picture);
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
    const OnePictureHome huge(
        [](const fs::path& path) { pelliton::testing::writeBlankPNG(path, 10'000, 10'000); });
    const OnePictureHome small(writeSmallPhoto);
    (void)small.home.exportOnce();  // fonts and caches of the file system, once
    double hugeSeconds = 0, smallSeconds = 0;
    long hugePeak = 0, smallPeak = 0;
    for (auto _ : state) {
        const bench::ProcessRun hugeRun = huge.home.exportOnce();
        const bench::ProcessRun smallRun = small.home.exportOnce();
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
std::vector<std::string> numberedNames(std::size_t count, const std::string& extension) {
    std::vector<std::string> names;
    for (std::size_t index = 0; index < count; ++index)
        names.push_back("IMG_" + std::to_string(4000 + index) + "." + extension);
    return names;
}

/// A home of `count` distinct photo-like HEIC photos of `width` x `height` pixels, a third of them
/// portraits turned upright by their orientation, as a phone's are.
struct HEICHome {
    std::vector<std::string> names;
    PictureHome home;
    HEICHome(std::size_t count, int width, int height)
        : names(numberedNames(count, "HEIC")),
          home("photo-export-bench-" + std::to_string(width), names, "image/heic", count) {
        std::vector<std::pair<bench::Photo, fs::path>> photos;
        for (std::size_t index = 0; index < count; ++index) {
            photos.emplace_back(bench::Photo{.width = width,
                                             .height = height,
                                             .format = bench::Photo::Format::heic,
                                             .orientation = index % 3 == 2 ? 6 : 1,
                                             .variant = 1000 + index},
                                home.pictures() / names[index]);
        }
        bench::placePhotos(photos);
    }
    [[nodiscard]] std::vector<std::string> paths() const {
        std::vector<std::string> made;
        for (const std::string& name : names) made.push_back((home.pictures() / name).string());
        return made;
    }
};

const HEICHome& heicHome(int kind) {
    static const HEICHome twelve(40, 4032, 3024);
    if (kind == 0) return twelve;
    static const HEICHome fortyEight(12, 8064, 6048);
    return fortyEight;
}

void BM_ExportPhotos(benchmark::State& state) {
    const HEICHome& photos = heicHome(static_cast<int>(state.range(0)));
    const auto count = static_cast<double>(photos.names.size());
    std::vector<std::string> decoder{PELLITON_HEIF_DECODE};
    for (const std::string& path : photos.paths()) decoder.push_back(path);
    (void)photos.home.exportOnce(bench::Cores::all);  // fonts and caches of the file system, once
    std::vector<double> decoderCPU, allCPU, oneCPU, allRatio, oneRatio, seconds, peaks;
    for (auto _ : state) {
        const bench::ProcessRun all = photos.home.exportOnce(bench::Cores::all);
        const bench::ProcessRun one = photos.home.exportOnce(bench::Cores::one);
        const bench::ProcessRun baseline = bench::runProcess(decoder, bench::Cores::one);
        if (baseline.exitStatus != 0) {
            state.SkipWithError("the decoder failed");
            return;
        }
        decoderCPU.push_back(baseline.processorSeconds / count);
        allCPU.push_back(all.processorSeconds / count);
        oneCPU.push_back(one.processorSeconds / count);
        allRatio.push_back(all.processorSeconds / baseline.processorSeconds);
        oneRatio.push_back(one.processorSeconds / baseline.processorSeconds);
        seconds.push_back(all.wallSeconds);
        peaks.push_back(static_cast<double>(std::max(all.peakKiB, one.peakKiB)) / 1024);
    }
    state.counters["decoder_cpu_s"] = median(decoderCPU);
    state.counters["cpu_s"] = median(allCPU);
    state.counters["one_core_cpu_s"] = median(oneCPU);
    state.counters["cpu_ratio"] = median(allRatio);
    state.counters["one_core_cpu_ratio"] = median(oneRatio);
    state.counters["seconds"] = median(seconds);
    state.counters["peak_MiB"] = median(peaks);
}
BENCHMARK(BM_ExportPhotos)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ExportAnimatedGIF(benchmark::State& state) {
    const PictureHome animated("gif-export-bench-animated", {"animation.gif"}, "image/gif", 1);
    const PictureHome single("gif-export-bench-single", {"animation.gif"}, "image/gif", 1);
    for (const auto& [home, frames] : {std::pair{&animated, 300}, std::pair{&single, 1}}) {
        std::ofstream(home->pictures() / "animation.gif", std::ios::binary)
            << pelliton::testing::animatedGIF(3000, 3000, frames);
    }
    (void)single.exportOnce();  // fonts and caches of the file system, once
    std::vector<double> seconds, oneSeconds, ratios, peaks, onePeaks;
    for (auto _ : state) {
        const bench::ProcessRun run = animated.exportOnce();
        const bench::ProcessRun one = single.exportOnce();
        seconds.push_back(run.wallSeconds);
        oneSeconds.push_back(one.wallSeconds);
        ratios.push_back(run.wallSeconds / one.wallSeconds);
        peaks.push_back(static_cast<double>(run.peakKiB) / 1024);
        onePeaks.push_back(static_cast<double>(one.peakKiB) / 1024);
    }
    state.counters["seconds"] = median(seconds);
    state.counters["peak_MiB"] = *std::max_element(peaks.begin(), peaks.end());
    state.counters["one_seconds"] = median(oneSeconds);
    state.counters["one_peak_MiB"] = *std::max_element(onePeaks.begin(), onePeaks.end());
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_ExportAnimatedGIF)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

/// A PNG of `width` x `height` pixels in soft bands, with transparency when `alpha` is set.
void writeBandedPNG(const fs::path& path, int width, int height, bool alpha) {
    cairo_surface_t* surface =
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    cairo_t* context = cairo_create(surface);
    for (int band = 0; band < 12; ++band) {
        cairo_set_source_rgba(context, band / 12.0, 0.5, 1 - band / 12.0, alpha ? 0.3 + band / 20.0 : 1);
        cairo_rectangle(context, 0, band * height / 12.0, width, height / 12.0 + 1);
        cairo_fill(context);
    }
    cairo_destroy(context);
    if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) std::abort();
    cairo_surface_destroy(surface);
}

/// A home of `count` files holding the same picture, written once by `write` and copied.
struct CopiedPictures {
    std::vector<std::string> names;
    PictureHome home;
    template <class Write>
    CopiedPictures(std::size_t count, const std::string& extension, const std::string& mimeType, Write write)
        : names(numberedNames(count, extension)),
          home("picture-peak-bench-" + extension, names, mimeType, count) {
        write(home.pictures() / names[0]);
        for (std::size_t index = 1; index < count; ++index)
            fs::copy_file(home.pictures() / names[0], home.pictures() / names[index]);
    }
};

void BM_ExportPicturesPeak(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    std::optional<CopiedPictures> made;
    if (kind == 0) {
        made.emplace(60, "JPG", "image/jpeg", [](const fs::path& path) {
            bench::placePhotos({{bench::Photo{.orientation = 6, .variant = 7}, path}});
        });
    } else if (kind == 1) {
        made.emplace(
            24, "PNG", "image/png", [](const fs::path& path) { writeBandedPNG(path, 7000, 7000, true); });
    } else if (kind == 2) {
        made.emplace(
            60, "PNG", "image/png", [](const fs::path& path) { writeBandedPNG(path, 4000, 3000, false); });
    }
    const PictureHome* home = made ? &made->home : &heicHome(kind - 3).home;
    std::vector<double> peaks, seconds;
    for (auto _ : state) {
        const bench::ProcessRun run = home->exportOnce(bench::Cores::all);
        peaks.push_back(static_cast<double>(run.peakKiB) / 1024);
        seconds.push_back(run.wallSeconds);
    }
    state.counters["peak_MiB"] = *std::max_element(peaks.begin(), peaks.end());
    state.counters["seconds"] = median(seconds);
}
BENCHMARK(BM_ExportPicturesPeak)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
}  // namespace
