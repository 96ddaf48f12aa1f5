#include "messages/database/SQLiteReader.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <sqlite3.h>
#include <sys/stat.h>

#include "messages/database/SafeFile.h"
#include "messages/database/TemporaryStorage.h"
#include "platform/Cancellation.h"
#include "platform/Fatal.h"
#include "platform/Files.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t copyChunkSize = 1048576;
constexpr std::array<std::string_view, 2> companionSuffixes{"-wal", "-shm"};

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    return fs::path(path.string() + std::string(suffix));
}

/// Size, modification time and inode by `stat`: what changes when a live file is written.
using SnapshotIdentity = std::optional<std::array<std::int64_t, 4>>;

SnapshotIdentity snapshotIdentity(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return std::array<std::int64_t, 4>{static_cast<std::int64_t>(status.st_size),
                                       static_cast<std::int64_t>(status.st_mtim.tv_sec),
                                       static_cast<std::int64_t>(status.st_mtim.tv_nsec),
                                       static_cast<std::int64_t>(status.st_ino)};
}

fs::path resolvedPath(const fs::path& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

/// The "file:" URI of an absolute path, every byte but the unreserved ones and "/"
/// percent-encoded, so "?", "#", "%" and spaces stay part of the name (RFC 3986, section 2).
std::string fileURI(const fs::path& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : fs::absolute(path).string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '/';
        if (unreserved) {
            uri += c;
        } else {
            uri += '%';
            uri += digits[byte >> 4];
            uri += digits[byte & 0x0F];
        }
    }
    return uri;
}

/// What `stat` says of a companion file: usable, absent, or there but not to be copied.
enum class Companion { regularFile, absent, unusable };

Companion classifyCompanion(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        return S_ISREG(status.st_mode) ? Companion::regularFile : Companion::unusable;
    if (errno == ENOENT || errno == ENOTDIR) {
        // A dangling link is something, not nothing.
        return ::lstat(path.c_str(), &status) == 0 ? Companion::unusable : Companion::absent;
    }
    return Companion::unusable;
}

std::array<SnapshotIdentity, 3> snapshotIdentities(const std::array<fs::path, 3>& paths) {
    std::array<SnapshotIdentity, 3> identities;
    for (std::size_t index = 0; index < paths.size(); ++index)
        identities[index] = snapshotIdentity(paths[index]);
    return identities;
}

SQLiteReaderError copyFailed(const std::string& reason) {
    return SQLiteReaderError(SQLiteReaderError::Case::copyFailed, reason);
}

/// Copies one companion beside the copy; true when it was there but not usable, so the
/// reader opens without it. Throws when a companion that still exists could not be copied.
bool copyCompanion(const fs::path& source, const fs::path& target) {
    switch (classifyCompanion(source)) {
        case Companion::absent: return false;
        case Companion::unusable: return true;
        case Companion::regularFile: break;
    }
    try {
        SafeFile::copy(resolvedPath(source), target, copyChunkSize);
    } catch (const SafeFileError& error) {
        platform::removeQuietly(target);
        // A companion that vanished meanwhile was checkpointed away: nothing is lost.
        std::error_code existsError;
        if (fs::exists(source, existsError)) throw copyFailed(error.description());
        return false;
    }
    if (SafeFile::isRegularFileNoFollow(target)) return false;
    platform::removeQuietly(target);
    return true;
}

/// One copy attempt of the source and its companions into a cleared private folder;
/// returns the "-wal" issue of the attempt.
std::optional<std::string> copyOnce(const fs::path& resolvedSource, const fs::path& url,
                                    const fs::path& copyURL, const std::string& copyName) {
    platform::removeQuietly(copyURL);
    for (const auto suffix : companionSuffixes) platform::removeQuietly(withSuffix(copyURL, suffix));
    try {
        SafeFile::copy(resolvedSource, copyURL, copyChunkSize);
    } catch (const SafeFileError& error) {
        throw copyFailed(error.description());
    }
    if (!SafeFile::isRegularFileNoFollow(copyURL)) throw copyFailed(copyName + " is not a regular file");

    std::optional<std::string> walIssue;
    for (const auto suffix : companionSuffixes) {
        const bool unusable = copyCompanion(withSuffix(url, suffix), withSuffix(copyURL, suffix));
        if (unusable && suffix == "-wal") walIssue = copyName + "-wal is not a regular file";
    }
    return walIssue;
}

