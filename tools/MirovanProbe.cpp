// A developer tool: runs the engine on files and prints what it made, so the engine can be
// checked from outside.
//
//   mirovan-probe convert FILE...                          one JSON result per line
//   mirovan-probe export FILE --format RAW [--options JSON] the export file on standard output

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/conversion/Converter.h"
#include "engine/records/KeyedCoding.h"
#include "engine/records/MirovanError.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Enum.h"
#include "platform/OpenMP.h"

namespace {
constexpr std::string_view usage =
    "usage: mirovan-probe convert FILE...\n"
    "       mirovan-probe export FILE --format RAW [--options JSON]\n";

int fail(std::string_view message) {
    std::cerr << "mirovan-probe: " << message << '\n';
    return 1;
}

int convert(const std::vector<std::string>& files) {
    const mirovan::Converter converter;
    for (const auto& file : files) {
        const auto result = converter.convert(std::filesystem::path(file));
        std::cout << mirovan::KeyedCoding::write(nlohmann::json(result)) << '\n';
    }
    return 0;
}

int exportFile(const std::vector<std::string>& arguments) {
    std::optional<std::string> file;
    std::optional<mirovan::ExportFormat> format;
    mirovan::ExportOptions options;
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
    platform::limitOpenMPThreads(argv);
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
