#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace pelliton::testing {
/// The standard output of a real outside program; a missing program or a failed run fails the test.
inline std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return output;
}

/// The digest `sha256sum` gives for the file, in lower-case hex.
inline std::string sha256sum(const std::filesystem::path& file) {
    return run("sha256sum '" + file.string() + "'").substr(0, 64);
}
}  // namespace pelliton::testing
