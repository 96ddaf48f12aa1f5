#include "engine/reading/ScanPreparation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/reading/Leptonica.h"
#include "tests/fixtures/StatementPDF.h"

namespace mirovan {
namespace {
struct InkMark {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// A white picture of `width` × `height` with a black rectangle for each of `marks`.
GreyImage drawnPage(int width, int height, const std::vector<InkMark>& marks) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    for (const InkMark& mark : marks) {
        for (int y = mark.top; y < mark.top + mark.height; ++y) {
            for (int x = mark.left; x < mark.left + mark.width; ++x)
                bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] = 0;
        }
    }
    return *GreyImage::fromGreyBytes(bytes.data(), width, height, width);
}

/// Rows of words as 10-point print at 300 dpi draws them: letters 30 pixels tall, words of
/// letters 22 pixels wide a space apart, a row every 50 pixels, with a full stop as small as a
/// speck after each row's last word, 6 pixels from it.
std::vector<InkMark> rowsOfPrint(int width, int height) {
    std::vector<InkMark> marks;
    for (int top = 150; top + 30 < height - 150; top += 50) {
        int x = 150;
        while (x + 200 < width - 150) {
            for (int letter = 0; letter < 6; ++letter) marks.push_back({x + 26 * letter, top, 22, 30});
            x += 6 * 26 + 30;
        }
        marks.push_back({x - 28, top + 27, 3, 3});
    }
    return marks;
}

/// `picture` turned by `degrees` about its centre, white brought in, as a tilted scan shows it.
GreyImage turnedBy(const GreyImage& picture, double degrees) {
    return GreyImage(leptonica().pixRotate(picture.pix(),
                                           static_cast<float>(degrees * std::numbers::pi / 180),
                                           L_ROTATE_AREA_MAP,
                                           L_BRING_IN_WHITE,
                                           0,
                                           0));
}

bool samePictures(const GreyImage& a, const GreyImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

/// The darkest grey within `mark`.
int darkestIn(const GreyImage& picture, const InkMark& mark) {
    int least = 255;
    for (int y = mark.top; y < mark.top + mark.height; ++y) {
        for (int x = mark.left; x < mark.left + mark.width; ++x)
            least = std::min<int>(least, picture.pixel(x, y));
    }
    return least;
}

/// A grey picture drawn pixel by pixel.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes =
        std::vector<unsigned char>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    unsigned char& at(int x, int y) {
        return bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
    }
    void fill(const InkMark& mark, int grey) {
        for (int y = mark.top; y < mark.top + mark.height; ++y) {
            for (int x = mark.left; x < mark.left + mark.width; ++x)
                at(x, y) = static_cast<unsigned char>(grey);
        }
    }
    [[nodiscard]] GreyImage picture() const {
        return *GreyImage::fromGreyBytes(bytes.data(), width, height, width);
    }
};

TEST(ScanPreparationTest, MeasuresATiltOfAFewDegreesAndStraightensIt) {
    const GreyImage straight = drawnPage(1275, 1650, rowsOfPrint(1275, 1650));
    for (const double degrees : {1.5, -1.0, 3.0}) {
        const GreyImage tilted = turnedBy(straight, degrees);
        const std::optional<double> tilt = ScanPreparation::tiltOf(tilted);
        ASSERT_TRUE(tilt.has_value()) << degrees;
        EXPECT_NEAR(*tilt, -degrees, 0.1) << degrees;
        const auto prepared = ScanPreparation::prepare(tilted, 300);
        ASSERT_TRUE(prepared.has_value());
        EXPECT_EQ(prepared->image.width(), tilted.width());
        EXPECT_EQ(prepared->image.height(), tilted.height());
        // Straightened, the first row lies level again: ink at both its ends, none between rows.
        EXPECT_LT(darkestIn(prepared->image, {160, 160, 10, 10}), 128) << degrees;
        EXPECT_LT(darkestIn(prepared->image, {1000, 160, 10, 10}), 128) << degrees;
        EXPECT_GT(darkestIn(prepared->image, {160, 185, 900, 10}), 200) << degrees;
    }
}

TEST(ScanPreparationTest, LeavesAStraightPageAsItIs) {
    const GreyImage straight = drawnPage(1275, 1650, rowsOfPrint(1275, 1650));
    EXPECT_FALSE(ScanPreparation::tiltOf(straight).has_value());
    // Turned by less than the least tilt, or blank: left as it is, so it reads as it always did.
    EXPECT_FALSE(ScanPreparation::tiltOf(turnedBy(straight, 0.05)).has_value());
    EXPECT_FALSE(ScanPreparation::tiltOf(drawnPage(400, 400, {})).has_value());
    const auto prepared = ScanPreparation::prepare(straight, 300);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->tilt, 0);
    EXPECT_EQ(prepared->scale, 1);
    EXPECT_EQ(prepared->dust, 0);
    EXPECT_TRUE(samePictures(prepared->image, straight));
}