std::string copyNameOf(const fs::path& url) {
    const std::string name = url.filename().string();
    return name.empty() ? "database.sqlite" : name;
}
}  // namespace

int hardenSQLiteConnection(sqlite3* handle) {
    if (handle == nullptr) return -1;
    int failed = 0;
    const std::array<std::pair<int, int>, 4> settings{{
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
    }};
    for (const auto& [option, value] : settings) {
        int applied = 0;
        if (sqlite3_db_config(handle, option, value, &applied) != SQLITE_OK) ++failed;
    }
    return failed;
}

SQLiteReader::SQLiteReader() : m_queryGuard(std::make_unique<SQLiteQueryGuard>()) {}

SQLiteReader::~SQLiteReader() { close(); }

std::unique_ptr<SQLiteReader> SQLiteReader::openCopy(const fs::path& url, std::int64_t attempts,
                                                     const Progress& progress) {
    std::unique_ptr<SQLiteReader> reader(new SQLiteReader());
    const fs::path resolvedSource = resolvedPath(url);
    const std::string name = url.filename().string();

    // 1. Only a regular file is copied.
    switch (SafeFile::kind(url)) {
        case SafeFile::Kind::missing:
            throw SQLiteReaderError(SQLiteReaderError::Case::fileNotFound, url.string());
        case SafeFile::Kind::directory:
        case SafeFile::Kind::other: throw copyFailed(name + " is not a regular file");
        case SafeFile::Kind::notPermitted: throw copyFailed(name + ": permission denied");
        case SafeFile::Kind::regularFile: break;
    }

    // 2. The private folder; a reader given up on the way closes, which removes it.
    reader->m_originalURL = url;
    fs::path folder;
    try {
        folder = TemporaryStorage::makeDirectory("sqlite");
    } catch (const TemporaryStorage::NoPrivateFolderError&) {
        throw;  // no copy can be made anywhere: said as it is, not as a failed copy
    } catch (const std::exception& error) {
        throw copyFailed(error.what());
    }
    reader->m_tempDirectory = folder;
    const std::string copyName = copyNameOf(url);
    reader->m_copyURL = folder / copyName;
    const fs::path& copyURL = reader->m_copyURL;

    // 3. Copy attempts until the watched files stand still while they are copied.
    const std::array<fs::path, 3> watched{resolvedSource, withSuffix(url, "-wal"), withSuffix(url, "-shm")};
    const std::int64_t lastIndex = std::max<std::int64_t>(attempts, 1) - 1;
    std::optional<std::string> companionIssue;
    for (std::int64_t attempt = 0;; ++attempt) {
        const auto before = snapshotIdentities(watched);
        companionIssue = copyOnce(resolvedSource, url, copyURL, copyName);
        if (progress) progress(attempt + 1);
        const bool stable = snapshotIdentities(watched) == before;
        if (stable || attempts < 1 || attempt == lastIndex) {
            reader->m_copyAttempts = attempt + 1;
            if (!stable) {
                reader->m_snapshotIssue = copyName + " changed while it was being copied (" +
                                          std::to_string(attempt + 1) +
                                          " attempts); the newest messages may be missing";
            }
            break;
        }
    }

    // 4. The "-wal" verdict, then the connection.
    reader->m_walIssue = companionIssue ? companionIssue : walIssue(withSuffix(copyURL, "-wal"));
    reader->m_db = openDatabase(copyURL, folder, *reader->m_queryGuard, &reader->m_immutable);
    reader->m_openedIdentity = {fileIdentity(copyURL), fileIdentity(withSuffix(copyURL, "-wal"))};
    return reader;
}

