/*
 * Builds decoding errors and extends their paths from the innermost value outwards, each enclosing
 * level adding its own key or index in front.
 */
#include "engine/records/DecodingError.h"

#include <utility>

namespace mirovan {
DecodingError::DecodingError(Case kind, std::string codingPath, const std::string& debugDescription)
    : std::runtime_error(debugDescription), m_kind(kind), m_codingPath(std::move(codingPath)) {}

// No dot goes before an index or an empty path: "[2].minX" inside "columns" becomes
// "columns[2].minX", and that inside "table" becomes "table.columns[2].minX". The kind and the
// description carry over, and this error stays unchanged.
DecodingError DecodingError::inside(const std::string& component) const {
    const bool joined = m_codingPath.empty() || m_codingPath.front() == '[';
    return DecodingError(m_kind, component + (joined ? "" : ".") + m_codingPath, what());
}
}  // namespace mirovan
