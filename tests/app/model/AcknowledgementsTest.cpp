/*
 * Checks how the acknowledgements text is located and read. The tests write real files into
 * temporary folders and compare the text that comes back, or the path that is chosen. A file that
 * can't be used gives a fixed sentence to show in place of the text.
 */
#include "app/model/Acknowledgements.h"

#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/model/AppTexts.h"

namespace mirovan {
namespace {
std::filesystem::path written(const QTemporaryDir& folder, const std::string& bytes) {
    const std::filesystem::path path = folder.filePath("Acknowledgements.txt").toStdString();
    // Binary mode keeps the "\r\n" in the sample text as it is on each platform. The temporary
    // stream closes at the end of this statement, so the bytes are on disk before the path is
    // returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(AcknowledgementsTest, ReturnsTheTextUnchanged) {
    QTemporaryDir folder;
    const std::string text = "Qt 6\n  GNU LGPL v3 \u00a9 The Qt Company\r\nICU \u2014 Unicode licence\n";
    EXPECT_EQ(loadAcknowledgements(written(folder, text)), text);
    EXPECT_EQ(loadAcknowledgements(written(folder, "")), "");
}

TEST(AcknowledgementsTest, ShowsTheMissingSentenceForAnyUnreadableFile) {
    QTemporaryDir folder;
    const std::string missing{AppTexts::acknowledgementsMissing};
    EXPECT_EQ(missing, "The acknowledgements file is missing from this copy of Mirovan.");
    EXPECT_EQ(loadAcknowledgements(folder.filePath("absent.txt").toStdString()), missing);
    EXPECT_EQ(loadAcknowledgements(folder.path().toStdString()), missing);  // a folder
    // The byte 0xff can't occur in UTF-8. The next sample ends after two bytes of a three-byte
    // sequence, so a character cut off at the very end must be noticed too.
    EXPECT_EQ(loadAcknowledgements(written(folder, "Qt \xff licence")), missing);
    EXPECT_EQ(loadAcknowledgements(written(folder, "cut in the middle \xe2\x80")), missing);
}

TEST(AcknowledgementsTest, PrefersTheFileBesideTheProgramOverTheInstalledOne) {
    QTemporaryDir root;
    const std::filesystem::path bin = root.filePath("bin").toStdString();
    const std::filesystem::path share = root.filePath("share/mirovan").toStdString();
    std::filesystem::create_directories(bin);
    EXPECT_EQ(acknowledgementsPath(bin), bin / "Acknowledgements.txt");  // neither: the first place

    std::filesystem::create_directories(share);
    std::ofstream(share / "Acknowledgements.txt") << "installed";
    EXPECT_EQ(acknowledgementsPath(bin), share / "Acknowledgements.txt");

    // The installed file still exists here, so this shows precedence and not just a fallback.
    std::ofstream(bin / "Acknowledgements.txt") << "built";
    EXPECT_EQ(acknowledgementsPath(bin), bin / "Acknowledgements.txt");
}
}  // namespace
}  // namespace mirovan