std::unique_ptr<SQLiteReader> SQLiteReader::openInPlace(const fs::path& url) {
    std::unique_ptr<SQLiteReader> reader(new SQLiteReader());
    switch (SafeFile::kind(url)) {
        case SafeFile::Kind::missing:
            throw SQLiteReaderError(SQLiteReaderError::Case::fileNotFound, url.string());
        case SafeFile::Kind::directory:
        case SafeFile::Kind::other:
        case SafeFile::Kind::notPermitted:
            throw SQLiteReaderError(SQLiteReaderError::Case::openFailed,
                                    url.filename().string() + " is not a regular file");
        case SafeFile::Kind::regularFile: break;
    }
    reader->m_originalURL = url;
    reader->m_copyURL = url;
    reader->m_walIssue = walIssue(withSuffix(url, "-wal"));
    reader->m_db = openDatabase(url, std::nullopt, *reader->m_queryGuard, &reader->m_immutable);
    reader->m_openedIdentity = {fileIdentity(url), fileIdentity(withSuffix(url, "-wal"))};
    return reader;
}

std::unique_ptr<SQLiteReader> SQLiteReader::openSibling() const {
    std::unique_ptr<SQLiteReader> sibling(new SQLiteReader());
    {
        const std::scoped_lock guard(m_lock);
        if (m_db == nullptr)
            throw SQLiteReaderError(SQLiteReaderError::Case::openFailed, "the reader is closed");
        sibling->m_originalURL = m_originalURL;
        sibling->m_copyURL = m_copyURL;
        sibling->m_copyAttempts = m_copyAttempts;
        sibling->m_snapshotIssue = m_snapshotIssue;
        sibling->m_walIssue = m_walIssue;
        sibling->m_logIgnored = m_logIgnored;
        sibling->m_openedIdentity = m_openedIdentity;
        sibling->m_queryGuard->timeout = m_queryGuard->timeout;
    }
    sibling->m_db = openDatabase(sibling->m_copyURL,
                                 std::nullopt,
                                 *sibling->m_queryGuard,
                                 &sibling->m_immutable,
                                 sibling->m_logIgnored ? Log::ignored : Log::asFound);
    return sibling;
}

sqlite3* SQLiteReader::openDatabase(const fs::path& url, const std::optional<fs::path>& privateFolder,
                                    SQLiteQueryGuard& guard, bool* immutable, Log log) {
    sqlite3* handle = nullptr;
    const int code = openHandle(url, /*readWrite=*/true, &handle, immutable, log);
    const auto giveUp = [&] {
        if (handle != nullptr) sqlite3_close(handle);
        if (privateFolder) platform::removeQuietly(*privateFolder);
    };
    const auto fail = [&](const std::string& message, int failure) {
        giveUp();
        return SQLiteReaderError(SQLiteReaderError::Case::openFailed, message, {}, failure);
    };
    if (code != SQLITE_OK || handle == nullptr) {
        throw fail(handle == nullptr ? "code " + std::to_string(code) : std::string(sqlite3_errmsg(handle)),
                   code);
    }

    sqlite3_busy_timeout(handle, 2000);
    // A reader never writes its file: closing the last connection must not fold the "-wal"
    // into it (a log that proves foreign would otherwise overwrite the pages read without it).
    int noCheckpoint = 0;
    (void)sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &noCheckpoint);
    applyHardening(handle, /*strict=*/false);
    sqlite3_progress_handler(handle, 1000, &SQLiteQueryGuard::progressHandler, &guard);
    // The schema is read under the lenient limits and the guard's deadline.
    guard.arm();
    const int validation =
        sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    guard.disarm();
    if (validation != SQLITE_OK) {
        if (guard.stop == SQLiteQueryGuard::Stop::cancelled) {
            giveUp();
            throw platform::Cancelled();  // the user's stop says nothing about the file
        }
        throw fail(sqlite3_errmsg(handle), validation);
    }

    applyHardening(handle, /*strict=*/true);
    (void)sqlite3_exec(handle, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
    return handle;
}

