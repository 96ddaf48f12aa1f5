#pragma once

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <grp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "messages/database/TemporaryStorage.h"

namespace pelliton::testing {
namespace fs = std::filesystem;

/// A fresh folder per test that is also the private temporary base ($XDG_RUNTIME_DIR), so
/// sessions and clean-ups never meet other processes' files.
class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pelliton-test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) m_previousRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
        TemporaryStorage::setRootName(TemporaryStorage::defaultRootName);
        TemporaryStorage::resetSession();
    }
    void TearDown() override {
        TemporaryStorage::endSession();
        TemporaryStorage::setRootName(TemporaryStorage::defaultRootName);
        if (m_previousRuntime) {
            ::setenv("XDG_RUNTIME_DIR", m_previousRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        std::error_code error;
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(m_folder, error);
    }

    [[nodiscard]] const fs::path& folder() const { return m_folder; }

private:
    fs::path m_folder;
    std::optional<std::string> m_previousRuntime;
};

inline void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readWholeFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

inline mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

inline void execute(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
}

/// The tables of a Messages database that a source reads a chat from, with no rows.
inline constexpr const char* chatTables =
    R"(
    CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, date INTEGER,
        date_edited INTEGER, date_retracted INTEGER, is_from_me INTEGER, service TEXT,
        associated_message_guid TEXT, associated_message_type INTEGER, associated_message_emoji TEXT,
        item_type INTEGER, group_action_type INTEGER, group_title TEXT, handle_id INTEGER,
        other_handle INTEGER, destination_caller_id TEXT);
    CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT, service_name TEXT, last_addressed_handle TEXT);
    CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
    CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);
    CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);)";

enum class Journal { rollback, wal, walKeptUncheckpointed };

/// Writes a database with `sql`. `walKeptUncheckpointed` leaves every change of `sql` in the
/// "-wal" (the main file holds only what `setupSql` wrote).
inline void makeDatabase(const fs::path& path, const std::string& sql, Journal journal = Journal::rollback,
                         const std::string& setupSql = {}) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    if (journal != Journal::rollback) execute(db, "PRAGMA journal_mode = WAL");
    if (!setupSql.empty()) {
        execute(db, setupSql);
        execute(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    if (journal == Journal::walKeptUncheckpointed) {
        execute(db, "PRAGMA wal_autocheckpoint = 0");
        int applied = 0;
        ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &applied), SQLITE_OK);
    }
    execute(db, sql);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

/// In a child process: becomes the user nobody, without root's groups, when it is root (root
/// ignores permissions); false when that failed. Only calls that are safe after a fork.
inline bool becomeNobody() {
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

/// Reads the descriptor to its end and closes it, then waits for the child; its text, and whether
/// it exited with 0 (or, with `anyStatusBelow`, any status below that).
inline std::pair<std::string, bool> childOutput(int descriptor, pid_t child, int anyStatusBelow = 1) {
    std::string output;
    char buffer[4096];
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        output.append(buffer, count);
    ::close(descriptor);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {output, WIFEXITED(status) && WEXITSTATUS(status) < anyStatusBelow};
}

/// Runs `body` in a child process as the user nobody (`becomeNobody`), and returns the text it
/// gave back.
inline std::string inChildAsNobody(const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (!becomeNobody()) ::_exit(1);
        const std::string result = body();
        (void)!::write(channel[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    const auto [result, succeeded] = childOutput(channel[0], child);
    return succeeded ? result : "child failed";
}

/// Runs `body` in a child process whose files may grow to `bytes` at most (a write beyond fails
/// with EFBIG), and returns the status it exits with; -1 when it did not exit.
inline int exitStatusWithFileSizeLimit(rlim_t bytes, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int status = 5;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The work folders left in the current session.
inline std::vector<fs::path> sessionEntries(std::string_view prefix) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(TemporaryStorage::sessionDirectory(), error)) {
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
}
}  // namespace pelliton::testing
