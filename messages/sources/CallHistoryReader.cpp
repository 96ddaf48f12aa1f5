/*
 * Turns the rows of a call-history database into calls sorted by date. A read checks the table's
 * shape, builds a query that supplies NULL for absent columns, and passes each row to a row reader
 * that filters, converts and counts. The mapping code thus treats an absent column like an empty
 * one, and databases with different columns take the same path. Counts are gathered apart from the
 * object and stored once the query has succeeded, so a failed read leaves the earlier ones in
 * place.
 */
#include "messages/sources/CallHistoryReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>

#include <sqlite3.h>

#include "messages/database/AppleTimestamp.h"
#include "messages/database/SQLiteReader.h"
#include "messages/database/SQLiteRow.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
using Row = std::pair<std::int64_t, Call>;

// Expects the column names in lower case. Names from the fixed list alone enter the SQL, each
// under its own alias, so rows can be read by name: without a ZADDRESS column the query says "NULL
// AS ZADDRESS".
std::string callQuery(const std::set<std::string>& columns) {
    static constexpr std::array<std::string_view, 8> names{"ZUNIQUE_ID",
                                                           "ZDATE",
                                                           "ZDURATION",
                                                           "ZORIGINATED",
                                                           "ZANSWERED",
                                                           "ZADDRESS",
                                                           "ZCALLTYPE",
                                                           "ZSERVICE_PROVIDER"};
    // Without a Z_PK column SQLite's own row number serves as the key that breaks ties and names
    // calls lacking a unique id.
    std::string sql = columns.contains("z_pk") ? "SELECT c.Z_PK AS pk, " : "SELECT c.ROWID AS pk, ";
    for (std::size_t index = 0; index < names.size(); ++index) {
        const std::string name(names[index]);
        if (index > 0) sql += name == "ZANSWERED" ? ",\n       " : ", ";
        sql += columns.contains(platform::Unicode::asciiLowercased(name)) ? "c." + name + " AS " + name
                                                                          : "NULL AS " + name;
    }
    return sql + "\nFROM ZCALLRECORD c";
}

bool isNumber(int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT; }

/// ZADDRESS trimmed of white space, line breaks and NUL; none when nothing is left.
std::optional<std::string> address(const SQLiteRow& row) {
    const auto text = row.string("ZADDRESS");
    if (!text) return std::nullopt;
    // Trimming works on whole scalars, so a white-space character of several bytes is removed as
    // one.
    std::u32string scalars = platform::Unicode::decode(*text);
    const auto isTrimmed = [](char32_t c) { return c == 0 || platform::Unicode::isSpaceOrLineBreak(c); };
    const auto first = std::find_if_not(scalars.begin(), scalars.end(), isTrimmed);
    const auto last = std::find_if_not(scalars.rbegin(), scalars.rend(), isTrimmed).base();
    // For text that is all white space, `first` is the end and `last` the beginning; for empty
    // text they are equal. Returning here also keeps `&*first` from dereferencing the end.
    if (first >= last) return std::nullopt;
    return platform::Unicode::encode(std::u32string_view(&*first, static_cast<std::size_t>(last - first)));
}

// A known call type outranks the provider, and a missing one equals none of the numbers. A
// provider that is not recognised is returned as it stands.
std::string serviceName(std::optional<std::int64_t> callType, const std::optional<std::string>& provider) {
    if (callType == 8) return "FaceTime Video";
    if (callType == 16) return "FaceTime Audio";
    if (callType == 1) return "Phone";
    if (!provider || provider->empty() || *provider == "com.apple.Telephony") return "Phone";
    if (*provider == "com.apple.FaceTime") return "FaceTime";
    return *provider;
}

// ZORIGINATED is tested first, so an outgoing call that nobody answered is still outgoing, not
// missed.
CallDirection direction(const SQLiteRow& row) {
    if (row.bool_("ZORIGINATED")) return CallDirection::outgoing;
    if (row.bool_("ZANSWERED")) return CallDirection::incoming;
    return CallDirection::missed;
}

