#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "messages/sources/HandleIdentity.h"

namespace pelliton {
/// Values recorded under handles, where every written form of a recorded handle finds the entry
/// recorded first. Only grows: the first value recorded for a canonical handle is final.
template <typename Value>
class RankedHandleIndex {
public:
    /// Records `value` under the handle unless the handle is blank or already recorded.
    void record(std::string_view handle, Value value) {
        std::string canonicalHandle = HandleIdentity::canonical(handle);
        if (canonicalHandle.empty() || m_exact.contains(canonicalHandle)) return;
        const std::size_t rank = m_nextRank++;
        for (auto& key : HandleIdentity::candidateKeys(canonicalHandle)) {
            m_byCandidate[std::move(key)].push_back({rank, canonicalHandle, value});
        }
        m_exact.emplace(canonicalHandle, Entry{rank, canonicalHandle, std::move(value)});
    }

    /// The value of the earliest recorded handle that is the asked one or the same person.
    [[nodiscard]] std::optional<Value> lookUp(std::string_view handle) const {
        const std::string canonicalHandle = HandleIdentity::canonical(handle);
        if (canonicalHandle.empty()) return std::nullopt;
        const Entry* best = nullptr;
        if (const auto found = m_exact.find(canonicalHandle); found != m_exact.end()) best = &found->second;
        for (const auto& key : HandleIdentity::candidateKeys(canonicalHandle)) {
            const auto found = m_byCandidate.find(key);
            if (found == m_byCandidate.end()) continue;
            for (const auto& entry : found->second) {
                if ((!best || entry.rank < best->rank) &&
                    HandleIdentity::sameHandle(entry.handle, canonicalHandle, std::nullopt)) {
                    best = &entry;
                }
            }
        }
        if (!best) return std::nullopt;
        return best->value;
    }

private:
    struct Entry {
        std::size_t rank = 0;
        std::string handle;
        Value value{};
    };

    // Keyed access only: answers depend on ranks, never on these maps' order.
    std::unordered_map<std::string, Entry> m_exact;
    std::unordered_map<std::string, std::vector<Entry>> m_byCandidate;
    std::size_t m_nextRank = 0;
};
}  // namespace pelliton