TEST(ScanPreparationTest, WhitensDustButKeepsTheSmallMarksOfPrint) {
    std::vector<InkMark> marks = rowsOfPrint(1275, 1650);
    // Specks of one to three pixels in the margins, far from any print, two of them side by side;
    // and a colon as small, beside a letter in the top margin.
    const std::vector<InkMark> specks = {{40, 40, 1, 1},
                                         {60, 900, 2, 2},
                                         {1220, 300, 3, 3},
                                         {600, 1600, 2, 3},
                                         {300, 1600, 2, 2},
                                         {306, 1600, 2, 2}};
    const std::vector<InkMark> colon = {{1000, 40, 22, 30}, {1029, 50, 3, 3}, {1029, 67, 3, 3}};
    marks.insert(marks.end(), specks.begin(), specks.end());
    marks.insert(marks.end(), colon.begin(), colon.end());
    const GreyImage dusty = drawnPage(1275, 1650, marks);
    const auto prepared = ScanPreparation::prepare(dusty, 300);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->dust, 1 + 4 + 9 + 6 + 4 + 4);
    for (const InkMark& speck : specks) EXPECT_EQ(darkestIn(prepared->image, speck), 255) << speck.left;
    // The full stops beside the words stay, and the colon; so do the letters, untouched: so few
    // specks call for no filter.
    for (const InkMark& mark : colon) EXPECT_EQ(darkestIn(prepared->image, mark), 0);
    const std::vector<InkMark> print = rowsOfPrint(1275, 1650);
    for (const InkMark& mark : print)
        ASSERT_EQ(darkestIn(prepared->image, mark), 0) << mark.left << "," << mark.top;
    EXPECT_TRUE(samePictures(prepared->image, drawnPage(1275, 1650, [&] {
                                 std::vector<InkMark> kept = print;
                                 kept.insert(kept.end(), colon.begin(), colon.end());
                                 return kept;
                             }())));
}

/// `lines` of print in `font` at `points`, drawn at 300 dpi as a scanner draws them, on a page
/// 300 points wide.
GreyImage printed(const std::vector<std::string>& lines, const std::string& font, double points) {
    fixtures::Page page{.width = 300, .height = 30 + 2 * points * static_cast<double>(lines.size())};
    for (std::size_t line = 0; line < lines.size(); ++line)
        page.words.push_back({.x = 20,
                              .baseline = 20 + 2 * points * static_cast<double>(line),
                              .text = lines[line],
                              .points = points,
                              .font = font});
    const fixtures::Raster raster = fixtures::scannedPage(page, 300);
    return *GreyImage::fromGreyBytes(raster.grey.data(), raster.width, raster.height, raster.width);
}

/// `picture` with a black square of `side` pixels at each of `places` (x, y).
GreyImage specked(const GreyImage& picture, const std::vector<std::pair<int, int>>& places, int side) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(picture.width()) * picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            bytes[static_cast<std::size_t>(y) * picture.width() + x] = picture.pixel(x, y);
    }
    for (const auto& [left, top] : places) {
        for (int y = top; y < top + side; ++y) {
            for (int x = left; x < left + side; ++x)
                bytes[static_cast<std::size_t>(y) * picture.width() + x] = 0;
        }
    }
    return *GreyImage::fromGreyBytes(bytes.data(), picture.width(), picture.height(), picture.width());
}

