// record TYPE [FILE]: one keyed record read and written back, with its derived texts.
// reactions FILE: the reaction texts of {"events": [ReactionEvent…], "names": {handle: name}}.

#include <functional>
#include <map>
#include <unordered_map>

#include "messages/records/Call.h"
#include "messages/records/Conversation.h"
#include "messages/records/ConversationEvent.h"
#include "messages/records/ExhibitOptions.h"
#include "messages/records/KeyedCoding.h"
#include "messages/records/Message.h"
#include "messages/records/MessageVersion.h"
#include "messages/records/Participant.h"
#include "messages/records/ReactionEvent.h"
#include "messages/records/Redaction.h"
#include "messages/records/SourceInfo.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// The first of the overloads that recordReport picks from by record type; what it returns becomes
// the "derived" part of the report.
nlohmann::json derived(const Participant& participant) {
    nlohmann::json texts = nlohmann::json::object();
    texts["label"] = participant.label();
    KeyedCoding::putOptional(texts, "shortLabel", Participant::shortLabel(participant));
    return texts;
}

nlohmann::json derived(const ConversationEvent& event) {
    // A braced list whose items are pairs led by a string becomes a JSON object, so this is
    // {"description": …} and not an array.
    return nlohmann::json{{"description", event.description()}};
}

// The evidence key is made from guid and id alone, and the reaction texts come from the same
// function that the reactions verb calls, so both verbs show the same texts for the same events.
nlohmann::json derived(const Message& message) {
    nlohmann::json texts = nlohmann::json::object();
    texts["evidenceKey"] = Message::evidenceKey(message.guid, message.id);
    texts["reactionTexts"] = ReactionEvent::reactionTexts(message.reactionEvents);
    return texts;
}

// Fallback for records without derived texts. Overload resolution prefers the plain functions
// above when the type matches exactly, so this one serves the rest, such as Call. A new overload
// belongs above recordReport; declared below it, the call there could quietly settle on this empty
// object.
template <class Record>
nlohmann::json derived(const Record&) {
    return nlohmann::json::object();
}

template <class Record>
nlohmann::json recordReport(const nlohmann::json& input) {
    // The report is written from the decoded record and not from the input, so it shows what
    // survives a decode and a write.
    const auto record = KeyedCoding::decode<Record>(input);
    return nlohmann::json{{"record", writeValue(record)}, {"derived", derived(record)}};
}

using Reader = std::function<nlohmann::json(const nlohmann::json&)>;

// Built on the first call and kept for the rest of the run. The keys are the exact, case-sensitive
// spellings accepted as TYPE, and each instantiation of recordReport has the same signature, which
// lets them share one Reader type.
const std::map<std::string, Reader, std::less<>>& recordReaders() {
    static const std::map<std::string, Reader, std::less<>> readers{
        {"SourceInfo", recordReport<SourceInfo>},
        {"Participant", recordReport<Participant>},
        {"Attachment", recordReport<Attachment>},
        {"MessageVersion", recordReport<MessageVersion>},
        {"ReactionEvent", recordReport<ReactionEvent>},
        {"Message", recordReport<Message>},
        {"ConversationEvent", recordReport<ConversationEvent>},
        {"Conversation", recordReport<Conversation>},
        {"Call", recordReport<Call>},
        {"Redaction", recordReport<Redaction>},
        {"ExhibitOptions", recordReport<ExhibitOptions>},
    };
    return readers;
}

// The type is looked up before the input is read, so a misspelt type is reported without opening a
// file.
int record(const Arguments& arguments) {
    if (arguments.empty() || arguments.size() > 2)
        throw UsageError("record takes a type and at most one file");
    const auto reader = recordReaders().find(arguments[0]);
    if (reader == recordReaders().end()) throw UsageError("unknown record type: " + arguments[0]);
    const std::string text = readInput(arguments.size() == 2 ? std::string_view(arguments[1]) : "");
    print(reader->second(KeyedCoding::parse(text)));
    return 0;
}

// A missing or null "names" gives an empty map, which makes the key optional, while a value of
// another type, such as an array, is a typeMismatch error.
std::unordered_map<std::string, std::string> decodeNames(const nlohmann::json& input) {
    const auto found = input.find("names");
    if (found == input.end() || found->is_null()) return {};
    if (!found->is_object()) {
        throw DecodingError(DecodingError::Case::typeMismatch, "names", "expected an object");
    }
    std::unordered_map<std::string, std::string> names;
    for (auto member = found->begin(); member != found->end(); ++member) {
        try {
            names.emplace(member.key(), KeyedCoding::decodeString(member.value()));
        } catch (const DecodingError& error) {
            // The member's key is added first and "names" second, from the inside out, so an error
            // under "amy" is placed at "amy" within "names".
            throw error.inside(member.key()).inside("names");
        }
    }
    return names;
}

int reactions(const Arguments& arguments) {
    if (arguments.size() != 1) throw UsageError("reactions takes one file");
    // The object check comes first because the lookups that follow are by key.
    const nlohmann::json input = KeyedCoding::requireObject(KeyedCoding::parse(readInput(arguments[0])));
    const auto events = KeyedCoding::required<std::vector<ReactionEvent>>(input, "events");
    // Names are decoded after the events, so input that is wrong in both places reports the
    // events. They reach the summary alone; reactionTexts is called without them.
    const auto names = decodeNames(input);
    print(nlohmann::json{{"reactionTexts", ReactionEvent::reactionTexts(events)},
                         {"activeSummary", ReactionEvent::activeSummary(events, names)}});
    return 0;
}

// Each entry joins the word typed, its usage line and the function that runs it.
constexpr Verb verbs[] = {
    {"record", "record TYPE [FILE]", record},
    {"reactions", "reactions FILE", reactions},
};
}  // namespace

// The span points into an array with static storage, so it stays valid after the return.
std::span<const Verb> recordVerbs() { return verbs; }
}  // namespace pelliton::Probe
