#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages/records/Message.h"
#include "messages/records/Redaction.h"

// Messages and redactions for the redaction tests: every field a test does not name keeps its default.
namespace pelliton::testing {
using Ranges = std::vector<HalfOpenRange>;

/// A message holding `text`, whose evidence ID is "guid:" + `id`.
inline Message message(std::string id, std::string text) {
    Message result;
    result.id = id;
    result.evidenceID = "guid:" + id;
    result.text = std::move(text);
    return result;
}

/// A redaction of `ranges` of the text, made for the text whose fingerprint is `hash`.
inline Redaction rangeRedaction(std::string id, Ranges ranges, std::optional<std::string> hash) {
    Redaction result(std::move(id), std::move(ranges), true, false);
    result.textSHA256 = std::move(hash);
    return result;
}
}  // namespace pelliton::testing