/// The marks of ink of `picture` (eight-connected, darker than ink's level) of which `other` keeps
/// no pixel of ink, by their left and top.
std::vector<std::pair<int, int>> marksLostIn(const GreyImage& picture, const GreyImage& other) {
    const int width = picture.width(), height = picture.height();
    std::vector<char> seen(static_cast<std::size_t>(width) * height, 0);
    std::vector<std::pair<int, int>> lost;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (seen[static_cast<std::size_t>(y) * width + x] != 0 || picture.pixel(x, y) >= 128) continue;
            bool kept = false;
            std::vector<std::pair<int, int>> stack = {{x, y}};
            seen[static_cast<std::size_t>(y) * width + x] = 1;
            while (!stack.empty()) {
                const auto [atX, atY] = stack.back();
                stack.pop_back();
                kept = kept || other.pixel(atX, atY) < 128;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nextX = atX + dx, nextY = atY + dy;
                        if (nextX < 0 || nextY < 0 || nextX >= width || nextY >= height) continue;
                        char& mark = seen[static_cast<std::size_t>(nextY) * width + nextX];
                        if (mark != 0 || picture.pixel(nextX, nextY) >= 128) continue;
                        mark = 1;
                        stack.emplace_back(nextX, nextY);
                    }
                }
            }
            if (!kept) lost.emplace_back(x, y);
        }
    }
    return lost;
}

