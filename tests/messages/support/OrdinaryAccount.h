#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "tests/messages/database/DatabaseFixtures.h"

namespace pelliton::testing {
/// Runs the probe in a process of its own as an ordinary account: as the user nobody, without
/// root's groups, when we are root, who reads every file. A fresh process, not a fork of this
/// one, so no lock another thread of the tests held at the fork is left held. The probe is
/// copied into `folder` first (its build folder may be closed to nobody); returns the JSON it
/// printed, null when it printed none.
inline nlohmann::json probeAsOrdinaryAccount(const std::filesystem::path& folder,
                                             const std::vector<std::string>& arguments) {
    const std::filesystem::path probe = folder / "pelliton-probe";
    if (!std::filesystem::exists(probe)) {
        std::filesystem::copy_file(PELLITON_PROBE, probe);
        std::filesystem::permissions(probe,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
    }
    std::vector<std::string> words{probe.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int output[2];
    if (::pipe(output) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe after a fork, up to the exec.
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        if (!becomeNobody()) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    // The probe exits 1 when it prints a failure.
    const auto [printed, ended] = childOutput(output[0], child, /*anyStatusBelow=*/2);
    EXPECT_TRUE(ended) << words[1] << " did not end as the probe ends";
    if (printed.empty()) return {};
    return nlohmann::json::parse(printed, nullptr, /*allow_exceptions=*/false);
}
}  // namespace pelliton::testing
