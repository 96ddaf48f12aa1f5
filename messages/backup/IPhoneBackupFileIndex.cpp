/*
 * Finds rows of the manifest's Files table by exact path, path prefix or attachment path. The
 * lookups build a condition with placeholders and hand it to queryFiles(), which runs the SQL
 * while they hold m_lock. attachmentEntry() adds a map of the attachment rows, built at first use
 * and shared through m_attachmentIndex, so that later hits need no query.
 */
#include "messages/backup/IPhoneBackup.h"

#include "messages/backup/IPhoneBackupError.h"
#include "platform/Cancellation.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
constexpr std::string_view attachmentsPrefix = "Library/SMS/Attachments/";

/// The LIKE pattern of a literal prefix under ESCAPE '\'.
std::string likePattern(std::string_view prefix) {
    // Wildcards in the prefix are escaped to match themselves: "a_b/" becomes "a\_b/%". An empty
    // prefix gives "%", which matches whatever path there is.
    std::string pattern;
    for (const char c : prefix) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}
}  // namespace

// The caller holds m_lock. The condition becomes part of the SQL text, so values belong in
// arguments, in the order of their question marks.
std::vector<BackupFileEntry> IPhoneBackup::queryFiles(std::string_view condition,
                                                      std::optional<std::int64_t> limit,
                                                      const std::vector<std::string>& arguments) {
    if (m_isClosed) throw IPhoneBackupError::closed();
    if (!m_manifest) throw IPhoneBackupError::passwordRequired();
    // A damaged file list is read from the table itself: an index that still names a row of a
    // damaged page fails the whole statement, where the table's own pages give every row they hold.
    std::string sql = std::string("SELECT fileID, domain, relativePath, flags, file FROM Files") +
                      (m_fileIndexProblem ? " NOT INDEXED" : "") + " WHERE " + std::string(condition) +
                      " ORDER BY domain, relativePath";
    if (limit) sql += " LIMIT " + std::to_string(*limit);
    std::vector<BackupFileEntry> rows;
    try {
        m_manifest->rows(sql, arguments, rows);
    } catch (const platform::Cancelled&) {
        throw;  // a user's stop is not a damaged backup
    } catch (const std::exception& error) {
        throw IPhoneBackupError::manifestUnreadable(error.what());
    }
    return rows;
}

std::optional<BackupFileEntry> IPhoneBackup::entry(std::string_view domain, std::string_view relativePath) {
    const std::scoped_lock guard(m_lock);
    auto rows =
        queryFiles("domain = ? AND relativePath = ?", 1, {std::string(domain), std::string(relativePath)});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// Without a domain the sort order decides: of several domains holding the path, the first by name
// is returned.
std::optional<BackupFileEntry> IPhoneBackup::firstEntry(std::string_view relativePath,
                                                        const std::optional<std::string>& domain) {
    if (domain) return entry(*domain, relativePath);
    const std::scoped_lock guard(m_lock);
    auto rows = queryFiles("relativePath = ?", 1, {std::string(relativePath)});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::vector<BackupFileEntry> IPhoneBackup::entriesWithPrefix(std::string_view prefix,
                                                             const std::optional<std::string>& domain) {
    std::string condition = "relativePath LIKE ? ESCAPE '\\' AND flags = 1";
    std::vector<std::string> arguments{likePattern(prefix)};
    if (domain) {
        condition += " AND domain = ?";
        arguments.push_back(*domain);
    }
    const std::scoped_lock guard(m_lock);
    return queryFiles(condition, std::nullopt, arguments);
}

std::optional<BackupFileEntry> IPhoneBackup::attachmentEntry(std::string_view attachmentPath) {
    const std::optional<BackupPath> path = BackupPath::fromAttachmentPath(attachmentPath);
    if (!path) return std::nullopt;
    if (path->relativePath.starts_with(attachmentsPrefix)) {
        std::shared_ptr<const std::map<std::string, BackupFileEntry>> index;
        {
            const std::scoped_lock guard(m_lock);
            index = m_attachmentIndex;
        }
        if (!index) {
            // Built without the lock; a racing builder's store may win, with the same rows.
            auto built = std::make_shared<std::map<std::string, BackupFileEntry>>();
            // Rows come sorted by path, and try_emplace() keeps the first of two that normalise to
            // the same key. It takes the row by reference, so the key is computed before the row
            // is moved from.
            for (auto& row : entriesWithPrefix(attachmentsPrefix, std::string(BackupPath::mediaDomain)))
                built->try_emplace(platform::Unicode::nfc(row.relativePath), std::move(row));
            index = built;
            const std::scoped_lock guard(m_lock);
            // After a close in the meantime the map still serves this call but is not stored.
            if (!m_isClosed) m_attachmentIndex = index;
        }
        // Normalising both sides lets "é" written as one code point match "e" followed by a
        // combining accent.
        if (const auto found = index->find(platform::Unicode::nfc(path->relativePath)); found != index->end())
            return found->second;
    }
    // Reached for paths outside the prefix and for those the map lacks, such as rows whose flags
    // are not 1, so callers still have to check isFile().
    return entry(path->domain, path->relativePath);
}
}  // namespace pelliton
