#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "messages/records/Message.h"
#include "messages/records/SourceKind.h"

namespace pelliton {
/// The messages of a conversation with the copies that several sources held folded into one.
struct MergedMessages {
    std::vector<Message> messages{};                           // one per group of copies, by date
    std::map<std::string, std::vector<SourceKind>> sources{};  // under each merged id: its copies' kinds
    std::int64_t duplicatesRemoved = 0;                        // copies folded into another copy
    std::map<std::string, std::string> aliases{};              // folded copy id -> kept id
    /// The merged messages whose kept copy was read from a row that looks damaged (a GUID that is
    /// not valid text): the exhibit lists no participant for their sender.
    std::set<std::string> damaged{};

    /// The id kept for `id`: its alias when it was folded, else `id` itself.
    [[nodiscard]] std::string keptID(std::string_view id) const;
};
}  // namespace pelliton
