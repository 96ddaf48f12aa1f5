// render SELECTION OUT.pdf [--options FILE] [--redactions FILE] [--terms T…] [--page-size NAME]
//        [--export-date ISO] [--excerpt FILE]: writes the exhibit PDF and prints its result.

#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "messages/bundle/Excerpt.h"
#include "messages/library/ExportOrchestration.h"
#include "messages/records/KeyedCoding.h"
#include "messages/render/ExhibitPDFRenderer.h"
#include "messages/render/OmittedRuns.h"
#include "platform/Cancellation.h"
#include "platform/SHA256.h"
#include "tools/pelliton/Interruption.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// Reads a JSON array entry by entry. The null pointer passed to readValue carries no data: its
// type alone selects the overload for T.
template <class T>
std::vector<T> listOf(const nlohmann::json& json) {
    std::vector<T> values;
    // Needed because iteration would also work on other JSON: an object would yield its values and
    // a single number itself, each then read as an entry.
    if (!json.is_array()) throw UsageError("expected a JSON array");
    for (const auto& entry : json) values.push_back(readValue(entry, static_cast<T*>(nullptr)));
    return values;
}

/// "2024-06-01T12:00:00Z" as seconds since 2001 (UTC).
Date isoDate(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%dZ", &year, &month, &day, &hour, &minute, &second) != 6)
        throw UsageError("--export-date takes YYYY-MM-DDTHH:MM:SSZ");
    // Days since 1970 become seconds, the distance to 2001 is taken off, and the time of day is
    // added. 2001-01-02T01:00:00Z gives 86400 + 3600 = 90000.
    return static_cast<Date>(workbook::daysFromCivil(year, month, day) * 86400 - workbook::unixSecondsAt2001 +
                             hour * 3600 + minute * 60 + second);
}

