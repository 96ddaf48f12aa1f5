#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/HalfOpenRange.h"
#include "platform/HashAll.h"

namespace pelliton {
struct Message;

/// What of one message is blacked out in an exhibit. The ranges are UTF-16 offsets into the
/// message text and never reach below 0: every way of setting them normalises them.
class Redaction {
public:
    Redaction() = default;
    Redaction(std::string messageID, std::vector<HalfOpenRange> ranges, bool redactText,
              bool redactAttachments);
    /// Names the message by its `evidenceID`.
    Redaction(const Message& message, std::vector<HalfOpenRange> ranges, bool redactText,
              bool redactAttachments);

    /// Each range with its lower bound raised to 0 and its upper bound to at least the new lower
    /// bound; count and order stay, empty ranges too.
    [[nodiscard]] static std::vector<HalfOpenRange> normalizedRanges(std::vector<HalfOpenRange> ranges);

    std::string messageID{};  // the message's `id`, `evidenceID` or one of its `mergedIDs`
    bool redactText = true;   // only the ranges when there are any, else the whole text
    bool redactAttachments = false;
    std::vector<std::string> terms{};  // the words the ranges mark, to find them again
    std::optional<std::string> textSHA256{};
    bool wordsOnly = false;

    [[nodiscard]] const std::vector<HalfOpenRange>& ranges() const noexcept { return m_ranges; }
    void setRanges(std::vector<HalfOpenRange> ranges);
    /// Changes the ranges in place through `change`, then normalises them.
    template <class Change>
    void modifyRanges(Change&& change) {
        std::forward<Change>(change)(m_ranges);
        m_ranges = normalizedRanges(std::move(m_ranges));
    }

    /// True when `messageID` is the message's `id`, its `evidenceID` or one of its `mergedIDs`.
    [[nodiscard]] bool appliesTo(const Message& message) const;

    friend bool operator==(const Redaction&, const Redaction&) = default;

private:
    std::vector<HalfOpenRange> m_ranges{};
};

[[nodiscard]] nlohmann::json writeValue(const Redaction& value);
/// Missing members take the defaults: no ranges, redactText true, redactAttachments false,
/// no terms, no hash, wordsOnly false.
[[nodiscard]] Redaction readValue(const nlohmann::json& json, Redaction*);
[[nodiscard]] nlohmann::json writeValue(const HalfOpenRange& value);
/// A two-element array of integers; a lower bound above the upper bound fails.
[[nodiscard]] HalfOpenRange readValue(const nlohmann::json& json, HalfOpenRange*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::Redaction> {
    std::size_t operator()(const pelliton::Redaction& redaction) const noexcept {
        return platform::hashAll(redaction.messageID,
                                 redaction.ranges(),
                                 redaction.redactText,
                                 redaction.redactAttachments,
                                 redaction.terms,
                                 redaction.textSHA256,
                                 redaction.wordsOnly);
    }
};