/// The row's duration, or none when it is there but unusable.
std::optional<double> duration(const SQLiteRow& row) {
    const int type = row.columnType("ZDURATION");
    // NULL, which an absent column also yields, counts as a valid duration of 0 and not as an
    // invalid one.
    if (type == SQLITE_NULL) return 0.0;
    if (!isNumber(type)) return std::nullopt;
    const double seconds = row.double_("ZDURATION").value_or(0);
    if (!std::isfinite(seconds) || seconds < 0 || seconds > CallHistoryReader::maximumDuration) {
        return std::nullopt;
    }
    // Turns -0.0, which passes the range check, into plain 0.
    return seconds == 0 ? 0.0 : seconds;
}

// Holds the state of one read. `lookup` is a reference, so the reader must not outlive the call
// that supplied it.
struct RowReader {
    std::optional<Date> from;
    std::optional<Date> to;
    const CallHistoryReader::ContactLookup& lookup;
    std::int64_t skipped = 0;
    std::int64_t invalid = 0;

    std::optional<Row> callRow(const SQLiteRow& row) {
        std::optional<Date> date;
        // A date stored as text or a blob is not converted; its row counts as skipped.
        if (isNumber(row.columnType("ZDATE"))) date = AppleTimestamp::dateFromReal(row.double_("ZDATE"));
        if (!date) {
            ++skipped;
            return std::nullopt;
        }
        // A row outside the range is left out without touching the counters.
        if ((from && *date < *from) || (to && *date > *to)) return std::nullopt;
        Call call{.date = *date, .direction = direction(row)};
        call.participant.handle = address(row).value_or("Unknown");
        const std::int64_t pk = row.int64("pk").value_or(0);
        const auto uniqueID = row.string("ZUNIQUE_ID");
        // A row with pk 42 and no unique id becomes "call:42".
        call.id = "call:" + (uniqueID ? *uniqueID : std::to_string(pk));
        if (const auto seconds = duration(row)) {
            call.duration = *seconds;
        } else {
            ++invalid;
        }
        if (lookup) call.participant.displayName = lookup(call.participant.handle);
        call.service = serviceName(row.int64("ZCALLTYPE"), row.string("ZSERVICE_PROVIDER"));
        return Row{pk, std::move(call)};
    }
};
}  // namespace

CallHistoryReader::CallHistoryReader(std::unique_ptr<SQLiteReader> reader) : m_reader(std::move(reader)) {}

// Defined here because the header only forward-declares SQLiteReader, and destroying the
// unique_ptr needs the complete type.
CallHistoryReader::~CallHistoryReader() = default;

std::unique_ptr<CallHistoryReader> CallHistoryReader::openCopy(const std::filesystem::path& url) {
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<CallHistoryReader>(new CallHistoryReader(SQLiteReader::openCopy(url, 3)));
}

std::unique_ptr<CallHistoryReader> CallHistoryReader::openInPlace(const std::filesystem::path& url) {
    return std::unique_ptr<CallHistoryReader>(new CallHistoryReader(SQLiteReader::openInPlace(url)));
}

void CallHistoryReader::close() { m_reader->close(); }

// 1. The table and its date column must exist. 2. Query the columns present. 3. Map each row.
// 4. Sort by date, then pk. 5. Only now replace the counters.
std::vector<Call> CallHistoryReader::readCalls(std::optional<Date> from, std::optional<Date> to,
                                               const ContactLookup& lookup) {
    if (!m_reader->tableExists("ZCALLRECORD")) {
        throw CallHistoryReaderError(CallHistoryReaderError::Case::notACallHistory, "no ZCALLRECORD table");
    }
    const auto& columns = m_reader->columns("ZCALLRECORD");
    if (!columns.contains("zdate")) {
        throw CallHistoryReaderError(CallHistoryReaderError::Case::notACallHistory, "no ZDATE column");
    }
    RowReader rowReader{.from = from, .to = to, .lookup = lookup};
    auto rows =
        m_reader->query(callQuery(columns), {}, [&](const SQLiteRow& row) { return rowReader.callRow(row); });
    // Calls with the same date are ordered by pk: 7 comes before 9 whatever order the query
    // returned.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.second.date != b.second.date) return a.second.date < b.second.date;
        return a.first < b.first;
    });
    m_skippedRecords = rowReader.skipped;
    m_invalidDurations = rowReader.invalid;
    std::vector<Call> calls;
    calls.reserve(rows.size());
    for (auto& row : rows) calls.push_back(std::move(row.second));
    return calls;
}
}  // namespace pelliton