TEST(ScanPreparationTest, KeepsTheSmallMarksOfPrintButWhitensDustBesideThem) {
    // Dust near print was read as marks: "504,75." or "AMAZON :COM", a figure that no longer
    // parses. Where a small mark sits against its line tells it from a stop, a colon, an i's dot
    // or an umlaut of small print. Clean print has nothing whitened as dust.
    const std::vector<std::string> lines = {"Total: 1.234,56", "i.e. naïve Müller", "Ärø - 12:30 -6.00 jï"};
    const struct {
        const char* font;
        double points;
    } cases[] = {{"DejaVu Sans", 8},
                 {"DejaVu Sans", 10},
                 {"Nimbus Sans", 8},
                 {"Nimbus Roman", 8},
                 {"Nimbus Roman", 10},
                 {"DejaVu Sans Mono", 8},
                 {"Nimbus Mono PS", 8},
                 {"Nimbus Mono PS", 10}};
    for (const auto& [font, points] : cases) {
        SCOPED_TRACE(std::string(font) + " " + std::to_string(points));
        const GreyImage clean = printed(lines, font, points);
        const auto asPrinted = ScanPreparation::prepare(clean, 300);
        ASSERT_TRUE(asPrinted.has_value());
        EXPECT_EQ(asPrinted->dust, 0);
        EXPECT_EQ(marksLostIn(clean, asPrinted->image), (std::vector<std::pair<int, int>>{}));

        // Dust in the margins, enough to call for the filter, and specks of 3 pixels, which the
        // filter leaves, 6 pixels after a figure and after a word, halfway up, and under a letter.
        const auto pixels = [](double at) { return static_cast<int>(std::lround(at * 300 / 72)); };
        std::vector<std::pair<int, int>> places;
        for (int x = 20; x + 20 < clean.width(); x += 40) places.emplace_back(x, 8);
        std::vector<std::pair<int, int>> besidePrint;
        for (const std::size_t line : {0, 1}) {
            const int baseline = pixels(20 + 2 * points * static_cast<double>(line));
            int first = clean.width(), last = 0;
            for (int y = baseline - pixels(points / 2); y < baseline; ++y) {
                for (int x = 0; x < clean.width(); ++x) {
                    if (clean.pixel(x, y) >= 128) continue;
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
            besidePrint.emplace_back(last + 6, baseline - pixels(0.35 * points));
            if (line == 0) besidePrint.emplace_back(first + 3, baseline + 4);
        }
        places.insert(places.end(), besidePrint.begin(), besidePrint.end());
        const auto prepared = ScanPreparation::prepare(specked(clean, places, 3), 300);
        ASSERT_TRUE(prepared.has_value());
        for (const auto& [x, y] : besidePrint)
            EXPECT_GT(darkestIn(prepared->image, {x, y, 3, 3}), 128) << x << "," << y;
        EXPECT_EQ(marksLostIn(clean, prepared->image), (std::vector<std::pair<int, int>>{}));
    }
}

TEST(ScanPreparationTest, FiltersADustyPageSoThatSpecksOnThePrintGoToo) {
    std::vector<InkMark> marks = rowsOfPrint(1275, 1650);
    // Dust all over the margins, a speck every 30 pixels down either side, and one a pixel off
    // a letter's edge, too near the print to tell from it alone.
    for (int y = 20; y < 1630; y += 30) {
        marks.push_back({20, y, 2, 2});
        marks.push_back({1250, y, 2, 2});
    }
    const InkMark onALetter{150 + 23, 150 + 10, 2, 2};
    marks.push_back(onALetter);
    const auto prepared = ScanPreparation::prepare(drawnPage(1275, 1650, marks), 300);
    ASSERT_TRUE(prepared.has_value());
    EXPECT_GT(prepared->dust, 0);
    EXPECT_EQ(darkestIn(prepared->image, onALetter), 255);
    for (const InkMark& letter : rowsOfPrint(1275, 1650))
        ASSERT_EQ(darkestIn(prepared->image,
                            {letter.left + 1, letter.top + 1, letter.width - 2, letter.height - 2}),
                  0)
            << letter.left << "," << letter.top;
}

TEST(ScanPreparationTest, WhitensThePapersGrainButKeepsThePrintsGrey) {
    // The faint specks a JPEG leaves around print, or a camera's grain, on a scan's white paper
    // and on a photo's greyer one: read as marks, a thin minus as "=". They turn white, and so
    // does the print's rim as light as they are; the print and its darker edges stay. A lossless
    // scan has no grain: its light rim stays, the recogniser reads by it.
    const struct {
        const char* name;
        int paper;
        bool grain;
    } cases[] = {{"white paper with grain", 255, true},
                 {"a photo's grey paper with grain", 230, true},
                 {"a lossless scan", 255, false}};
    const int width = 1275;
    const int height = 1650;
    const std::vector<InkMark> print = rowsOfPrint(width, 600);
    for (const auto& [name, paper, grain] : cases) {
        SCOPED_TRACE(name);
        Canvas canvas{.width = width, .height = height};
        // Grain up to 20 levels darker than the paper on every other pixel.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                canvas.at(x, y) =
                    static_cast<unsigned char>(grain && (x + y) % 2 == 0 ? paper - 1 - (x + y) % 20 : paper);
        }
        // Each letter with a grey edge a pixel wide on its left and a light rim on its right.
        for (const InkMark& letter : print) {
            canvas.fill({letter.left - 1, letter.top, 1, letter.height}, paper - 40);
            canvas.fill(letter, 0);
            canvas.fill({letter.left + letter.width, letter.top, 1, letter.height}, paper - 10);
        }
        const auto prepared = ScanPreparation::prepare(canvas.picture(), 300);
        ASSERT_TRUE(prepared.has_value());
        EXPECT_EQ(darkestIn(prepared->image, {0, 0, width, 140}), grain ? 255 : paper);
        EXPECT_EQ(darkestIn(prepared->image, {0, height - 140, width, 140}), grain ? 255 : paper);
        for (const InkMark& letter : print) {
            ASSERT_EQ(darkestIn(prepared->image, letter), 0) << letter.left << "," << letter.top;
            ASSERT_EQ(prepared->image.pixel(letter.left - 1, letter.top), paper - 40) << letter.left;
            ASSERT_EQ(prepared->image.pixel(letter.left + letter.width, letter.top), grain ? 255 : paper - 10)
                << letter.left;
        }
    }
}

TEST(ScanPreparationTest, WhitensTheGreySpecksOfAGrainyPageAsDust) {
    // An office scanner's grain, blurred a little, leaves specks of mid grey on the paper, lighter
    // than ink but darker than the paper's faint grain: the recogniser read them beside figures as
    // stops, colons and digits, and lost their rows. On a page with grain they are dust, in the
    // margins and beside print alike; the print and its full stops stay. A lossless scan has no
    // grain: a mark of its grey is print's, and stays.
    const int width = 1275;
    const int height = 1650;
    const std::vector<InkMark> print = rowsOfPrint(width, 600);
    std::vector<InkMark> specks;
    for (int y = 20; y < 1630; y += 30) {
        specks.push_back({20, y, 2, 2});
        specks.push_back({1250, y, 2, 2});
    }
    // Halfway up a row, 6 pixels after the first word of the first row and of the last.
    specks.push_back({150 + 5 * 26 + 22 + 6, 150 + 14, 2, 2});
    specks.push_back({150 + 5 * 26 + 22 + 6, print.back().top - 27 + 14, 2, 2});
    for (const bool grain : {true, false}) {
        SCOPED_TRACE(grain ? "with grain" : "a lossless scan");
        Canvas canvas{.width = width, .height = height};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                canvas.at(x, y) =
                    static_cast<unsigned char>(grain && (x + 2 * y) % 3 != 0 ? 254 - (x + y) % 20 : 255);
        }
        for (const InkMark& mark : print) canvas.fill(mark, 0);
        for (const InkMark& speck : specks) canvas.fill(speck, 170);
        const auto prepared = ScanPreparation::prepare(canvas.picture(), 300);
        ASSERT_TRUE(prepared.has_value());
        for (const InkMark& speck : specks)
            ASSERT_EQ(darkestIn(prepared->image, speck), grain ? 255 : 170) << speck.left << "," << speck.top;
        for (const InkMark& mark : print)
            ASSERT_EQ(darkestIn(prepared->image, mark), 0) << mark.left << "," << mark.top;
    }
}

