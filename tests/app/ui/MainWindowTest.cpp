#include "app/ui/MainWindow.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui/UiDump.h"
#include "tests/app/ui/DumpReading.h"

namespace mirovan {
namespace {
using DumpReading::windowNamed;
using nlohmann::json;

TEST(MainWindowTest, OpensTitledAtItsDefaultSize) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir folder;
    const UiDump dump(folder.filePath("dump.json").toStdString());

    const json listed = windowNamed(dump.snapshot(), "main");
    EXPECT_EQ(listed.at("class"), "mirovan::MainWindow");
    EXPECT_EQ(listed.at("title"), "Mirovan");
    EXPECT_EQ(listed.at("modal"), false);
    EXPECT_EQ(listed.at("geometry")[2], 1100);
    EXPECT_EQ(listed.at("geometry")[3], 740);
    EXPECT_EQ(listed.at("minimumSize"), json::array({880, 560}));
}

TEST(MainWindowTest, NeverShrinksBelowItsContent) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.resize(400, 300);
    EXPECT_EQ(window.size(), QSize(880, 560));
    window.resize(1000, 200);
    EXPECT_EQ(window.size(), QSize(1000, 560));
}
}  // namespace
}  // namespace mirovan
