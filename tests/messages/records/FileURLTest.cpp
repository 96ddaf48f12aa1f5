/*
 * Checks the conversion between file paths and file URLs in both directions, including that a
 * written URL reads back as the same value. Input that cannot name a local file gives an empty
 * optional instead of an altered path.
 */
#include "messages/records/FileURL.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace pelliton {
namespace {
TEST(FileURLTest, PercentEncodesThePath) {
    const FileURL url = *FileURL::fromPath("/Users/ann/Library/Messages/Attachments/IMG 0001 (1)%#?.HEIC");
    // Space, %, # and ? are escaped because they would otherwise end or change the path when read;
    // the parentheses stay as they are.
    EXPECT_EQ(url.absoluteString(),
              "file:///Users/ann/Library/Messages/Attachments/IMG%200001%20(1)%25%23%3F.HEIC");
    EXPECT_EQ(FileURL::fromPath("/tmp/caf\u00e9")->absoluteString(), "file:///tmp/caf%C3%A9");
    EXPECT_EQ(url.lastPathComponent(), "IMG 0001 (1)%#?.HEIC");
    EXPECT_EQ(FileURL::fromPath("/tmp/folder/")->lastPathComponent(), "folder");
    EXPECT_EQ(FileURL::fromPath("/")->lastPathComponent(), "/");
}

TEST(FileURLTest, ReadsWhatItWrites) {
    // \xff is not valid UTF-8, so this shows that paths are carried as bytes.
    const FileURL url = *FileURL::fromPath("/a b/\u00e9\xff/x");
    EXPECT_EQ(FileURL::fromAbsoluteString(url.absoluteString()), url);
    EXPECT_EQ(FileURL::fromAbsoluteString("file:///a%2fb")->path(), "/a/b");
    for (const std::string_view text : {"file://host/a",
                                        "file:a",
                                        "http:///a",
                                        "file:///a%2",
                                        "file:///a%zz",
                                        "file:///a%00b",
                                        "",
                                        "file://"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FileURL::fromAbsoluteString(text), std::nullopt);
    }
}

TEST(FileURLTest, RefusesPathsHoldingNul) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the whole length; a plain C string would end at the NUL and pass as
    // "/tmp/a".
    EXPECT_EQ(FileURL::fromPath("/tmp/a\0/../b"sv), std::nullopt);
}

TEST(FileURLTest, MakesRelativePathsAbsolute) {
    const FileURL url = *FileURL::fromPath("chat.db");
    EXPECT_EQ(url.path(), (std::filesystem::current_path() / "chat.db").string());
    EXPECT_EQ(url.lastPathComponent(), "chat.db");
}
}  // namespace
}  // namespace pelliton
