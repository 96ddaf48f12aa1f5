#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/bundle/RedactionMatcher.h"
#include "messages/bundle/TextSpan.h"
#include "messages/records/Participant.h"

namespace pelliton {
/// The export's redaction terms, with the questions every output asks of them.
struct RedactionTerms {
    RedactionMatcher matcher{};

    RedactionTerms() = default;
    explicit RedactionTerms(const std::vector<std::string>& terms) : matcher(terms) {}

    /// True when no term was accepted: nothing is found and nothing changes.
    [[nodiscard]] bool isEmpty() const noexcept { return matcher.keys().empty(); }
    [[nodiscard]] std::vector<TextSpan> ranges(std::string_view text) const;
    [[nodiscard]] bool matches(std::string_view text) const;
    [[nodiscard]] std::string scrub(std::string_view text) const;
    /// None stays none.
    [[nodiscard]] std::optional<std::string> scrubOptional(const std::optional<std::string>& text) const;
    /// The handle and display name scrubbed, `isMe` kept.
    [[nodiscard]] Participant scrubParticipant(const Participant& participant) const;

    friend bool operator==(const RedactionTerms&, const RedactionTerms&) = default;
};

/// Replaces redaction-term matches with "[Redacted]".
struct ExportScrubber {
    static constexpr std::string_view replacement = "[Redacted]";
    RedactionTerms terms{};

    /// `text` with each span (ascending, non-overlapping UTF-16 spans) replaced by `replacement`.
    [[nodiscard]] static std::string replace(const std::vector<TextSpan>& spans, std::string_view text,
                                             std::string_view replacement);
    /// Touching or overlapping matches become one "[Redacted]".
    [[nodiscard]] std::string scrub(std::string_view text) const;
};

/// The strings not blank after trimming, each at its first occurrence, as passed and in order.
[[nodiscard]] std::vector<std::string> uniqueNonBlankStrings(const std::vector<std::string>& strings);
/// Each string at its first occurrence (canonically equivalent strings are one), order kept.
[[nodiscard]] std::vector<std::string> uniqueStrings(const std::vector<std::string>& strings);
}  // namespace pelliton

template <>
struct std::hash<pelliton::RedactionTerms> {
    std::size_t operator()(const pelliton::RedactionTerms& terms) const noexcept {
        return std::hash<pelliton::RedactionMatcher>{}(terms.matcher);
    }
};
