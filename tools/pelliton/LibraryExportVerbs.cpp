// The probe verb that exports one library conversation into an exhibit bundle through the facade:
//
//   export CONV-ID --to DEST --home H [--backups ROOT] [--extra DIR]… [--password ENTRY-ID=FILE]…
//          [--region R] [--request FILE] [--export-date ISO] [--progress]
//
// FILE holds the request's fields by name: "dateRange" as [from, to] in seconds since 2001-01-01
// UTC, "pickedMessageIDs", "context", "includeCalls", "redactions" and "options" in their keyed
// form ("options" is required), "paperSize", "sourceIDs", "redactionTerms", "includeTextAppendix".
// ISO is an ISO 8601 date and time with "Z" or an offset ("2024-03-04T10:00:00Z"): it fixes the
// export's clock, so two runs write the same workbook and text copy. --progress writes each step
// to standard error as a line {"fraction": F, "step": TEXT}, and within a step again as
// each hundredth of the way begins. Ctrl+C stops the export, which then leaves no export folder.

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "messages/library/PellitonLibrary.h"
#include "messages/records/DecodingError.h"
#include "messages/records/FileURL.h"
#include "messages/records/KeyedCoding.h"
#include "platform/Clock.h"
#include "tools/pelliton/Interruption.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
struct Options {
    std::optional<std::string> conversationID;
    std::optional<std::string> destination;
    LocationOptions location;
    std::optional<std::string> requestFile;
    std::optional<Date> exportDate;
    bool progress = false;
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
        } else if (argument == "--progress") {
            options.progress = true;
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
    // Reported from any thread, one whole line at a time: each new step, and within a step the
    // first report of each hundredth. The PDF reports every page, and a line per page would cost
    // its drawing thread a write and a wake of the reader each time.
    struct Shown {
        std::mutex lock;
        std::string step;
        int hundredth = -1;
    };
    const auto progress = [shown = options.progress ? std::make_shared<Shown>() : nullptr](
                              double fraction, std::string_view step) {
        if (!shown) return;
        const std::scoped_lock guard(shown->lock);
        const int hundredth = static_cast<int>(std::floor(fraction * 100));
        if (step == shown->step && hundredth == shown->hundredth) return;
        shown->step = step;
        shown->hundredth = hundredth;
        const std::string line = nlohmann::json{{"fraction", fraction}, {"step", step}}.dump() + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    };
    const ExportSummary summary =
        session.await<ExportSummary>([&](PellitonLibrary::Delivery<ExportSummary> done) {
            session.library().export_(request, progress, Interruption::token(), std::move(done));
        });
    print({{"folderURL", fileURL(summary.folderURL)},
           {"pdfURL", fileURL(summary.pdfURL)},
           {"workbookURL", fileURL(summary.workbookURL)},
           {"pageCount", summary.pageCount},
           {"messageCount", summary.messageCount},
           {"attachmentCount", summary.attachmentCount},
           {"missingAttachmentCount", summary.missingAttachmentCount},
           {"unreadableAttachmentCount", summary.unreadableAttachmentCount},
           {"undrawableCharacterCount", summary.undrawableCharacterCount},
           {"batesRange", summary.batesRange ? nlohmann::json(*summary.batesRange) : nlohmann::json(nullptr)},
           {"unreadSources", summary.unreadSources},
           {"unmatchedPicks", summary.unmatchedPicks}});
    return 0;
}

constexpr Verb verbs[] = {
    {"export",
     "export CONV-ID --to DEST --home H [--backups ROOT] [--extra DIR]... [--password ENTRY-ID=FILE]... "
     "[--region R] [--request FILE] [--export-date ISO] [--progress]",
     exportConversation},
};
}  // namespace

std::span<const Verb> libraryExportVerbs() { return verbs; }
}  // namespace pelliton::Probe
