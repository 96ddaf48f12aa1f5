// A developer tool: runs the engine on files and prints what it made, so the engine can be
// checked from outside.
//
//   mirovan-probe convert FILE...                          one JSON result or error per line
//   mirovan-probe export FILE --format RAW [--options JSON] the export file on standard output
//
// `convert` goes on past a file it cannot convert and exits 1 when any failed. `export` without
// options uses the start options of the application's export sheet.

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/conversion/Converter.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/KeyedCoding.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Enum.h"
#include "platform/HeapTop.h"

namespace {
constexpr std::string_view usage =
    "usage: mirovan-probe convert FILE...\n"
    "       mirovan-probe export FILE --format RAW [--options JSON]\n";

int fail(std::string_view message) {
    std::cerr << "mirovan-probe: " << message << '\n';
    return 1;
}

std::string_view caseName(mirovan::MirovanError::Case kind) {
    using Case = mirovan::MirovanError::Case;
    switch (kind) {
        case Case::unreadableFile: return "unreadableFile";
        case Case::unsupportedFile: return "unsupportedFile";
        case Case::exportFailed: return "exportFailed";
        case Case::tooLarge: return "tooLarge";
        case Case::encryptedPDF: return "encryptedPDF";
        case Case::emptyDocument: return "emptyDocument";
    }
    return "unknown";
}

/// The failure of one file: its case, detail and sentence.
nlohmann::json errorObject(const std::string& file, const mirovan::MirovanError& error) {
    nlohmann::json described{{"case", caseName(error.kind())}, {"description", error.description()}};
    if (!error.detail().empty()) described["detail"] = error.detail();
    return nlohmann::json{{"error", described}, {"file", file}};
}

int convert(const std::vector<std::string>& files) {
    const mirovan::Converter converter;
    bool anyFailed = false;
    for (const auto& file : files) {
        try {
            mirovan::writeJSON(std::cout, converter.convert(std::filesystem::path(file)));
        } catch (const mirovan::MirovanError& error) {
            std::cout << mirovan::KeyedCoding::write(errorObject(file, error));
            anyFailed = true;
        }
        std::cout << '\n';
    }
    std::cout.flush();
    if (!std::cout) return fail("standard output could not be written");
    return anyFailed ? 1 : 0;
}

/// What the export sheet starts with when nothing is stored: the built-in account name and
/// date pattern; the probe runs without a locale, so "," and ".".
mirovan::ExportOptions startOptions() {
    return mirovan::ExportOptions{
        .accountName = "Assets:Bank:Checking",
        .accountKind = mirovan::AccountKind::checking,
        .currency = std::nullopt,
        .accountID = std::nullopt,
        .intuitBankID = "3000",
        .counterAccount = "Expenses:Uncategorized",
        .csvDatePattern = "yyyy-MM-dd",
        .csvDelimiter = ",",
        .csvDecimalSeparator = ".",
        .includeBalance = true,
    };
}

int exportFile(const std::vector<std::string>& arguments) {
    std::optional<std::string> file;
    std::optional<mirovan::ExportFormat> format;
    mirovan::ExportOptions options = startOptions();
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--format" && hasValue) {
            format = platform::fromRaw<mirovan::ExportFormat>(arguments[++index]);
            if (!format) return fail("unknown format: " + arguments[index]);
        } else if (argument == "--options" && hasValue) {
            options = mirovan::KeyedCoding::parse(arguments[++index]).get<mirovan::ExportOptions>();
        } else if (!file && !argument.starts_with("--")) {
            file = argument;
        } else {
            std::cerr << usage;
            return 2;
        }
    }
    if (!file || !format) {
        std::cerr << usage;
        return 2;
    }
    const mirovan::Converter converter;
    const auto result = converter.convert(std::filesystem::path(*file));
    const auto bytes = converter.export_(result, *format, options, platform::clock().now());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : fail("standard output could not be written");
}
}  // namespace

int main(int argc, char** argv) {
    platform::keepHeapTop();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
        std::cerr << usage;
        return 2;
    }
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    try {
        if (arguments[0] == "convert" && !rest.empty()) return convert(rest);
        if (arguments[0] == "export") return exportFile(rest);
    } catch (const platform::Cancelled&) {
        return fail("cancelled");
    } catch (const std::exception& error) {
        return fail(error.what());
    }
    std::cerr << usage;
    return 2;
}
