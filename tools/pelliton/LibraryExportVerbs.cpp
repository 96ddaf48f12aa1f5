// The probe verb that exports one library conversation into an exhibit bundle through the facade:
//
//   export CONV-ID --to DEST --home H [--backups ROOT] [--extra DIR]… [--password ENTRY-ID=FILE]…
//          [--region R] [--request FILE] [--export-date ISO]
//
// FILE holds the request's fields by name: "dateRange" as [from, to] in seconds since 2001-01-01
// UTC, "pickedMessageIDs", "context", "includeCalls", "redactions" and "options" in their keyed
// form ("options" is required), "paperSize", "sourceIDs", "redactionTerms", "includeTextAppendix".
// ISO is an ISO 8601 date and time with "Z" or an offset ("2024-03-04T10:00:00Z"): it fixes the
// export's clock, so two runs write the same workbook and text copy.

#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

#include "messages/library/PellitonLibrary.h"
#include "messages/records/DecodingError.h"
#include "messages/records/FileURL.h"
#include "messages/records/KeyedCoding.h"
#include "platform/Clock.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
/// The number written by exactly `count` ASCII digits at `text[position]`.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count) {
    if (position + count > text.size()) return std::nullopt;
    int value = 0;
    for (const char digit : text.substr(position, count)) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    return value;
}

std::optional<Date> isoDate(std::string_view text) {
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || text.size() < 20) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) return std::nullopt;

    std::size_t position = 19;
    double fraction = 0;
    if (text[position] == '.') {
        const std::size_t start = ++position;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
        if (position == start) return std::nullopt;
        const std::string decimals = "0." + std::string(text.substr(start, position - start));
        if (std::from_chars(decimals.data(), decimals.data() + decimals.size(), fraction).ec != std::errc())
            return std::nullopt;
    }
    int offset = 0;
    const std::string_view zone = text.substr(position);
    if (zone != "Z") {
        const auto offsetHours = digits(zone, 1, 2);
        const auto offsetMinutes = digits(zone, 4, 2);
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !offsetHours ||
            !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        offset = (zone[0] == '-' ? -1 : 1) * (*offsetHours * 3600 + *offsetMinutes * 60);
    }
    constexpr std::int64_t secondsFrom1970To2001 = 978'307'200;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    const std::int64_t seconds = days * 86'400 + *hour * 3600 + *minute * 60 + *second - offset;
    return static_cast<Date>(seconds - secondsFrom1970To2001) + fraction;
}
}  // namespace

Date isoDateArgument(const std::string& text) {
    const auto date = isoDate(text);
    if (!date) throw UsageError("not an ISO 8601 date and time: " + text);
    return *date;
}

namespace {
struct Options {
    std::optional<std::string> conversationID;
    std::optional<std::string> destination;
    LocationOptions location;
    std::optional<std::string> requestFile;
    std::optional<Date> exportDate;
};

Options parseOptions(const Arguments& arguments) {
    Options options;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (options.location.take(arguments, index, LocationOptions::Set::all)) continue;
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--to" && hasValue) {
            options.destination = arguments[++index];
        } else if (argument == "--request" && hasValue) {
            options.requestFile = arguments[++index];
        } else if (argument == "--export-date" && hasValue) {
            options.exportDate = isoDateArgument(arguments[++index]);
        } else if (!argument.starts_with("--") && !options.conversationID) {
            options.conversationID = argument;
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    if (!options.conversationID) throw UsageError("export takes a conversation ID");
    if (!options.destination) throw UsageError("--to is required");
    options.location.requireHome();
    return options;
}

/// The request for the conversation into the destination, with the fields FILE names; throws
/// `DecodingError` for a field of the wrong form.
ExportRequest requestOf(const Options& options) {
    ExportRequest request{.conversationID = *options.conversationID,
                          .destinationFolder = *options.destination};
    if (!options.requestFile) return request;
    const nlohmann::json json = KeyedCoding::parse(readInput(*options.requestFile));
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    if (const auto range = KeyedCoding::optional<std::vector<double>>(object, "dateRange")) {
        if (range->size() != 2 || (*range)[0] > (*range)[1])
            throw DecodingError(DecodingError::Case::dataCorrupted, "dateRange", "expected [from, to]");
        request.dateRange = DateRange{(*range)[0], (*range)[1]};
    }
    for (auto& id : KeyedCoding::optional<std::vector<std::string>>(object, "pickedMessageIDs")
                        .value_or(std::vector<std::string>{})) {
        request.pickedMessageIDs.insert(std::move(id));
    }
    request.context = KeyedCoding::optional<std::int64_t>(object, "context").value_or(0);
    request.includeCalls = KeyedCoding::optional<bool>(object, "includeCalls").value_or(false);
    request.redactions = KeyedCoding::optional<std::vector<Redaction>>(object, "redactions")
                             .value_or(std::vector<Redaction>{});
    request.options = KeyedCoding::required<ExhibitOptions>(object, "options");
    request.paperSize =
        KeyedCoding::optional<ExhibitPageSize>(object, "paperSize").value_or(ExhibitPageSize::usLetter);
    request.sourceIDs = KeyedCoding::optional<std::vector<std::string>>(object, "sourceIDs");
    request.redactionTerms = KeyedCoding::optional<std::vector<std::string>>(object, "redactionTerms")
                                 .value_or(std::vector<std::string>{});
    request.includeTextAppendix = KeyedCoding::optional<bool>(object, "includeTextAppendix").value_or(false);
    return request;
}

nlohmann::json fileURL(const std::filesystem::path& path) {
    const auto url = FileURL::fromPath(path.string());
    return url ? nlohmann::json(url->absoluteString()) : nlohmann::json(nullptr);
}

int exportConversation(const Arguments& arguments) {
    const Options options = parseOptions(arguments);
    const ExportRequest request = requestOf(options);
    std::optional<platform::FixedClock> fixed;
    std::optional<platform::ScopedClock> clock;
    if (options.exportDate) {
        fixed.emplace(*options.exportDate);
        clock.emplace(*fixed);
    }
    LibrarySession session(options.location);
    const ExportSummary summary =
        session.await<ExportSummary>([&](PellitonLibrary::Delivery<ExportSummary> done) {
            session.library().export_(
                request, [](double, std::string_view) {}, std::stop_token(), std::move(done));
        });
    print(
        {{"folderURL", fileURL(summary.folderURL)},
         {"pdfURL", fileURL(summary.pdfURL)},
         {"workbookURL", fileURL(summary.workbookURL)},
         {"pageCount", summary.pageCount},
         {"messageCount", summary.messageCount},
         {"attachmentCount", summary.attachmentCount},
         {"missingAttachmentCount", summary.missingAttachmentCount},
         {"batesRange", summary.batesRange ? nlohmann::json(*summary.batesRange) : nlohmann::json(nullptr)}});
    return 0;
}

constexpr Verb verbs[] = {
    {"export",
     "export CONV-ID --to DEST --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... "
     "[--region R] [--request FILE] [--export-date ISO]",
     exportConversation},
};
}  // namespace

std::span<const Verb> libraryExportVerbs() { return verbs; }
}  // namespace pelliton::Probe
