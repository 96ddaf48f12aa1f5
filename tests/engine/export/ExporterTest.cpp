/*
 * Runs Exporter::export_ over all the formats with fixed input: whole files compared byte by byte,
 * an empty statement that must still give output, and the signature of a workbook.
 */
#include "engine/export/Exporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/export/ExportFixtures.h"

namespace mirovan {
namespace {
using testing::exportText;

TEST(ExporterTest, WritesEachFormatByteForByte) {
    // One input serves every row, so a change to sampleStatement() or options() can mean redoing
    // all the expected files.
    const std::pair<ExportFormat, std::string_view> cases[] = {
        {ExportFormat::csv, "sample.csv"},
        {ExportFormat::ynab, "sample.ynab"},
        {ExportFormat::actual, "sample.actual"},
        {ExportFormat::lunchMoney, "sample.lunchMoney"},
        {ExportFormat::xero, "sample.xero"},
        {ExportFormat::qif, "sample.qif"},
        {ExportFormat::beancount, "sample.beancount"},
        {ExportFormat::ledger, "sample.ledger"},
        {ExportFormat::ofx, "sample.ofx"},
        {ExportFormat::ofx1, "sample.ofx1"},
        {ExportFormat::qfx, "sample.qfx"},
        {ExportFormat::qbo, "sample.qfx"},  // QFX and QBO differ only in their file extension
    };
    const auto input = testing::sampleStatement();
    for (const auto& [format, expected] : cases) {
        SCOPED_TRACE(rawValue(format));
        EXPECT_EQ(exportText(input, format, testing::options()), testing::expectedFile(expected));
    }
}

TEST(ExporterTest, WritesEveryTextFormatForAnEmptyStatement) {
    ExportInput input;
    // The statement holds no other date, so this is the only day a writer can fall back on.
    input.generatedAt = testing::exportTime;
    for (const ExportFormat format : platform::allCases<ExportFormat>) {
        if (format == ExportFormat::xlsx) continue;
        SCOPED_TRACE(rawValue(format));
        EXPECT_FALSE(Exporter::export_(input, format, testing::options()).empty());
    }
}

TEST(ExporterTest, RoutesWorkbooksToTheWorkbookWriter) {
    const auto bytes = Exporter::export_(testing::sampleStatement(), ExportFormat::xlsx, testing::options());
    // An xlsx workbook is a ZIP archive, and these four bytes open a ZIP file's first entry.
    EXPECT_TRUE(testing::text(bytes).starts_with("PK\x03\x04"));
}
}  // namespace
}  // namespace mirovan
