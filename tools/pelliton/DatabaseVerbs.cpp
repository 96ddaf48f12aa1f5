// The probe verbs of the hardened SQLite reader, the "-wal" check and Apple timestamps:
//
//   sqlite FILE [--in-place] [--count TABLE]...   how the reader opened FILE
//   wal-check FILE                                 the "-wal" verdict of FILE
//   timestamp VALUE [--allow-zero]                 the date of a raw Apple timestamp
//   summary-info FILE [--text T]                   the earlier versions of an edited message

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "messages/database/AppleTimestamp.h"
#include "messages/database/MessagesDatabase.h"
#include "messages/database/SQLiteReader.h"
#include "messages/records/MessageVersion.h"
#include "platform/Files.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
/// A name as an SQL identifier: in double quotes, inner quotes doubled.
std::string sqlIdentifier(std::string_view name) {
    // SQL can't bind a table or view name as a parameter, so names are written into the statement.
    // Doubling an inner quote keeps it from ending the identifier: a"b becomes "a""b".
    std::string text = "\"";
    for (const char c : name) {
        text += c;
        if (c == '"') text += '"';
    }
    return text + "\"";
}

// The type is a value and can be bound, unlike a name. The sorting makes the output independent of
// the order in which the schema was created. For "table" the list includes SQLite's own tables,
// such as sqlite_sequence, where the file has them.
std::vector<std::string> schemaNames(SQLiteReader& reader, std::string_view type) {
    return reader.query("SELECT name FROM sqlite_master WHERE type = ? ORDER BY name",
                        {SQLiteValue::text(std::string(type))},
                        [](const SQLiteRow& row) { return row.text("name"); });
}

/// Whether the statement fails to run on the reader.
bool isRefused(SQLiteReader& reader, const std::string& sql) {
    // Only the outcome counts, so the row function ignores its row. An exception of another type
    // is no refusal and passes through.
    try {
        (void)reader.query(sql, {}, [](const SQLiteRow&) { return std::optional<bool>(); });
        return false;
    } catch (const SQLiteReaderError&) {
        return true;
    }
}

// Keeps the key in the output, with null for "no issue", so that the printed object has the same
// members in each case.
nlohmann::json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

int sqlite(const Arguments& arguments) {
    std::optional<std::string> file;
    bool inPlace = false;
    std::vector<std::string> counted;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--in-place") {
            inPlace = true;
        } else if (argument == "--count" && index + 1 < arguments.size()) {
            // The names are only collected here; whether they exist can be asked once the file is
            // open.
            counted.push_back(arguments[++index]);
        } else if (!file && !argument.starts_with("--")) {
            file = argument;
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    if (!file) throw UsageError("sqlite takes a database file");

    const auto reader = inPlace ? SQLiteReader::openInPlace(*file) : SQLiteReader::openCopy(*file);
    nlohmann::json views = nlohmann::json::array();
    for (const auto& name : schemaNames(*reader, "view")) {
        // LIMIT 0 makes SQLite prepare the view without delivering a row. That is enough to fail
        // on a view whose table is gone or that calls a function this connection doesn't have, and
        // it costs little on a large one.
        views.push_back(
            {{"name", name},
             {"readable", !isRefused(*reader, "SELECT 1 FROM " + sqlIdentifier(name) + " LIMIT 0")}});
    }
    nlohmann::json rows = nlohmann::json::object();
    for (const auto& table : counted) {
        // Asked first, so that a missing table ends with its name and not with an SQL error. The
        // command line was well formed, hence no usage error.
        if (!reader->checkTableExists(table)) throw std::runtime_error("sqlite: no table named " + table);
        // The alias gives the count a column name that the row function can ask for.
        const auto count = reader->query("SELECT count(*) AS n FROM " + sqlIdentifier(table),
                                         {},
                                         [](const SQLiteRow& row) { return row.int64("n"); });
        // The test keeps front() off an empty vector. A table named twice is counted twice but
        // printed once.
        rows[table] = count.empty() ? 0 : count.front();
    }
    // Reads the setting back from the connection, so the output shows what is in force and not
    // what was requested.
    const auto queryOnly =
        reader->query("PRAGMA query_only", {}, [](const SQLiteRow& row) { return row.int64("query_only"); });
    // "attachRefused" is found by trying: the statement would attach an empty in-memory database,
    // so it touches no file even if it runs. It stands after "tables" in the braces, which are
    // evaluated in order.
    print(nlohmann::json{
        {"mode", inPlace ? "inPlace" : "copy"},
        {"immutable", reader->isImmutable()},
        {"copyAttempts", reader->copyAttempts()},
        {"walIssue", optionalText(reader->walIssue())},
        {"snapshotIssue", optionalText(reader->snapshotIssue())},
        {"tables", schemaNames(*reader, "table")},
        {"views", views},
        {"attachRefused", isRefused(*reader, "ATTACH DATABASE ':memory:' AS probe")},
        {"queryOnly", !queryOnly.empty() && queryOnly.front() == 1},
        {"rows", rows},
    });
    return 0;
}

