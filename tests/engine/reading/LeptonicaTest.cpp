#include "engine/reading/Leptonica.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace mirovan {
namespace {
/// Clips a picture to a box outside it, as Tesseract does on some scans: Leptonica complains.
std::string whatAClipOutsideSays() {
    const Leptonica& library = leptonica();
    Pix* picture = library.pixCreate(10, 10, 8);
    Box* outside = library.boxCreate(20, 20, 5, 5);
    testing::internal::CaptureStderr();
    Pix* clipped = library.pixClipRectangle(picture, outside, nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(clipped, nullptr);
    library.boxDestroy(&outside);
    library.pixDestroy(&picture);
    return said;
}

// Issue 59: "Error in boxClipToRectangle: box outside rectangle" reached standard error while
// scans were read.
TEST(LeptonicaTest, KeepsItsMessagesOffStandardErrorWhileReadingUnlessTracing) {
    constexpr std::string_view message = "Error in boxClipToRectangle: box outside rectangle";
    EXPECT_NE(whatAClipOutsideSays().find(message), std::string::npos) << "no reading: the library's own";
    {
        const QuietPictures reading;
        EXPECT_EQ(whatAClipOutsideSays(), "");
    }
    ASSERT_EQ(setenv("MIROVAN_DEBUG_OCR", "", 1), 0);
    std::optional<QuietPictures> traced;
    traced.emplace();
    const std::string said = whatAClipOutsideSays();
    traced.reset();
    unsetenv("MIROVAN_DEBUG_OCR");
    EXPECT_NE(said.find(message), std::string::npos) << "tracing shows it";
}
}  // namespace
}  // namespace mirovan
