#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <gmock/gmock.h>
#include <unistd.h>

// Test discovery runs this binary at build time without the test's environment, so the
// headless platform is chosen here, also where it is named without options: one screen of 1280 by
// 900, as the screenshots have, where the platform's own would be 800 by 600 and too small for the
// main window's usual size.
int main(int argc, char** argv) {
    const std::filesystem::path screens =
        std::filesystem::temp_directory_path() / ("mirovan-ui-tests-" + std::to_string(getpid()) + ".json");
    std::ofstream(screens)
        << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 900,)"
           R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::string platform = "offscreen:configfile=" + screens.string();
    if (const char* chosen = std::getenv("QT_QPA_PLATFORM");
        chosen == nullptr || std::string(chosen) == "offscreen")
        setenv("QT_QPA_PLATFORM", platform.c_str(), /*overwrite=*/1);
    QApplication application(argc, argv);
    std::filesystem::remove(screens);
    QApplication::setOrganizationName("Mirovan");
    QApplication::setApplicationName("Mirovan");
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