TEST(ScanPreparationTest, WhitensALoneSpeckLargerThanASmallMarkOfPrint) {
    // A speck as large as a full stop, far from any print, is dust at any resolution; one scaled up
    // from 200 dpi grows past the small marks' size.
    struct Case {
        const char* name;
        double dotsPerInch;
        InkMark mark;
        bool whitened;
    };
    const Case cases[] = {
        {"a lone speck of five pixels at 300 dpi", 300, {60, 600, 5, 5}, true},
        {"a lone speck of three pixels at 200 dpi", 200, {1220, 900, 3, 3}, true},
        {"a lone speck of four pixels at 200 dpi", 200, {60, 600, 4, 4}, true},
        {"a full stop of three pixels beside a word at 200 dpi",
         200,
         {150 + 6 * 26 + 4, 150 + 27, 3, 3},
         false},
        {"a lone mark larger than dust", 300, {60, 600, 7, 7}, false},
        {"a lone hyphen", 300, {60, 600, 9, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InkMark> marks = rowsOfPrint(1275, 1650);
        marks.push_back(c.mark);
        const auto prepared = ScanPreparation::prepare(drawnPage(1275, 1650, marks), c.dotsPerInch);
        ASSERT_TRUE(prepared.has_value());
        const auto at = [&](int position) {
            return static_cast<int>(std::lround(position * prepared->scale));
        };
        const InkMark scaled{at(c.mark.left), at(c.mark.top), at(c.mark.width), at(c.mark.height)};
        if (c.whitened)
            EXPECT_EQ(darkestIn(prepared->image, scaled), 255);
        else
            EXPECT_LT(darkestIn(prepared->image, scaled), 128);
    }
}

TEST(ScanPreparationTest, ScalesAPictureUnder300DpiUpTo300) {
    struct Case {
        int width;
        int height;
        double dotsPerInch;
        double scale;
    };
    const Case cases[] = {
        {1700, 2200, 200, 1.5},        // a letter page scanned at 200 dpi
        {2550, 3300, 300, 1.0},        // at 300 dpi already
        {3400, 4400, 400, 1.0},        // finer: never scaled down here
        {4032, 3024, 72, 1.0},         // a phone's photo states 72 dpi but holds a page's detail
        {612, 792, 72, 2550.0 / 612},  // a letter page at 72 dpi: up to 300, a page's pixels
    };
    for (const Case& c : cases) {
        const auto prepared = ScanPreparation::prepare(drawnPage(c.width, c.height, {}), c.dotsPerInch);
        ASSERT_TRUE(prepared.has_value());
        EXPECT_NEAR(prepared->scale, c.scale, 0.01) << c.width;
        EXPECT_NEAR(prepared->image.width(), c.width * c.scale, 1) << c.width;
        EXPECT_NEAR(prepared->image.height(), c.height * c.scale, 1) << c.width;
    }
}
}  // namespace
}  // namespace mirovan
