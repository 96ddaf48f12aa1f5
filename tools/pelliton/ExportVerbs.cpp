// redact --term T… (--text TEXT | --file F): what redaction matching finds and hides in a text.
// names --title T [--label L] [--from ISO --to ISO] --zone Z [--term T]… [--file-name NAME]…:
// the export folder's base name and the attachments' file names.

#include <algorithm>
#include <charconv>
#include <optional>

#include "messages/bundle/AttachmentNaming.h"
#include "messages/bundle/ExportNaming.h"
#include "messages/bundle/RedactionTerms.h"
#include "platform/Clock.h"
#include "platform/Unicode.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
/// The value after a flag, or a usage error.
const std::string& valueAfter(const Arguments& arguments, std::size_t& index) {
    // `index` is the caller's loop counter. It is moved onto the value, so the loop goes on behind
    // it. The value isn't examined, so it may itself begin with "--", and the returned reference
    // lives as long as `arguments`.
    if (index + 1 >= arguments.size()) throw UsageError(arguments[index] + " needs a value");
    return arguments[++index];
}

int redact(const Arguments& arguments) {
    std::vector<std::string> terms;
    std::optional<std::string> text;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--term") {
            terms.push_back(valueAfter(arguments, index));
        } else if (argument == "--text" && !text) {
            text = valueAfter(arguments, index);
        } else if (argument == "--file" && !text) {
            text = readInput(valueAfter(arguments, index));
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    if (!text) throw UsageError("redact needs --text or --file");
    // The ranges and the scrubbed text below come from the same terms object, so the output shows
    // two views of one set of rules.
    const RedactionTerms redactionTerms(terms);
    nlohmann::json rejected = nlohmann::json::array();
    // Terms the matcher turned down are printed with their reason, so a term that finds nothing
    // can be told from one that was not used.
    for (const auto& entry : redactionTerms.matcher.rejected())
        rejected.push_back({{"term", entry.term}, {"reason", entry.reason}});
    nlohmann::json ranges = nlohmann::json::array();
    // A pair is printed as [location, end], not as location and length.
    for (const TextSpan& span : redactionTerms.ranges(*text)) ranges.push_back({span.location, span.end()});
    print({{"terms", redactionTerms.matcher.terms()},
           {"rejected", rejected},
           {"ranges", ranges},
           {"scrubbed", ExportScrubber{redactionTerms}.scrub(*text)}});
    return 0;
}

// The whole text must be an integer. An empty one fails too, since from_chars finds no digits, and
// `what` names the part in the message.
int number(std::string_view text, std::string_view what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw UsageError("bad " + std::string(what));
    return value;
}

/// "YYYY-MM-DD", optionally with "THH:MM[:SS]" and "Z" or "±HH:MM"; without an offset the
/// time is read in `zone`.
Date parseISO(std::string_view text, const workbook::TimeZone& zone) {
    // The length is tested first, so that positions 4 and 7 exist. The parts are cut at fixed
    // places, which is why "2024-6-1" is refused.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        throw UsageError("bad date: " + std::string(text));
    const int year = number(text.substr(0, 4), "year");
    const int month = number(text.substr(5, 2), "month");
    const int day = number(text.substr(8, 2), "day");
    std::int64_t seconds = 0;
    std::string_view rest = text.substr(10);
    // A space serves as well as the T between date and time.
    if (!rest.empty() && (rest[0] == 'T' || rest[0] == ' ')) {
        if (rest.size() < 6 || rest[3] != ':') throw UsageError("bad time: " + std::string(text));
        // `rest` shrinks as parts are used up. "T12:30:15Z" gives hour and minute, 45000 seconds,
        // and leaves ":15Z"; the next step adds 15 and leaves "Z".
        seconds = number(rest.substr(1, 2), "hour") * 3600 + number(rest.substr(4, 2), "minute") * 60;
        rest = rest.substr(6);
        if (rest.size() >= 3 && rest[0] == ':') {
            seconds += number(rest.substr(1, 2), "second");
            rest = rest.substr(3);
        }
    }
    // With neither "Z" nor an offset left, the day begins at midnight in the given zone. A date
    // alone gives that midnight.
    if (rest.empty()) return zone.startOfDay(year, month, day) + static_cast<double>(seconds);
    std::int64_t offset = 0;
    if (rest != "Z") {
        if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':')
            throw UsageError("bad offset: " + std::string(text));
        // The sign applies to hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
        offset = (number(rest.substr(1, 2), "offset") * 3600 + number(rest.substr(4, 2), "offset") * 60) *
                 (rest[0] == '-' ? -1 : 1);
    }
    // The time is first counted as if it were UTC, then the offset is taken off:
    // 2001-01-01T02:00:00+02:00 gives 7200 - 7200 = 0. The zone plays no part here.
    const std::int64_t local = workbook::daysFromCivil(year, month, day) * 86'400 + seconds;
    return static_cast<double>(local - offset - workbook::unixSecondsAt2001);
}

