/*
 * Writes small archives in memory with ZipWriter and reads them back with ZipArchive, so that the
 * method recorded for an entry is checked in both of its headers and its content is compared with
 * what was added.
 */
#include "workbook/ZipWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/workbook/ZipReading.h"
#include "workbook/ExportError.h"

namespace workbook {
namespace {
using testing::ZipArchive;

// A view, not a copy: the text must outlive the call that uses it.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ZipWriterTest, DeflatesOnlyWhenItMakesTheEntrySmaller) {
    ZipWriter writer(TimeZone("UTC"));
    const std::string repetitive(10'000, 'x');
    writer.add("repetitive", bytesOf(repetitive), ZipWriter::Method::deflate, 0);
    writer.add("tiny", bytesOf("ab"), ZipWriter::Method::deflate, 0);
    writer.add("stored", bytesOf(repetitive), ZipWriter::Method::stored, 0);
    writer.add("empty", {}, ZipWriter::Method::deflate, 0);
    const ZipArchive archive(writer.finish());
    ASSERT_EQ(archive.central.size(), 4u);
    // 8 is deflate, 0 is stored. "ab" and the empty entry ask for deflate but cannot shrink, so
    // they are expected as stored.
    const std::uint16_t methods[] = {8, 0, 0, 0};
    for (std::size_t index = 0; index < 4; ++index) {
        const auto& record = archive.central[index];
        SCOPED_TRACE(record.name);
        EXPECT_EQ(record.method, methods[index]);
        EXPECT_EQ(archive.local(record).method, methods[index]);
        EXPECT_EQ(archive.local(record).crc, record.crc);
    }
    EXPECT_EQ(archive.content("repetitive"), repetitive);
    EXPECT_EQ(archive.content("tiny"), "ab");
    EXPECT_EQ(archive.content("stored"), repetitive);
    EXPECT_EQ(archive.content("empty"), "");
    // By now finish() has handed out the archive, and an add at this point has to throw.
    EXPECT_THROW(writer.add("", bytesOf("x"), ZipWriter::Method::stored, 0), ExportError);
}

TEST(ZipWriterTest, ReadsMethodsFromTheirRawValues) {
    EXPECT_EQ(ZipWriter::methodFromRaw(0), ZipWriter::Method::stored);
    EXPECT_EQ(ZipWriter::methodFromRaw(8), ZipWriter::Method::deflate);
    EXPECT_EQ(ZipWriter::methodFromRaw(9), std::nullopt);
}
}  // namespace
}  // namespace workbook
