/*
 * Resolves an id with a single alias lookup; an unknown id comes back unchanged.
 */
#include "messages/merge/MergedMessages.h"

namespace pelliton {
std::string MergedMessages::keptID(std::string_view id) const {
    if (const auto found = aliases.find(std::string(id)); found != aliases.end()) return found->second;
    return std::string(id);
}
}  // namespace pelliton
