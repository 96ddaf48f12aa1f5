// The probe verbs of the Messages database source:
//
//   conversations DB [--in-place] [--home DIR] [--kind iPhoneBackup]
//   chat DB CHAT-ID [--from T] [--to T] [--in-place] [--home DIR] [--kind iPhoneBackup]
//
// DIR is the home folder of the attachment resolver (default: the user's); T is an ISO-8601 UTC
// time ("2024-01-02T03:04:05Z") or seconds since 2001-01-01 UTC.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>

#include "messages/database/MessagesDBSource.h"
#include "messages/records/KeyedCoding.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// What parseOptions gathers for both verbs. An empty optional means the option was not given; from
// and to stay empty for conversations.
struct Options {
    std::vector<std::string> positional;
    bool inPlace = false;
    std::optional<std::string> home;
    SourceKind kind = SourceKind::macMessages;
    std::optional<Date> from;
    std::optional<Date> to;
};

// Tries a plain number first, then the ISO form. "2024-01-02T03:04:05Z" starts as the number 2024
// but stops at the first "-", and since the whole text was not used it goes on to the second
// attempt.
Date parseTime(const std::string& text) {
    double seconds = 0;
    const char* end = text.data() + text.size();
    if (const auto [stop, error] = std::from_chars(text.data(), end, seconds);
        error == std::errc() && stop == end) {
        return seconds;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    // sscanf does not count %n in its result, so a full match gives 6. %n stores the length read,
    // which catches trailing text, and also a missing "Z": six fields are still read, but `used`
    // stays 0 and differs from the size. The widths are upper limits, so single digits pass.
    if (std::sscanf(text.c_str(),
                    "%4d-%2d-%2dT%2d:%2d:%2dZ%n",
                    &year,
                    &month,
                    &day,
                    &hour,
                    &minute,
                    &second,
                    &used) != 6 ||
        static_cast<std::size_t>(used) != text.size()) {
        throw UsageError("not a time: " + text);
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // date.ok() refuses days that the month lacks, such as 2023-02-29. A leap second written as 60
    // is refused as well.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) throw UsageError("not a time: " + text);
    const auto moment = sys_days(date) + hours(hour) + minutes(minute) + std::chrono::seconds(second);
    // Moves the count from 1970 to 2001: "2001-01-01T00:00:10Z" is 978307210 Unix seconds and
    // gives 10.
    return static_cast<double>(moment.time_since_epoch().count()) - 978307200.0;
}

// `window` says whether the verb takes --from and --to. When it is false they fall through to the
// "--" branch and are refused like unknown options, as is an option left without its value.
Options parseOptions(const Arguments& arguments, bool window) {
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--in-place") {
            options.inPlace = true;
        } else if (argument == "--home" && hasValue) {
            options.home = arguments[++index];
        } else if (argument == "--kind" && hasValue) {
            // iPhoneBackup is the one value accepted; the Mac kind is chosen by leaving the option
            // out.
            if (arguments[++index] != "iPhoneBackup") throw UsageError("--kind takes iPhoneBackup");
            options.kind = SourceKind::iPhoneBackup;
        } else if (window && argument == "--from" && hasValue) {
            // The next argument is taken whatever it starts with, so a negative time works:
            // "--from -60" is one minute before 2001.
            options.from = parseTime(arguments[++index]);
        } else if (window && argument == "--to" && hasValue) {
            options.to = parseTime(arguments[++index]);
        } else if (argument.starts_with("--")) {
            throw UsageError("unexpected argument: " + argument);
        } else {
            options.positional.push_back(argument);
        }
    }
    return options;
}

// Opens the database for both verbs. Without --home the resolver is handed over empty, leaving the
// choice of folder to the source; a home that can't be turned into a file URL is a usage error.
std::unique_ptr<MessagesDBSource> openSource(const std::string& database, const Options& options) {
    MessagesDBSource::PathResolver resolver;
    if (options.home) {
        const auto home = FileURL::fromPath(*options.home);
        if (!home) throw UsageError("not a folder: " + *options.home);
        resolver = MessagesDBSource::homeAttachmentResolver(*home);
    }
    SourceInfo info{.kind = options.kind, .label = "pelliton-probe", .path = database};
    return std::make_unique<MessagesDBSource>(
        database, std::move(info), nullptr, std::move(resolver), std::nullopt, nullptr, options.inPlace);
}

// Turns an absent text into null, so the key is present in the report either way.
nlohmann::json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

template <class Record>
nlohmann::json written(const std::vector<Record>& records) {
    // An explicit array makes an empty list print as [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& record : records) list.push_back(writeValue(record));
    return list;
}

int conversations(const Arguments& arguments) {
    const Options options = parseOptions(arguments, false);
    if (options.positional.size() != 1) throw UsageError("conversations takes one database");
    const auto source = openSource(options.positional[0], options);
    // Items of a braced list are evaluated left to right, so the conversations are read before the
    // issues are asked for. Moving an issue line above them would ask before that reading has
    // happened.
    print(nlohmann::json{{"conversations", written(source->conversations())},
                         {"ownHandle", optionalText(source->meHandle())},
                         {"readIssues", source->readIssues()},
                         {"walIssue", optionalText(source->walIssue())},
                         {"snapshotIssue", optionalText(source->snapshotIssue())}});
    return 0;
}

// Takes the database first and the chat ID second; options may stand between them, since
// parseOptions collects the bare words in order.
int chat(const Arguments& arguments) {
    const Options options = parseOptions(arguments, true);
    if (options.positional.size() != 2) throw UsageError("chat takes a database and a chat ID");
    const auto source = openSource(options.positional[0], options);
    // A limit that was not given is passed on as no value. This one call supplies all the lists
    // printed below.
    const auto contents = source->readChatContents(options.positional[1], options.from, options.to);
    print(nlohmann::json{{"messages", written(contents.messages)},
                         {"undated", contents.undated},
                         {"events", written(contents.events)},
                         {"earlierEvents", written(contents.earlierEvents)},
                         {"oversized", contents.oversized}});
    return 0;
}

// These usage lines repeat what parseOptions accepts and have to be kept in step with it.
constexpr Verb verbs[] = {
    {"conversations", "conversations DB [--in-place] [--home DIR] [--kind iPhoneBackup]", conversations},
    {"chat", "chat DB CHAT-ID [--from T] [--to T] [--in-place] [--home DIR] [--kind iPhoneBackup]", chat},
};
}  // namespace

// The array is static, so the caller may keep the span.
std::span<const Verb> sourceVerbs() { return verbs; }
}  // namespace pelliton::Probe
