#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/export/Exporter.h"
#include "engine/records/ExportInput.h"
#include "engine/records/ExportOptions.h"
#include "platform/Decimal.h"
#include "platform/Fatal.h"
#include "tests/support/Decimals.h"

namespace mirovan::testing {
inline LocalDate day(std::int64_t year, std::int64_t month, std::int64_t day) {
    return LocalDate{.year = year, .month = month, .day = day};
}

/// 2024-04-02 10:20:30 UTC.
constexpr double exportTime = 733746030.0;

inline Transaction line(LocalDate date, std::string description, std::string_view amount,
                        std::optional<std::string_view> balance = {},
                        std::optional<std::string> reference = {}) {
    Transaction transaction;
    transaction.date = date;
    transaction.description = std::move(description);
    transaction.amount = dec(amount);
    if (balance) transaction.balance = dec(*balance);
    transaction.reference = std::move(reference);
    return transaction;
}

inline ExportOptions options(AccountKind kind = AccountKind::checking) {
    ExportOptions chosen;
    chosen.accountName = "Assets:Checking";
    chosen.accountKind = kind;
    chosen.intuitBankID = "3000";
    chosen.counterAccount = "Expenses:Uncategorized";
    chosen.csvDatePattern = "yyyy-MM-dd";
    chosen.csvDelimiter = ",";
    chosen.csvDecimalSeparator = ".";
    chosen.includeBalance = true;
    return chosen;
}

/// The small statement every writer's expected file is made from: a checking account in euros
/// with both balances, lines out of date order, accents and characters outside Windows-1252.
inline ExportInput sampleStatement() {
    ExportInput input;
    input.info.bankName = "Acme Bank & Co";
    input.info.accountNumber = "DE89 3704 0044 0532 0130 00";
    input.info.currency = "eur";
    input.info.periodStart = day(2024, 3, 1);
    input.info.periodEnd = day(2024, 3, 31);
    input.info.openingBalance = dec("1000.00");
    input.info.closingBalance = dec("1234.50");
    input.transactions = {
        line(day(2024, 3, 5), "Café Müller", "-12.50", "987.50", "R-1"),
        line(day(2024, 3, 2), "Salary, March \"final\"", "1500", "2487.50"),
        line(day(2024, 3, 5), "  =Łódź\trent\nfee  ", "-1253.00"),
    };
    input.generatedAt = exportTime;
    return input;
}

inline std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::string exportText(const ExportInput& input, ExportFormat format, const ExportOptions& chosen) {
    return text(Exporter::export_(input, format, chosen));
}

/// An empty statement made at `exportTime` with the usual options, for a test to fill in.
struct ExportSubject {
    ExportInput input;
    ExportOptions options = mirovan::testing::options();

    ExportSubject() { input.generatedAt = exportTime; }
    [[nodiscard]] std::string exported(ExportFormat format) const {
        return exportText(input, format, options);
    }
};

/// The bytes of a hand-checked file beside this header. The path starts at the source folder the
/// build names: __FILE__ is relative to the build folder when ccache rewrites paths, and tests
/// run in another folder.
inline std::string expectedFile(std::string_view name) {
    const auto path = std::filesystem::path(MIROVAN_SOURCE_DIR) / "tests/engine/export/expected" / name;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) platform::fatal("missing expected file " + path.string());
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}
}  // namespace mirovan::testing
