/*
 * Builds decoding errors and makes copies whose path is one level longer, composing the message
 * anew each time.
 */
#include "messages/records/DecodingError.h"

#include <utility>

namespace pelliton {
namespace {
std::string describe(const std::string& codingPath, const std::string& cause) {
    return codingPath.empty() ? cause : codingPath + ": " + cause;
}
}  // namespace

// The base is initialised first, so describe reads both strings before they are moved into the
// members.
DecodingError::DecodingError(Case kind, std::string codingPath, std::string cause)
    : std::runtime_error(describe(codingPath, cause)),
      m_kind(kind),
      m_codingPath(std::move(codingPath)),
      m_cause(std::move(cause)) {}

DecodingError DecodingError::inside(std::string_view component) const {
    // No dot goes before a position or an empty path: messages before [3].id gives messages[3].id,
    // while [3] before id gives [3].id.
    const bool joined = m_codingPath.empty() || m_codingPath.front() == '[';
    return DecodingError(m_kind, std::string(component) + (joined ? "" : ".") + m_codingPath, m_cause);
}

std::string_view rawValue(DecodingError::Case kind) {
    switch (kind) {
        case DecodingError::Case::keyNotFound: return "keyNotFound";
        case DecodingError::Case::valueNotFound: return "valueNotFound";
        case DecodingError::Case::typeMismatch: return "typeMismatch";
        case DecodingError::Case::dataCorrupted: return "dataCorrupted";
    }
    return {};
}
}  // namespace pelliton