int walCheck(const Arguments& arguments) {
    if (arguments.size() != 1) throw UsageError("wal-check takes one file");
    // Works on the path alone, without opening a reader, so a file can be judged before any
    // attempt to read it.
    const auto issue = SQLiteReader::walIssue(arguments.front());
    // No issue prints an empty object. Both branches are spelled as JSON because the conditional
    // needs one type.
    print(issue ? nlohmann::json{{"walIssue", *issue}} : nlohmann::json::object());
    return 0;
}

/// "yyyy-MM-ddTHH:mm:ssZ" of a date (seconds since 2001-01-01 UTC), to the second below.
std::string utcText(double date) {
    using namespace std::chrono;
    // The added constant moves the count from the 2001 epoch to the 1970 epoch of sys_seconds.
    // floor matters before 2001: -0.5 becomes -1 and prints 2000-12-31T23:59:59Z, where a plain
    // cast would cut it to 0 and print the next day.
    const sys_seconds moment{seconds(static_cast<std::int64_t>(std::floor(date)) + 978307200)};
    // Rounds down to midnight, also for moments before 1970, so the time of day left over can't be
    // negative.
    const sys_days day = floor<days>(moment);
    const year_month_day calendar{day};
    const hh_mm_ss time{moment - day};
    char text[32];
    std::snprintf(text,
                  sizeof text,
                  "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(calendar.year()),
                  static_cast<unsigned>(calendar.month()),
                  static_cast<unsigned>(calendar.day()),
                  static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

int timestamp(const Arguments& arguments) {
    std::optional<double> value;
    bool allowZero = false;
    // The flag may stand before or after the value. Other words are taken as the number, so "-5"
    // is a value and an unknown option ends as "not a number".
    for (const auto& argument : arguments) {
        if (argument == "--allow-zero") {
            allowZero = true;
            continue;
        }
        // Tested before parsing, so a second value is refused whether or not it is a number.
        if (value) throw UsageError("timestamp takes one value");
        double parsed = 0;
        const char* end = argument.data() + argument.size();
        const auto [stop, error] = std::from_chars(argument.data(), end, parsed);
        if (error != std::errc() || stop != end) throw UsageError("not a number: " + argument);
        value = parsed;
    }
    if (!value) throw UsageError("timestamp takes one value");
    // Both conversions take the optional value and answer with an optional date; the flag only
    // chooses between them.
    const auto date =
        allowZero ? AppleTimestamp::dateFromRealAllowingZero(value) : AppleTimestamp::dateFromReal(value);
    // A value without a date prints {}, which is a result and not an error. Otherwise the seconds
    // stand beside their readable form, which drops the fraction.
    print(date ? nlohmann::json{{"date", *date}, {"utc", utcText(*date)}} : nlohmann::json::object());
    return 0;
}

int summaryInfo(const Arguments& arguments) {
    std::optional<std::string> file;
    // Stays empty without --text and is passed to the decoder that way.
    std::string text;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--text" && index + 1 < arguments.size()) {
            text = arguments[++index];
        } else if (!file && !argument.starts_with("--")) {
            file = argument;
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    if (!file) throw UsageError("summary-info takes a file");
    // The reader never loads a larger value; neither does the probe.
    const auto bytes = platform::readFile(*file, static_cast<std::size_t>(MessagesDatabase::blobLimit));
    nlohmann::json versions = nlohmann::json::array();
    // The bytes come straight from a file, so the decoder can be tried on a single value without a
    // database around it.
    for (const auto& version : MessagesDatabase::decodeSummaryInfo(bytes, text)) {
        versions.push_back(writeValue(version));
    }
    print(nlohmann::json{{"versions", versions}});
    return 0;
}

// The usage lines show which options repeat; the functions do their own parsing.
constexpr Verb verbs[] = {
    {"sqlite", "sqlite FILE [--in-place] [--count TABLE]...", sqlite},
    {"wal-check", "wal-check FILE", walCheck},
    {"timestamp", "timestamp VALUE [--allow-zero]", timestamp},
    {"summary-info", "summary-info FILE [--text T]", summaryInfo},
};
}  // namespace

// A view of the static table, valid as long as the program runs.
std::span<const Verb> databaseVerbs() { return verbs; }
}  // namespace pelliton::Probe
