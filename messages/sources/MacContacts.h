#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/sources/HandleIdentityIndex.h"

namespace pelliton {
class SQLiteReader;

/// Display names for the phone numbers and e-mail addresses of this computer's address books,
/// read once from the folders given. Immutable once built; any thread may read it.
class MacContacts {
public:
    /// A handle as stored, with the display name of its card.
    using Row = std::pair<std::string, std::string>;

    /// Contacts of no address book.
    explicit MacContacts(std::optional<std::string> callingCode = std::nullopt);
    /// As `load`.
    MacContacts(const std::filesystem::path& folder, std::optional<std::string> callingCode)
        : MacContacts(load(folder, std::move(callingCode))) {}
    /// As `merge`.
    MacContacts(const std::vector<Row>& rows, std::optional<std::string> callingCode)
        : MacContacts(merge(rows, std::move(callingCode))) {}

    /// Every address-book database of the folder, each read through its own private copy and
    /// closed before the next. Never fails: what cannot be read contributes nothing.
    [[nodiscard]] static MacContacts load(const std::filesystem::path& folder,
                                          std::optional<std::string> callingCode);
    /// The folder's own database, then that of each "Sources" subfolder in code-point order of
    /// the subfolder names; only paths where something exists.
    [[nodiscard]] static std::vector<std::filesystem::path> databaseURLs(const std::filesystem::path& folder);
    /// The phone rows, then the e-mail rows of one database; failing statements give nothing.
    [[nodiscard]] static std::vector<Row> readDatabase(SQLiteReader& reader);
    /// The first row of each key names it; every row goes to the index.
    [[nodiscard]] static MacContacts merge(const std::vector<Row>& rows,
                                           std::optional<std::string> callingCode);
    /// The map's entries in handle order, merged.
    [[nodiscard]] static MacContacts fromNames(const std::map<std::string, std::string>& names,
                                               std::optional<std::string> callingCode);

    /// Every display name filed for any written form of the handle.
    [[nodiscard]] std::vector<std::string> lookup(std::string_view handle) const;
    /// A function giving a handle's name only when exactly one is found.
    [[nodiscard]] std::function<std::optional<std::string>(std::string_view)> nameLookup() const;
    /// A function giving all of a handle's names.
    [[nodiscard]] std::function<std::vector<std::string>(std::string_view)> namesLookup() const;

    /// Key: the Mac normaliser's key of a handle; value: the name of its first row.
    [[nodiscard]] const std::map<std::string, std::string>& names() const { return m_names; }
    [[nodiscard]] const HandleIdentity::Index<std::string>& index() const { return m_index; }

private:
    std::map<std::string, std::string> m_names;
    HandleIdentity::Index<std::string> m_index;
};
}  // namespace pelliton
