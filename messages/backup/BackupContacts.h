#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/records/Participant.h"
#include "messages/sources/HandleIdentityIndex.h"

namespace pelliton {
class IPhoneBackup;
class SQLiteReader;
class SQLiteRow;

/// The display names of a phone backup's address book by phone number and e-mail address.
/// Immutable once built; any thread may read it.
class BackupContacts {
public:
    /// A handle as stored, with the display name of its person.
    struct Row {
        std::string value{};
        std::string name{};
        friend bool operator==(const Row&, const Row&) = default;
    };

    /// The first row of each normalised handle names it; every row goes to the index.
    explicit BackupContacts(const std::vector<Row>& rows = {}, std::optional<std::string> callingCode = {});
    /// As `loadFile`.
    explicit BackupContacts(const std::filesystem::path& url) : BackupContacts(loadFile(url)) {}

    /// The people of an open address book (the caller owns and closes the reader); no contacts
    /// when ABPerson or ABMultiValue is missing. Reader errors pass on unchanged.
    [[nodiscard]] static BackupContacts read(SQLiteReader& reader, std::optional<std::string> callingCode);
    /// Reads a private copy of the address book, closed on every way out; no calling code.
    [[nodiscard]] static BackupContacts loadFile(const std::filesystem::path& url);
    /// The backup's HomeDomain "Library/AddressBook/AddressBook.sqlitedb", extracted and read.
    [[nodiscard]] static BackupContacts loadFromBackup(IPhoneBackup& backup);

    /// First and last name (trimmed, joined by a space), else the trimmed organisation.
    [[nodiscard]] static std::optional<std::string> displayName(
        const std::optional<std::string>& first, const std::optional<std::string>& last,
        const std::optional<std::string>& organization);
    /// The contact row of a result row; none when it has no value or no name.
    [[nodiscard]] static std::optional<Row> decodeRow(const SQLiteRow& row);

    /// The name when exactly one person matches the handle.
    [[nodiscard]] std::optional<std::string> name(std::string_view handle) const;
    /// Every matching name, in filing order.
    [[nodiscard]] std::vector<std::string> names(std::string_view handle) const;
    /// The participant named when it had no name and exactly one person matches.
    [[nodiscard]] Participant resolve(const Participant& participant) const;

    /// Key: `HandleNormalizer.normalize` of a handle; value: the name of its first row.
    [[nodiscard]] const std::map<std::string, std::string>& namesByHandle() const { return m_namesByHandle; }
    [[nodiscard]] const HandleIdentity::Index<std::string>& index() const { return m_index; }

    /// Equal when the names by handle are.
    friend bool operator==(const BackupContacts& left, const BackupContacts& right) {
        return left.m_namesByHandle == right.m_namesByHandle;
    }

private:
    std::map<std::string, std::string> m_namesByHandle;
    HandleIdentity::Index<std::string> m_index;
};
}  // namespace pelliton
