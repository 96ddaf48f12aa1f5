/*
 * Writes small archives with ZipFileWriter and reads them back with ZipArchive to compare headers,
 * checksums and content. An entry goes through beginEntry, any number of writes and finishEntry;
 * finish then closes an entry that is still open and completes the archive, after which the file
 * can be read even while the writer object lives. The helpers below the writer, namely the CRC,
 * the reading of zlib statuses and the DOS time conversion, are also tested directly with fixed
 * values.
 */
#include "workbook/ZipFileWriter.h"

#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/workbook/TemporaryFolder.h"
#include "tests/workbook/ZipReading.h"
#include "workbook/ExportCRC32.h"
#include "workbook/ExportError.h"
#include "workbook/detail/DeflateStatus.h"

namespace workbook {
namespace {
using testing::ScratchFolder;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testing::ZipArchive;

// Adds the time of day to whole days and moves the origin from 1970 to 2001. No zone is applied,
// so the result is a UTC moment and zone conversion is left to the code under test.
double momentOf(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(daysFromCivil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + second -
                               unixSecondsAt2001);
}

std::string mixedContent(std::size_t size) {
    // Half text that compresses well, half noise, so the output overflows the 64 KiB buffer.
    std::mt19937 random(7);
    // The fixed seed gives the same bytes on each run. In each 2,048-byte stretch the 42-byte text
    // repeats until it passes 1,024, then single noise bytes follow. The last append can
    // overshoot, so the string is cut at the end: for 400,000 it reaches 400,032.
    std::string content;
    content.reserve(size);
    while (content.size() < size) {
        if (content.size() % 2048 < 1024) {
            content += "<row r=\"1\"><c r=\"A1\"><v>12.5</v></c></row>";
        } else {
            content += static_cast<char>(random() & 0xFF);
        }
    }
    content.resize(size);
    return content;
}

TEST(ExportCRC32Test, MatchesTheStandardCheckValueAndContinues) {
    const std::string_view check = "123456789";
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    EXPECT_EQ(ExportCRC32::update(bytes(check), 0), 0xCBF43926u);
    // The result for the first four bytes is passed as the start value for the other five, so a
    // checksum can be continued without a separate final step.
    EXPECT_EQ(ExportCRC32::update(bytes(check.substr(4)), ExportCRC32::update(bytes(check.substr(0, 4)), 0)),
              0xCBF43926u);
    EXPECT_EQ(ExportCRC32::update({}, 0x1234u), 0x1234u);
}

TEST(ZipFileWriterTest, TakesABufferErrorWhileStreamingForNoProgressNotFailure) {
    // Regression (#12): every status besides "continue" and "end" used to fail the entry, but
    // zlib answers Z_BUF_ERROR when a call after a full output buffer has nothing left to do.
    using detail::DeflateOutcome;
    // The fields are the status, whether the stream is being finished, whether the call made
    // progress, and the expected outcome. Z_BUF_ERROR is the one status whose meaning depends on
    // the two flags: while streaming, no progress means stalled and progress means continuing.
    const std::tuple<int, bool, bool, DeflateOutcome> cases[] = {
        {Z_OK, false, true, DeflateOutcome::continuing},
        {Z_STREAM_END, true, true, DeflateOutcome::streamEnded},
        {Z_BUF_ERROR, false, false, DeflateOutcome::stalled},
        {Z_BUF_ERROR, false, true, DeflateOutcome::continuing},
        {Z_BUF_ERROR, true, false, DeflateOutcome::failed},  // finishing always has work to do
        {Z_STREAM_ERROR, false, false, DeflateOutcome::failed},
        {Z_DATA_ERROR, true, true, DeflateOutcome::failed},
    };
    for (const auto& [status, finishing, progress, outcome] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(detail::deflateOutcome(status, finishing, progress), outcome);
    }
}

TEST(ZipFileWriterTest, WritesEntriesWhoseHeadersAgreeAndWhoseContentInflates) {
    const ScratchFolder folder;
    const std::string large = mixedContent(400'000);
    {
        ZipFileWriter writer(folder / "a.zip", TimeZone("UTC"));
        writer.beginEntry("xl/workbook.xml", momentOf(2024, 3, 14, 9, 26, 53));
        writer.write(std::string_view("<workbook/>"));
        writer.finishEntry();
        writer.beginEntry("big.bin", momentOf(2024, 3, 14));
        // A chunk of 70,000 is larger than the 64 KiB buffer, so one write has to go through it in
        // several steps. The sixth chunk is the remaining 50,000 bytes, because substr stops at
        // the end.
        for (std::size_t start = 0; start < large.size(); start += 70'000) {
            writer.write(std::string_view(large).substr(start, 70'000));
        }
        writer.finishEntry();
        writer.beginEntry("Résumé/élan.txt", momentOf(2024, 3, 14));
        writer.write(std::string_view("é"));
        // The third entry is still open here, so finish has to close it before writing the central
        // directory.
        writer.finish();
    }
    const ZipArchive archive = ZipArchive::fromFile(folder / "a.zip");
    ASSERT_EQ(archive.central.size(), 3u);
    EXPECT_EQ(archive.central[0].offset, 0u);
    EXPECT_EQ(archive.content("xl/workbook.xml"), "<workbook/>");
    EXPECT_EQ(archive.content("big.bin"), large);
    EXPECT_EQ(archive.content("Résumé/élan.txt"), "é");
    for (const auto& record : archive.central) {
        SCOPED_TRACE(record.name);
        const auto local = archive.local(record);
        EXPECT_EQ(local.name, record.name);
        EXPECT_EQ(local.crc, record.crc);
        EXPECT_EQ(local.compressedSize, record.compressedSize);
        EXPECT_EQ(local.size, record.size);
        EXPECT_EQ(local.dosTime, record.dosTime);
        EXPECT_EQ(local.dosDate, record.dosDate);
        // Bit 11 marks the name as UTF-8. Bit 3 is clear, so the sizes and CRC stand in the local
        // header itself and not in a descriptor after the data.
        EXPECT_EQ(local.flags, 0x0800);
        EXPECT_EQ(record.flags, 0x0800);
        EXPECT_EQ(local.method, 8);
        EXPECT_EQ(record.method, 8);
        EXPECT_EQ(local.versionNeeded, 20);
        EXPECT_EQ(record.versionNeeded, 20);
        // The upper byte 3 stands for Unix and the lower byte 20 for version 2.0 of the format.
        EXPECT_EQ(record.versionMadeBy, 0x0314);
        // The upper 16 bits are a Unix mode, 0100644 in octal: a regular file that its owner can
        // write and others can read.
        EXPECT_EQ(record.externalAttributes, 0x81A40000u);
        const std::string content = archive.content(record);
        EXPECT_EQ(record.crc,
                  ExportCRC32::update(
                      std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), 0));
    }
    EXPECT_LT(archive.central[1].compressedSize, archive.central[1].size);
    // DOS times count in steps of two seconds, so 53 seconds are stored as 26.
    EXPECT_EQ(archive.central[0].dosTime, 9 * 2048 + 26 * 32 + 26);
    EXPECT_EQ(archive.central[0].dosDate, (2024 - 1980) * 512 + 3 * 32 + 14);
}

TEST(ZipFileWriterTest, EntryWithoutBytesIsAnEmptyDeflateStream) {
    const ScratchFolder folder;
    {
        ZipFileWriter writer(folder / "empty.zip", TimeZone("UTC"));
        writer.beginEntry("empty", 0);
        writer.finishEntry();
        writer.finish();
    }
    const ZipArchive archive = ZipArchive::fromFile(folder / "empty.zip");
    ASSERT_EQ(archive.central.size(), 1u);
    const auto& record = archive.central[0];
    EXPECT_EQ(record.method, 8);
    EXPECT_EQ(record.crc, 0u);
    EXPECT_EQ(record.size, 0u);
    // Even an empty deflate stream needs a final block, so the compressed size is not zero
    // although the content is.
    EXPECT_GT(record.compressedSize, 0u);
    EXPECT_EQ(archive.content(record), "");
}

TEST(ZipFileWriterTest, RefusesUnsafeOrRepeatedNames) {
    const ScratchFolder folder;
    ZipFileWriter writer(folder / "names.zip", TimeZone("UTC"));
    // A ".." is refused only as a whole path component, so "..a" and "b.." pass. These names stay
    // taken for the refusals below.
    for (const std::string_view accepted : {"xl/workbook.xml", "a/./b", "a//b", "..a/b..", "caf\u00e9"}) {
        SCOPED_TRACE(accepted);
        EXPECT_NO_THROW(writer.beginEntry(accepted, 0));
        writer.finishEntry();
    }
    const std::string tooLong(65'536, 'a');
    // The last three depend on more than path syntax: one repeats an accepted name, one is the
    // accepted "café" with its accent as a separate code point, and one is a byte longer than the
    // 16-bit name length can hold.
    const std::vector<std::string> refusedNames = {
        "", "/a", "a\\b", "a/../b", "..", "../x", "xl/workbook.xml", "cafe\u0301", tooLong};
    for (const std::string& refused : refusedNames) {
        SCOPED_TRACE(refused.substr(0, 20));
        EXPECT_THAT([&] { writer.beginEntry(refused, 0); },
                    ThrowsMessage<ExportError>(StrEq("Invalid archive entry name: " + refused)));
    }
    writer.finish();
    EXPECT_EQ(ZipArchive::fromFile(folder / "names.zip").central.size(), 5u);
}

TEST(ZipFileWriterTest, IgnoresCallsOutsideAnEntryAndFinishesOnce) {
    const ScratchFolder folder;
    const auto path = folder / "once.zip";
    ZipFileWriter writer(path, TimeZone("UTC"));
    // With no entry open, both calls do nothing, and neither adds a record nor blocks the entry
    // that follows.
    writer.write(std::string_view("ignored"));
    writer.finishEntry();
    writer.beginEntry("a", 0);
    writer.write(std::string_view("kept"));
    writer.finish();
    const auto size = std::filesystem::file_size(path);
    writer.finish();
    EXPECT_EQ(std::filesystem::file_size(path), size);
    const ZipArchive archive = ZipArchive::fromFile(path);
    ASSERT_EQ(archive.central.size(), 1u);
    EXPECT_EQ(archive.content("a"), "kept");
}

TEST(ZipFileWriterTest, AcceptsAtMost65535Entries) {
    const ScratchFolder folder;
    ZipFileWriter writer(folder / "many.zip", TimeZone("UTC"));
    // The entry count in the end record is a 16-bit field, so 65,535 is the largest it can hold.
    // The refused entry leaves the writer usable, and finish still completes the archive.
    for (int index = 0; index < 65'535; ++index) {
        writer.beginEntry(std::to_string(index), 0);
        writer.finishEntry();
    }
    EXPECT_THAT(
        [&] { writer.beginEntry("one more", 0); },
        ThrowsMessage<ExportError>(StrEq("The archive has more than 65,535 entries (not supported).")));
    writer.finish();
    EXPECT_EQ(ZipArchive::fromFile(folder / "many.zip").central.size(), 65'535u);
}

TEST(ZipFileWriterTest, WritesMSDOSTimesInItsZoneWithTheYearClamped) {
    const TimeZone utc("UTC");
    // Gives the time first and the date second, the order dosTimeAndDate returns. Halving the
    // seconds drops an odd one, so 31 and 30 are stored alike.
    const auto dos = [](int year, int month, int day, int hour, int minute, int second) {
        return std::pair<std::uint16_t, std::uint16_t>(
            static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2),
            static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day));
    };
    // Only the year is clamped; month, day and time stay. The upper end is 2107 because seven bits
    // hold at most 127 years after 1980.
    EXPECT_EQ(ZipNames::dosTimeAndDate(momentOf(1975, 6, 15, 10, 20, 31), utc), dos(1980, 6, 15, 10, 20, 30));
    EXPECT_EQ(ZipNames::dosTimeAndDate(momentOf(2200, 1, 2, 3, 4, 5), utc), dos(2107, 1, 2, 3, 4, 4));
    const double moment = momentOf(2024, 7, 1, 12, 0, 0);
    // In July Berlin is two hours ahead of UTC and New York four behind, so summer time has to be
    // applied for that date.
    EXPECT_EQ(ZipNames::dosTimeAndDate(moment, TimeZone("Europe/Berlin")), dos(2024, 7, 1, 14, 0, 0));
    EXPECT_EQ(ZipNames::dosTimeAndDate(moment, TimeZone("America/New_York")), dos(2024, 7, 1, 8, 0, 0));
}

TEST(ZipFileWriterTest, ReportsAFileThatCannotBeCreated) {
    const ScratchFolder folder;
    // The parent folder does not exist and is not created, so the constructor itself throws,
    // before an entry is begun.
    const auto path = folder / "missing" / "a.zip";
    EXPECT_THAT([&] { ZipFileWriter writer(path, TimeZone("UTC")); },
                ThrowsMessage<ExportError>(StrEq("The file was not written: " + path.string())));
}
}  // namespace
}  // namespace workbook