int render(const Arguments& arguments) {
    // Plain arguments are gathered in order, the selection first and the output second, and
    // counted after the loop.
    std::vector<std::string> positional;
    ExhibitOptions options;
    std::vector<Redaction> redactions;
    std::vector<std::string> terms;
    ExhibitPDFRenderer renderer;
    renderer.version = PellitonVersion::current();
    std::optional<std::string> excerptPath;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--options" && hasValue) {
            // The file's options replace the whole set, so with two --options the last one counts.
            options = readValue(KeyedCoding::parse(readInput(arguments[++index])),
                                static_cast<ExhibitOptions*>(nullptr));
        } else if (argument == "--redactions" && hasValue) {
            redactions = listOf<Redaction>(KeyedCoding::parse(readInput(arguments[++index])));
        } else if (argument == "--terms") {
            // Takes words up to the next one that starts with "--" or the end; the size is tested
            // first, so the look ahead stays in range. Plain arguments right after the terms would
            // be taken as terms: the selection and the output go before --terms or after another
            // option.
            while (index + 1 < arguments.size() && !arguments[index + 1].starts_with("--"))
                terms.push_back(arguments[++index]);
        } else if (argument == "--page-size" && hasValue) {
            const auto size = platform::fromRaw<ExhibitPageSize>(arguments[++index]);
            // fromRaw gives an empty optional for a name it doesn't know, which becomes a usage
            // error here and not a default size.
            if (!size) throw UsageError("--page-size is usLetter or a4");
            renderer.pageSize = *size;
        } else if (argument == "--export-date" && hasValue) {
            renderer.exportDate = isoDate(arguments[++index]);
        } else if (argument == "--excerpt" && hasValue) {
            excerptPath = arguments[++index];
        } else if (argument.starts_with("--")) {
            throw UsageError("unexpected argument: " + argument);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2) throw UsageError("render takes a selection and an output file");
    // The object is const, so at() throws when "conversation" is missing. Messages and calls are
    // optional and stay empty.
    const nlohmann::json json = KeyedCoding::parse(readInput(positional[0]));
    ExportSelection selection;
    selection.conversation = readValue(json.at("conversation"), static_cast<Conversation*>(nullptr));
    if (json.contains("messages")) selection.messages = listOf<Message>(json.at("messages"));
    if (json.contains("calls")) selection.calls = listOf<Call>(json.at("calls"));
    if (excerptPath) {
        // {"picked": [id…], "context": n}
        const nlohmann::json excerptJSON = KeyedCoding::parse(readInput(*excerptPath));
        // An id listed twice counts once.
        std::unordered_set<std::string> picked;
        for (const auto& id : excerptJSON.at("picked")) picked.insert(KeyedCoding::decodeString(id));
        const std::int64_t context =
            excerptJSON.contains("context") ? KeyedCoding::decodeInteger(excerptJSON.at("context")) : 0;
        const Excerpt excerpt = Excerpt::build(selection.messages, picked, context);
        // Taken before the next line replaces the messages, since the scope states both numbers:
        // with 3 of 10 messages kept, it gets 3 and 10.
        const auto total = static_cast<std::int64_t>(selection.messages.size());
        selection.messages = excerpt.messages();
        // Built from the excerpt's segments, so the renderer knows where messages were left out.
        renderer.omittedBefore = omittedBeforeMap(excerpt.segments);
        // The picked ids are copied into an ordered set, so their order doesn't depend on hashing.
        renderer.scope.excerpt =
            ExportScope::ExcerptInfo(std::set<std::string>(picked.begin(), picked.end()),
                                     context,
                                     static_cast<std::int64_t>(selection.messages.size()),
                                     total);
    }
    // Comes after the excerpt, so the terms are matched against the messages that remain and not
    // against those left out.
    renderer.redactionTerms = RedactionTerms(terms);
    // Counted in the matcher and not in `terms`, because the matcher keeps the terms it rejects in
    // a list apart.
    renderer.scope.redactionTermCount =
        static_cast<std::int64_t>(renderer.redactionTerms.matcher.terms().size());
    // The terms hide what they match in each message as an export's do, after the stored ones.
    for (Redaction& found :
         ExportOrchestration::termRedactions(selection.messages, renderer.redactionTerms.matcher, nullptr))
        redactions.push_back(std::move(found));
    RenderAttachments attachments;
    for (const Message& message : selection.messages) {
        for (const Attachment& attachment : message.attachments) {
            // The optional is tested before its path is used. Attachments without a local file, or
            // whose path is no regular file, simply get no entry in the hashes, and drawing goes
            // on.
            if (attachment.localURL && std::filesystem::is_regular_file(attachment.localURL->path()))
                attachments.hashes[attachment.id] =
                    platform::SHA256::hex(platform::SHA256::hashFile(attachment.localURL->path()));
        }
    }
    const auto url = FileURL::fromPath(positional[1]);
    if (!url) throw UsageError("the output path is not usable");
    // Ctrl+C stops the drawing; the PDF it had begun is not left under its name.
    renderer.cancellation = Interruption::cancellation();
    // Declared outside the try block because the printing below needs it.
    RenderResult result;
    try {
        result = renderer.render(selection, {}, options, redactions, attachments, *url);
    } catch (const platform::Cancelled&) {
        // This form of remove reports through the error code and doesn't throw, so a failed
        // removal can't take the place of the cancellation, which is passed on next.
        std::error_code ignored;
        std::filesystem::remove(positional[1], ignored);
        throw;
    }
    // Remains null when the result has no range, so the key is printed either way.
    nlohmann::json bates = nullptr;
    if (result.batesRange) bates = {{"first", result.batesRange->first}, {"last", result.batesRange->last}};
    print({{"pageCount", result.pageCount},
           {"batesRange", bates},
           {"messagePages", result.messagePages},
           {"messageBates", result.messageBates},
           {"missingAttachmentIDs", result.missingAttachmentIDs},
           {"embeddedImageCount", result.embeddedImageCount},
           {"undrawableCharacterCount", result.undrawableCharacterCount}});
    return 0;
}

// A table with a single row, in the same form as the other verb tables, so the caller can treat
// them alike.
constexpr Verb verbs[] = {
    {"render",
     "render SELECTION OUT.pdf [--options FILE] [--redactions FILE] [--terms T...] [--page-size NAME] "
     "[--export-date ISO] [--excerpt FILE]",
     render},
};
}  // namespace

// The span refers to the static table and needs no release.
std::span<const Verb> exhibitVerbs() { return verbs; }
}  // namespace pelliton::Probe
