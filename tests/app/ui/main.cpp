#include <cstdlib>

#include <QApplication>
#include <gmock/gmock.h>

// Test discovery runs this binary at build time without the test's environment, so the
// headless platform is chosen here.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Mirovan");
    QApplication::setApplicationName("Mirovan");
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
