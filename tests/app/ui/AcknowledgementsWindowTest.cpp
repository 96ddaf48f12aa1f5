/*
 * Checks the window that shows the acknowledgements text from a file on disk. Each test writes its
 * own file into a temporary folder, opens the window on that path and looks at the text area. A
 * file that is absent or is not valid text is replaced by a fixed sentence. The content is read
 * when the window is built and again on reload.
 */
#include "app/ui/AcknowledgementsWindow.h"

#include <fstream>

#include <QFontDatabase>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace mirovan {
namespace {
constexpr const char* missing = "The acknowledgements file is missing from this copy of Mirovan.";

// Binary mode keeps the bytes exactly as given. The stream is a temporary, so the file is closed
// and complete before the path is returned. The name is fixed, so a second call with the same
// folder replaces the file. The folder must outlive the path's use, because QTemporaryDir deletes
// its contents when destroyed.
std::filesystem::path written(const QTemporaryDir& folder, const std::string& bytes) {
    const std::filesystem::path path = folder.filePath("Acknowledgements.txt").toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(AcknowledgementsWindowTest, IsTitledSizedAndNamedForScreenReaders) {
    QTemporaryDir folder;
    AcknowledgementsWindow window(written(folder, "Qt 6: LGPL-3.0\n"));
    window.show();
    // The size is checked only after the window system has shown the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.objectName(), "acknowledgements");
    EXPECT_EQ(window.windowTitle(), "Acknowledgements");
    EXPECT_EQ(window.size(), QSize(680, 620));
    QTextEdit* text = window.textArea();
    EXPECT_EQ(text->objectName(), "acknowledgements.text");
    EXPECT_EQ(text->accessibleName(), "Acknowledgements");
    EXPECT_EQ(text->toPlainText(), "Qt 6: LGPL-3.0\n");
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_GE(text->minimumSize().width(), 560);
    EXPECT_GE(text->minimumSize().height(), 400);
    EXPECT_EQ(text->document()->documentMargin(), 20);
}

TEST(AcknowledgementsWindowTest, ShowsTheSentenceInTheFixedPitchFontForMissingOrInvalidFiles) {
    QTemporaryDir folder;
    // The first file does not exist. The second does, but the byte 0xFF cannot occur in UTF-8, so
    // it cannot be decoded.
    const std::filesystem::path cases[] = {folder.filePath("absent.txt").toStdString(),
                                           written(folder, "\xff")};
    for (const std::filesystem::path& path : cases) {
        SCOPED_TRACE(path.string());
        AcknowledgementsWindow window(path);
        EXPECT_EQ(window.textArea()->toPlainText(), missing);
        EXPECT_EQ(window.textArea()->font().family(),
                  QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    }
}

TEST(AcknowledgementsWindowTest, ReadsTheFileAgainEachTimeItsContentIsBuilt) {
    QTemporaryDir folder;
    // An empty file is not a missing one: the area stays empty and the sentence does not appear.
    const std::filesystem::path path = written(folder, "");
    AcknowledgementsWindow window(path);
    EXPECT_EQ(window.textArea()->toPlainText(), "");
    EXPECT_EQ(window.textArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Replaces the file behind the open window; reload is what brings the new text in.
    written(folder, "zlib licence");
    window.reload();
    EXPECT_EQ(window.textArea()->toPlainText(), "zlib licence");
}

TEST(AcknowledgementsWindowTest, LongTextScrollsAndWraps) {
    QTemporaryDir folder;
    std::string text;
    // Each line is 200 letters without a space, so wrapping has to break inside a word to stay
    // within the width.
    for (int line = 0; line < 2000; ++line)
        text += std::string(200, static_cast<char>('a' + line % 26)) + "\n";
    AcknowledgementsWindow window(written(folder, text));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTextEdit* area = window.textArea();
    EXPECT_EQ(area->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);  // wrapped, never wider than the window
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
}
}  // namespace
}  // namespace mirovan
