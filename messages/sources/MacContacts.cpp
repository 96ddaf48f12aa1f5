/*
 * Gathers contact names from address-book databases and files them under phone numbers and e-mail
 * addresses. `load` finds the databases, opens a copy of each in turn and has `readDatabase` turn
 * it into rows of handle and name; `merge` then builds the object from all rows together. Row
 * order matters throughout, because the first row of a key supplies its entry in `m_names`, while
 * the index is given every row. The lookups answer from the index, not from that map.
 */
#include "messages/sources/MacContacts.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <system_error>
#include <unordered_map>

#include "messages/database/SQLiteReader.h"
#include "messages/database/SQLiteReaderError.h"
#include "messages/database/SQLiteRow.h"
#include "messages/sources/MessagesHandleNormalizer.h"
#include "messages/sources/PersonName.h"
#include "platform/Cancellation.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
namespace Unicode = platform::Unicode;
namespace fs = std::filesystem;

constexpr std::string_view databaseName = "AddressBook-v22.abcddb";

using RecordNames = std::unordered_map<std::int64_t, std::string>;

// A column the table lacks is selected as NULL under its own name, so the statement still compiles
// and the row simply has no value there. The set must hold lower-case names, since only the name
// looked up is lower-cased.
std::string columnExpression(const std::set<std::string>& columns, const std::string& column) {
    if (columns.contains(Unicode::asciiLowercased(column))) return "r." + column + " AS " + column;
    return "NULL AS " + column;
}

/// A card's name: its first and last names (spaces and tabs trimmed) in the order of their
/// script, else its organisation.
std::optional<std::string> cardName(const SQLiteRow& row) {
    const auto trimmed = [&](const char* column) {
        const auto part = row.string(column);
        // An absent name counts as empty. The text is copied because a trimmed view would not
        // outlive `part`.
        return std::string(part ? Unicode::trimSpaceOrTab(*part) : std::string_view());
    };
    std::string name = PersonName::joined(trimmed("ZFIRSTNAME"), trimmed("ZLASTNAME"));
    if (name.empty()) name = row.string("ZORGANIZATION").value_or("");
    if (name.empty()) return std::nullopt;
    return name;
}

// Maps a record's primary key to its display name. A card without a name gets no entry, and
// `readHandles` then drops that card's handles.
RecordNames readRecordNames(SQLiteReader& reader) {
    RecordNames names;
    try {
        const auto& columns = reader.columns("ZABCDRECORD");
        const std::string sql = "SELECT r.Z_PK AS pk, " + columnExpression(columns, "ZFIRSTNAME") + ", " +
                                columnExpression(columns, "ZLASTNAME") + ", " +
                                columnExpression(columns, "ZORGANIZATION") + " FROM ZABCDRECORD r";
        (void)reader.query(sql, {}, [&](const SQLiteRow& row) -> std::optional<int> {
            const auto pk = row.int64("pk");
            if (!pk) return std::nullopt;
            if (auto name = cardName(row)) names[*pk] = std::move(*name);
            return std::nullopt;
        });
    } catch (const SQLiteReaderError&) {
        // A failing statement keeps the names read before it.
    }
    return names;
}

// Links a handle to its card by matching ZOWNER with a key of `names`, and appends to `rows`, so
// successive calls add up. ORDER BY Z_PK makes the order repeatable, which decides the name in
// `m_names` when two cards share a number.
void readHandles(SQLiteReader& reader, const std::string& table, const std::string& column,
                 const RecordNames& names, std::vector<MacContacts::Row>& rows) {
    try {
        const auto& columns = reader.columns(table);
        if (!columns.contains("zowner") || !columns.contains(Unicode::asciiLowercased(column))) return;
        const std::string sql =
            "SELECT ZOWNER AS owner, " + column + " AS value FROM " + table + " ORDER BY Z_PK";
        (void)reader.query(sql, {}, [&](const SQLiteRow& row) -> std::optional<int> {
            const auto owner = row.int64("owner");
            if (!owner) return std::nullopt;
            const auto name = names.find(*owner);
            if (name == names.end()) return std::nullopt;
            auto value = row.string("value");
            // The key is computed only to reject blank values, such as one of spaces; the row
            // keeps the text as stored, because `merge` derives the keys.
            if (!value || MessagesHandleNormalizer::normalize(*value).empty()) return std::nullopt;
            rows.emplace_back(std::move(*value), name->second);
            return std::nullopt;
        });
    } catch (const SQLiteReaderError&) {
        // As for the names: the rows before the failure stay.
    }
}
}  // namespace

