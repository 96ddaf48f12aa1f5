/*
 * Finds the names that belong to phone numbers and e-mail addresses in a phone backup's address
 * book. `loadFromBackup` takes the database path from the backup, `loadFile` opens a copy, and
 * `read` turns its rows into pairs of value and name for the constructor. The constructor fills
 * the index that `name`, `names` and `resolve` search later, so lookups no longer need the
 * database.
 */
#include "messages/backup/BackupContacts.h"

#include "messages/backup/IPhoneBackup.h"
#include "messages/database/SQLiteReader.h"
#include "messages/database/SQLiteRow.h"
#include "messages/sources/HandleNormalizer.h"
#include "messages/sources/PersonName.h"
#include "platform/Filled.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
/// The ABMultiValue properties of phone numbers and e-mail addresses.
constexpr int phoneProperty = 3;
constexpr int emailProperty = 4;

// Treats a blank part like a missing one, so that `displayName` can test for presence alone.
std::optional<std::string> trimmedPart(const std::optional<std::string>& part) {
    if (!part) return std::nullopt;
    const std::string_view trimmed = platform::Unicode::trimSpaceOrLineBreak(*part);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}
}  // namespace

BackupContacts::BackupContacts(const std::vector<Row>& rows, std::optional<std::string> callingCode)
    : m_index(std::move(callingCode)) {
    for (const auto& [value, name] : rows) {
        const std::string key = HandleNormalizer::normalize(value);
        // A value that normalises to nothing could not be told from other such values, so it
        // enters neither lookup.
        if (key.empty()) continue;
        // `try_emplace` keeps the first name for a handle and ignores later ones. The index below
        // is given every name, which lets a lookup report that several people share a handle.
        m_namesByHandle.try_emplace(key, name);
        m_index.add(value, name);
    }
}

BackupContacts BackupContacts::read(SQLiteReader& reader, std::optional<std::string> callingCode) {
    // A database without either table yields empty contacts instead of a failing query.
    if (!reader.tableExists("ABMultiValue") || !reader.tableExists("ABPerson"))
        return BackupContacts({}, std::move(callingCode));
    // clang-format off
    constexpr std::string_view statement = R"(SELECT p.First AS first, p.Last AS last, p.Organization AS org, m.value AS value
FROM ABMultiValue m JOIN ABPerson p ON p.ROWID = m.record_id
WHERE m.property IN ({}, {}) AND m.value IS NOT NULL
ORDER BY p.ROWID, m.UID)";
    // clang-format on
    const std::string sql =
        platform::filled(statement, {std::to_string(phoneProperty), std::to_string(emailProperty)});
    // The rows come sorted by person and then by entry, which makes the first name stored for a
    // shared handle the same on each read.
    const std::vector<Row> rows = reader.query(sql, {}, [](const SQLiteRow& row) { return decodeRow(row); });
    return BackupContacts(rows, std::move(callingCode));
}

BackupContacts BackupContacts::loadFile(const std::filesystem::path& url) {
    const std::unique_ptr<SQLiteReader> reader = SQLiteReader::openCopy(url, 3);
    // The reader is closed on success and on failure alike, and an exception then continues to the
    // caller. The contacts are complete before the close, as `read` has collected its rows by
    // then.
    try {
        BackupContacts contacts = read(*reader, std::nullopt);
        reader->close();
        return contacts;
    } catch (...) {
        reader->close();
        throw;
    }
}

BackupContacts BackupContacts::loadFromBackup(IPhoneBackup& backup) {
    return loadFile(backup.addressBookURL());
}

// The organisation serves just as a fallback when both name parts are missing or blank. A single
// name part is used as it is, trimmed.
std::optional<std::string> BackupContacts::displayName(const std::optional<std::string>& first,
                                                       const std::optional<std::string>& last,
                                                       const std::optional<std::string>& organization) {
    const std::optional<std::string> firstName = trimmedPart(first);
    const std::optional<std::string> lastName = trimmedPart(last);
    if (firstName && lastName) return PersonName::joined(*firstName, *lastName);
    if (firstName) return firstName;
    if (lastName) return lastName;
    return trimmedPart(organization);
}

// Gives no value when the entry has no text or when neither a name nor an organisation is left to
// show for it.
std::optional<BackupContacts::Row> BackupContacts::decodeRow(const SQLiteRow& row) {
    std::optional<std::string> value = row.string("value");
    if (!value) return std::nullopt;
    std::optional<std::string> name = displayName(row.string("first"), row.string("last"), row.string("org"));
    if (!name) return std::nullopt;
    return Row{std::move(*value), std::move(*name)};
}

std::optional<std::string> BackupContacts::name(std::string_view handle) const {
    std::vector<std::string> found = m_index.lookup(handle);
    // No match and several matches both give no value: with two names for one handle, picking
    // either could show the wrong person. `names` returns them all.
    if (found.size() != 1) return std::nullopt;
    return std::move(found.front());
}

std::vector<std::string> BackupContacts::names(std::string_view handle) const {
    return m_index.lookup(handle);
}

Participant BackupContacts::resolve(const Participant& participant) const {
    // A name the participant already carries is not replaced. Otherwise a copy is returned, whose
    // name stays unset if the handle is unknown or ambiguous.
    if (participant.displayName) return participant;
    Participant named = participant;
    named.displayName = name(participant.handle);
    return named;
}
}  // namespace pelliton
