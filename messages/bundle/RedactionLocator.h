#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "messages/records/HalfOpenRange.h"
#include "messages/records/Message.h"
#include "platform/HashAll.h"

/// Where in a message redaction terms occur: its text, recovered text, earlier versions and
/// reactions.
namespace pelliton::RedactionLocator {
struct Place {
    enum class Kind { text, recoveredText, earlierVersion, reaction };
    Kind kind = Kind::text;
    std::int64_t index = 0;  // of the earlier version or reaction; 0 otherwise
    friend bool operator==(const Place&, const Place&) = default;
};

struct Match {
    Place place{};
    std::vector<HalfOpenRange> ranges{};  // ascending, non-overlapping, whole grapheme clusters
    friend bool operator==(const Match&, const Match&) = default;
};

[[nodiscard]] std::vector<Match> locate(const std::vector<std::string>& terms, const Message& message);
[[nodiscard]] std::vector<Match> locate(const std::string& term, const Message& message);
/// (occurrences in the text and recovered text, occurrences in earlier versions); reactions
/// are not counted.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> matchCounts(const std::vector<std::string>& terms,
                                                                const Message& message);
}  // namespace pelliton::RedactionLocator

template <>
struct std::hash<pelliton::RedactionLocator::Place> {
    std::size_t operator()(const pelliton::RedactionLocator::Place& place) const noexcept {
        return platform::hashAll(place.kind, place.index);
    }
};

template <>
struct std::hash<pelliton::RedactionLocator::Match> {
    std::size_t operator()(const pelliton::RedactionLocator::Match& match) const noexcept {
        return platform::hashAll(match.place, match.ranges);
    }
};