MacContacts::MacContacts(std::optional<std::string> callingCode) : m_index(std::move(callingCode)) {}

std::vector<fs::path> MacContacts::databaseURLs(const fs::path& folder) {
    std::vector<fs::path> urls;
    std::error_code error;
    if (fs::exists(folder / databaseName, error)) urls.push_back(folder / databaseName);
    std::vector<std::pair<std::string, fs::path>> entries;
    // The error-code overloads keep a missing "Sources" folder from throwing: the loop is then
    // skipped and only the folder's own database can remain.
    for (fs::directory_iterator it(folder / "Sources", error), end; !error && it != end;
         it.increment(error)) {
        // Directory iteration has no defined order, so the entries are sorted by name before
        // `merge` applies its first-row rule.
        entries.emplace_back(Unicode::nfc(it->path().filename().string()), it->path());
    }
    // A listing that breaks off partway is dropped whole, not used in part.
    if (error) entries.clear();
    // UTF-8 bytes compare in code-point order; NFC makes equivalent names equal.
    std::stable_sort(
        entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, entry] : entries) {
        if (fs::exists(entry / databaseName, error)) urls.push_back(entry / databaseName);
    }
    return urls;
}

// 1. Names of the cards. 2. Phone numbers, then e-mail addresses, of named cards only.
std::vector<MacContacts::Row> MacContacts::readDatabase(SQLiteReader& reader) {
    std::vector<Row> rows;
    if (!reader.tableExists("ZABCDRECORD")) return rows;
    const RecordNames names = readRecordNames(reader);
    readHandles(reader, "ZABCDPHONENUMBER", "ZFULLNUMBER", names, rows);
    readHandles(reader, "ZABCDEMAILADDRESS", "ZADDRESS", names, rows);
    return rows;
}

MacContacts MacContacts::load(const fs::path& folder, std::optional<std::string> callingCode) {
    std::vector<Row> rows;
    for (const auto& url : databaseURLs(folder)) {
        std::unique_ptr<SQLiteReader> reader;
        try {
            reader = SQLiteReader::openCopy(url, 3);
        } catch (const platform::Cancelled&) {
            // Caught ahead of the general handler so that a cancellation ends the load instead of
            // passing for an unreadable file.
            throw;
        } catch (const std::exception&) {
            continue;  // an unreadable address book contributes nothing
        }
        auto databaseRows = readDatabase(*reader);
        reader->close();
        rows.insert(rows.end(),
                    std::make_move_iterator(databaseRows.begin()),
                    std::make_move_iterator(databaseRows.end()));
    }
    return merge(rows, std::move(callingCode));
}

MacContacts MacContacts::merge(const std::vector<Row>& rows, std::optional<std::string> callingCode) {
    MacContacts contacts(std::move(callingCode));
    for (const auto& [handle, name] : rows) {
        std::string key = MessagesHandleNormalizer::normalize(handle);
        // `emplace` leaves an existing entry alone. With rows "+49 30 1234567" for Ann and "0049
        // 30 1234567" for Bob, both keys are "+49301234567": the map keeps Ann, and the index
        // receives both.
        if (!key.empty()) contacts.m_names.emplace(Unicode::nfc(key), name);
        contacts.m_index.add(handle, name);
    }
    return contacts;
}

MacContacts MacContacts::fromNames(const std::map<std::string, std::string>& names,
                                   std::optional<std::string> callingCode) {
    // A map iterates in key order, so among handles with equal keys the one that sorts first
    // supplies the name.
    return merge(std::vector<Row>(names.begin(), names.end()), std::move(callingCode));
}

std::vector<std::string> MacContacts::lookup(std::string_view handle) const { return m_index.lookup(handle); }

std::function<std::optional<std::string>(std::string_view)> MacContacts::nameLookup() const {
    // The function holds its own copy of the index, so it may outlive this object.
    return [index = m_index](std::string_view handle) { return index.uniqueValue(handle); };
}

std::function<std::vector<std::string>(std::string_view)> MacContacts::namesLookup() const {
    return [index = m_index](std::string_view handle) { return index.lookup(handle); };
}
}  // namespace pelliton
