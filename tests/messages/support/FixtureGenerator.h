/*
 * Runs a fixture script at most once per process and hands back the folder it was given to fill,
 * with a helper that loads a file as bytes. The first call for a script does the work under a lock
 * and stores the path. Later calls find that path in the map.
 */
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace pelliton::fixtures {
/// Runs a generator of tests/fixtures with Debian's /usr/bin/python3 into a new temporary
/// folder, once per process and script, and returns that folder; the folders go at exit.
inline std::filesystem::path generatedFixtures(const std::string& script) {
    struct Generated {
        std::mutex mutex;
        std::map<std::string, std::filesystem::path> folders;
        ~Generated() {
            // An exception leaving a destructor would end the process, so removal errors go into
            // this code instead.
            std::error_code ignored;
            for (const auto& [name, folder] : folders) std::filesystem::remove_all(folder, ignored);
        }
    };
    static Generated generated;
    // Held while the script runs, so a second caller waits for the folder instead of generating it
    // again.
    const std::lock_guard lock(generated.mutex);
    if (const auto found = generated.folders.find(script); found != generated.folders.end())
        return found->second;
    // mkdtemp writes the final name over the X's in place, so the string must be writable.
    std::string folder = (std::filesystem::temp_directory_path() / "pelliton-fixtures-XXXXXX").string();
    if (!mkdtemp(folder.data())) ADD_FAILURE() << "mkdtemp failed";
    const std::string command =
        "/usr/bin/python3 '" PELLITON_FIXTURES_DIR "/" + script + "' '" + folder + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "generator failed: " << command;
    generated.folders.emplace(script, folder);
    return folder;
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}
}  // namespace pelliton::fixtures
