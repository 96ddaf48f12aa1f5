// merge FILE [--older]: the merged messages of {"lists": [[Message…]…]}, by the library's
// cross-source merge or, with --older, by the older public merger.

#include "messages/merge/LibraryMerge.h"
#include "messages/merge/MessageMerger.h"
#include "messages/records/KeyedCoding.h"
#include "messages/records/Message.h"
#include "tools/pelliton/ProbeSupport.h"

namespace pelliton::Probe {
namespace {
// Each part starts as an explicit array or object because a default JSON value is null: a merge
// with no sources then prints {} and not null.
nlohmann::json mergedReport(const MergedMessages& merged) {
    nlohmann::json messages = nlohmann::json::array();
    for (const auto& message : merged.messages) messages.push_back(writeValue(message));
    nlohmann::json sources = nlohmann::json::object();
    for (const auto& [id, kinds] : merged.sources) {
        nlohmann::json names = nlohmann::json::array();
        for (const auto kind : kinds) names.push_back(rawValue(kind));
        sources[id] = std::move(names);
    }
    nlohmann::json aliases = nlohmann::json::object();
    for (const auto& [id, kept] : merged.aliases) aliases[id] = kept;
    // The moves hand over the finished trees, so a long message list is not copied a second time.
    return nlohmann::json{{"messages", std::move(messages)},
                          {"sources", std::move(sources)},
                          {"duplicatesRemoved", merged.duplicatesRemoved},
                          {"aliases", std::move(aliases)}};
}

int merge(const Arguments& arguments) {
    if (arguments.empty() || arguments.size() > 2) throw UsageError("merge takes one file and --older");
    // The option must come second: `merge --older FILE` is refused, since FILE then stands where
    // --older is expected.
    if (arguments.size() == 2 && arguments[1] != "--older")
        throw UsageError("unknown option: " + arguments[1]);
    const nlohmann::json input = KeyedCoding::requireObject(KeyedCoding::parse(readInput(arguments[0])));
    const auto lists = KeyedCoding::required<std::vector<std::vector<Message>>>(input, "lists");
    // The count alone decides here, as the check above has already refused a second argument other
    // than --older.
    const bool older = arguments.size() == 2;
    // Both mergers get the same decoded lists and go through the same report, so their two outputs
    // can be compared member by member.
    print(mergedReport(older ? MessageMerger::merge(lists) : LibraryMerge::merge(lists)));
    return 0;
}

constexpr Verb verbs[] = {
    {"merge", "merge FILE [--older]", merge},
};
}  // namespace

// The table has static storage, so the span stays valid after this returns.
std::span<const Verb> mergeVerbs() { return verbs; }
}  // namespace pelliton::Probe