int names(const Arguments& arguments) {
    std::optional<std::string> title;
    std::optional<std::string> label;
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> zoneName;
    std::vector<std::string> terms;
    std::vector<std::string> fileNames;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--title") {
            title = valueAfter(arguments, index);
        } else if (argument == "--label") {
            label = valueAfter(arguments, index);
        } else if (argument == "--from") {
            from = valueAfter(arguments, index);
        } else if (argument == "--to") {
            to = valueAfter(arguments, index);
        } else if (argument == "--zone") {
            zoneName = valueAfter(arguments, index);
        } else if (argument == "--term") {
            terms.push_back(valueAfter(arguments, index));
        } else if (argument == "--file-name") {
            fileNames.push_back(valueAfter(arguments, index));
        } else {
            throw UsageError("unexpected argument: " + argument);
        }
    }
    if (!title || !zoneName) throw UsageError("names needs --title and --zone");
    // Comparing the two has_value results refuses one date without the other but allows neither.
    if (from.has_value() != to.has_value()) throw UsageError("--from and --to go together");
    // Looked up before the dates are parsed, because a date without an offset is read in this
    // zone.
    const std::optional<workbook::TimeZone> zone = workbook::TimeZone::named(*zoneName);
    if (!zone) throw UsageError("unknown time zone: " + *zoneName);

    // One message at each end of the range; the file names are attachments of one message.
    std::vector<Message> messages;
    // Without a range the list stays empty and goes to the folder name that way.
    if (from) {
        // Pointers to the two strings save copying them. The ids follow the list's size: m1 for
        // the start, m2 for the end.
        for (const std::string* date : {&*from, &*to}) {
            Message message;
            message.id = "m" + std::to_string(messages.size() + 1);
            message.date = parseISO(*date, *zone);
            messages.push_back(message);
        }
    }
    const RedactionTerms redactionTerms(terms);
    const std::string folder =
        ExportNaming::folderBaseName(label, *title, messages, *zone, platform::clock().now(), redactionTerms);

    // The attachment-name budget left by the folder's name, as the bundle exporter computes it.
    const auto folderUnits =
        static_cast<std::int64_t>(platform::Unicode::utf16Length(platform::Unicode::nfc(folder)));
    // The fixed parts add up to 37, so the budget is the path limit less the folder's units and
    // 37, held between 24 and 102. The arithmetic is signed: a very long folder name gives a
    // negative number that is raised to 24, where an unsigned one would wrap to a huge value and
    // end at 102.
    const std::int64_t budget = std::clamp<std::int64_t>(
        ExportNaming::attachmentPathUnitBudget - (folderUnits + 1 + 11 + 1 + 18 + 6), 24, 102);
    Message holder;
    for (std::size_t index = 0; index < fileNames.size(); ++index) {
        // The ids a1, a2 and so on tie each given name to its export name, which the last loop
        // looks up by the same id.
        holder.attachments.push_back(Attachment(
            Attachment::Fields{.id = "a" + std::to_string(index + 1), .filename = fileNames[index]}));
    }
    const auto exportNames = AttachmentNaming::exportName({holder}, {}, redactionTerms);
    // One set for the whole loop, so that a name already given out is known when the next is made
    // unique. A set per file would let two equal names through.
    std::unordered_set<std::string> used;
    nlohmann::json safeNames = nlohmann::json::array();
    for (std::size_t index = 0; index < fileNames.size(); ++index) {
        const std::string& shown = exportNames.at("a" + std::to_string(index + 1));
        // Only the part after the last slash is used: "media/a.jpg" gives "a.jpg", and a name
        // without a slash is taken whole.
        const std::size_t slash = shown.rfind('/');
        const std::string lastComponent = slash == std::string::npos ? shown : shown.substr(slash + 1);
        // Cleaned and shortened first, made unique second: two long names may become equal only
        // once they have been cut.
        safeNames.push_back(ExportNaming::uniqueFileName(
            ExportNaming::sanitizeFileName(lastComponent, "attachment", 132, budget), used));
    }
    print({{"folderBaseName", folder}, {"fileNames", safeNames}});
    return 0;
}

// Both verbs read their values through valueAfter, so an option left without one is named in the
// error.
constexpr Verb verbs[] = {
    {"redact", "redact --term T... (--text TEXT | --file F)", redact},
    {"names",
     "names --title T [--label L] [--from ISO --to ISO] --zone Z [--term T]... [--file-name NAME]...",
     names},
};
}  // namespace

// Hands out a view of the static table; nothing is copied.
std::span<const Verb> exportVerbs() { return verbs; }
}  // namespace pelliton::Probe