int SQLiteReader::openHandle(const fs::path& url, bool readWrite, sqlite3** handle, bool* immutable,
                             Log log) {
    const bool asImmutable = log == Log::ignored || needsImmutableOpen(url);
    if (immutable != nullptr) *immutable = asImmutable;
    if (asImmutable) {
        const std::string uri = fileURI(url) + "?immutable=1";
        return sqlite3_open_v2(
            uri.c_str(), handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    }
    const int flags = (readWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    return sqlite3_open_v2(url.c_str(), handle, flags, nullptr);
}

void SQLiteReader::applyHardening(sqlite3* handle, bool strict) {
    (void)hardenSQLiteConnection(handle);
    (void)sqlite3_exec(handle, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 536870912);
    sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, strict ? 1000000 : 100000000);
    sqlite3_limit(handle, SQLITE_LIMIT_EXPR_DEPTH, strict ? 200 : 1000);
    sqlite3_limit(handle, SQLITE_LIMIT_COMPOUND_SELECT, strict ? 50 : 500);
    if (strict) sqlite3_limit(handle, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 2000);
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(handle, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    if (strict) sqlite3_limit(handle, SQLITE_LIMIT_FUNCTION_ARG, 16);
}

std::optional<SQLiteReader::FileIdentity> SQLiteReader::fileIdentity(const fs::path& url) {
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return FileIdentity{static_cast<std::uint32_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool SQLiteReader::isWALModeDatabase(const fs::path& url) {
    // Opened without following a link and without blocking, then checked by fstat, so a
    // file swapped for a FIFO or a link after any earlier test cannot hang or mislead us.
    static constexpr char header[] = "SQLite format 3";  // with its NUL: the 16-byte header string
    try {
        platform::RegularFile file(url, platform::FinalLink::refuse);
        std::array<std::uint8_t, 100> bytes{};
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const std::size_t count = file.read(std::span(bytes).subspan(filled));
            if (count == 0) break;
            filled += count;
        }
        return filled == bytes.size() && std::memcmp(bytes.data(), header, sizeof header) == 0 &&
               bytes[18] == 2 && bytes[19] == 2;
    } catch (const platform::FileError&) {
        return false;
    }
}

bool SQLiteReader::needsImmutableOpen(const fs::path& url) {
    struct stat status {};
    if (::lstat(withSuffix(url, "-wal").c_str(), &status) == 0 && status.st_size >= 1) return false;
    return isWALModeDatabase(url);
}

bool SQLiteReader::readsLog() const {
    struct stat status {};
    const fs::path log = withSuffix(m_copyURL, "-wal");
    return !m_immutable && ::lstat(log.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size > 32;
}

void SQLiteReader::reopenWithoutLog() {
    {
        const std::scoped_lock guard(m_lock);
        if (m_db != nullptr) sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_columnCache.clear();
    }
    // The private folder stays: the reader still owns it and removes it when it closes.
    sqlite3* handle = openDatabase(m_copyURL, std::nullopt, *m_queryGuard, &m_immutable, Log::ignored);
    const std::scoped_lock guard(m_lock);
    m_db = handle;
    m_logIgnored = true;
    m_walIssue =
        withSuffix(m_copyURL, "-wal").filename().string() + " did not match the database and was not applied";
}

bool SQLiteReader::isSourceUnchanged() const {
    return fileIdentity(m_copyURL) == m_openedIdentity.main &&
           fileIdentity(withSuffix(m_copyURL, "-wal")) == m_openedIdentity.wal;
}

bool SQLiteReader::isClosed() const {
    const std::scoped_lock guard(m_lock);
    return m_db == nullptr;
}

void SQLiteReader::close() {
#ifndef NDEBUG
    // Callers serialise statements and close with their own locks; a close from inside a
    // running statement is a broken contract, made loud here instead of undefined.
    if (m_statementRunning) platform::fatal("SQLiteReader: closed while a statement runs");
#endif
    const std::scoped_lock guard(m_lock);
    if (m_db != nullptr) sqlite3_close_v2(m_db);
    m_db = nullptr;
    if (m_tempDirectory) platform::removeQuietly(*m_tempDirectory);
}
}  // namespace pelliton
