#include <cstdlib>

#include <QCoreApplication>
#include <gmock/gmock.h>

// The model's tests need only an event loop's application object, no display. Test discovery runs
// this binary at build time without the test's environment, so the platform is set here.
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication application(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
