#include "engine/reading/ScanPreparation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/reading/Leptonica.h"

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
    const std::vector<InkMark> colon = {{1000, 40, 22, 30}, {1029, 47, 3, 3}, {1029, 64, 3, 3}};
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
        std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height);
        const auto at = [&bytes](int x, int y) -> unsigned char& {
            return bytes[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
        };
        // Grain up to 20 levels darker than the paper on every other pixel.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                at(x, y) =
                    static_cast<unsigned char>(grain && (x + y) % 2 == 0 ? paper - 1 - (x + y) % 20 : paper);
        }
        // Each letter with a grey edge a pixel wide on its left and a light rim on its right.
        for (const InkMark& letter : print) {
            for (int y = letter.top; y < letter.top + letter.height; ++y) {
                at(letter.left - 1, y) = static_cast<unsigned char>(paper - 40);
                for (int x = letter.left; x < letter.left + letter.width; ++x) at(x, y) = 0;
                at(letter.left + letter.width, y) = static_cast<unsigned char>(paper - 10);
            }
        }
        const GreyImage picture = *GreyImage::fromGreyBytes(bytes.data(), width, height, width);
        const auto prepared = ScanPreparation::prepare(picture, 300);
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
