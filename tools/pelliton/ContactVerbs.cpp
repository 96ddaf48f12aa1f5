// calls FILE [--from T] [--to T] [--in-place]: the calls of a call history with its two counts.
// contacts FOLDER [--code C] [--handle H]…: the address books read and the names found.
// participants FILE: the participant list of {"conversation", "messages", "sources"}.

#include <charconv>
#include <cmath>
#include <optional>

#include "messages/records/Call.h"
#include "messages/records/Conversation.h"
#include "messages/records/KeyedCoding.h"
#include "messages/records/Message.h"
#include "messages/records/ParticipantList.h"
#include "messages/records/SourceInfo.h"
#include "messages/sources/CallHistoryReader.h"
#include "messages/sources/MacContacts.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// The whole argument has to be a number: from_chars stops at the first character it can't use, so
// "12.5" gives 12.5, while "12x" stops at the x and is refused by the comparison with the end.
// Leading spaces and a plus sign are refused too, and the locale has no say.
Date dateArgument(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reads "inf" and "nan" without an error, so finiteness is a test of its own. A NaN
    // bound would compare false with whatever date it met.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw UsageError("not a date in seconds: " + text);
    }
    return value;
}

int calls(const Arguments& arguments) {
    std::optional<std::string> file;
    std::optional<Date> from;
    std::optional<Date> to;
    bool inPlace = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // An option at the very end has no value to take. It then falls through to the "--" branch
        // and is reported as unexpected, so ++index can't run past the last argument.
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--from" && hasValue) {
            from = dateArgument(arguments[++index]);
        } else if (argument == "--to" && hasValue) {
            to = dateArgument(arguments[++index]);
        } else if (argument == "--in-place") {
            inPlace = true;
        } else if (argument.starts_with("--") || file) {
            throw UsageError("unexpected argument: " + argument);
        } else {
            file = argument;
        }
    }
    if (!file) throw UsageError("calls takes one call history file");
    const auto reader = inPlace ? CallHistoryReader::openInPlace(*file) : CallHistoryReader::openCopy(*file);
    // A bound that was not given is passed on as an empty optional. The read is a statement of its
    // own, so the reader is asked for its two counts only once the calls are in.
    const auto read = reader->readCalls(from, to);
    print(nlohmann::json{{"calls", KeyedCoding::encode(read)},
                         {"skippedRecords", reader->skippedRecords()},
                         {"invalidDurations", reader->invalidDurations()}});
    return 0;
}

int contacts(const Arguments& arguments) {
    std::optional<std::string> folder;
    std::optional<std::string> code;
    std::vector<std::string> handles;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (argument == "--code" && hasValue) {
            // A repeated --code keeps the last value, while each --handle adds one more to look
            // up.
            code = arguments[++index];
        } else if (argument == "--handle" && hasValue) {
            handles.push_back(arguments[++index]);
        } else if (argument.starts_with("--") || folder) {
            throw UsageError("unexpected argument: " + argument);
        } else {
            folder = argument;
        }
    }
    if (!folder) throw UsageError("contacts takes one address-book folder");
    nlohmann::json databases = nlohmann::json::array();
    // The printed list comes from databaseURLs, not from the load below, which is given the folder
    // again.
    for (const auto& url : MacContacts::databaseURLs(*folder)) databases.push_back(url.string());
    const auto contacts = MacContacts::load(*folder, code);
    // Starts as an object, so that no handles print {} and not null. It is keyed by the handle as
    // typed: the same handle given twice leaves one entry.
    nlohmann::json lookups = nlohmann::json::object();
    for (const auto& handle : handles) {
        nlohmann::json found{{"names", contacts.lookup(handle)}};
        KeyedCoding::putOptional(found, "name", contacts.index().uniqueValue(handle));
        lookups[handle] = std::move(found);
    }
    print(nlohmann::json{{"databases", databases}, {"names", contacts.names()}, {"lookups", lookups}});
    return 0;
}

int participants(const Arguments& arguments) {
    if (arguments.size() > 1) throw UsageError("participants takes at most one file");
    const auto input = KeyedCoding::parse(readInput(arguments.empty() ? std::string_view() : arguments[0]));
    // contains answers false on a JSON array or a plain value, so without this test such input
    // would pass for an object with all three members missing.
    if (!input.is_object()) throw UsageError("participants reads an object");
    // Only a missing member gets the fallback. One that is present but null is handed to the
    // decoder as null.
    const auto member = [&](const char* name, nlohmann::json fallback) {
        return input.contains(name) ? input.at(name) : fallback;
    };
    const ParticipantList list(
        KeyedCoding::decode<Conversation>(member("conversation", nlohmann::json::object())),
        KeyedCoding::decode<std::vector<Message>>(member("messages", nlohmann::json::array())),
        KeyedCoding::decode<std::vector<SourceInfo>>(member("sources", nlohmann::json::array())));
    print(nlohmann::json{{"others", KeyedCoding::encode(list.others)}, {"ownHandles", list.ownHandles}});
    return 0;
}

// One row per verb: its name, its usage line and the function that runs it.
constexpr Verb verbs[] = {
    {"calls", "calls FILE [--from T] [--to T] [--in-place]", calls},
    {"contacts", "contacts FOLDER [--code C] [--handle H]...", contacts},
    {"participants", "participants [FILE]", participants},
};
}  // namespace

// The span only points at the table. The table has static storage, so the span stays valid for the
// whole run.
std::span<const Verb> contactVerbs() { return verbs; }
}  // namespace pelliton::Probe
