#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelliton::HandleIdentity {
/// Maps every handle of a known set to one representative key, so that a number written once
/// nationally and once internationally groups as one person.
class Canonicalizer {
public:
    /// International handles are filed first, so a national number joins the one it matches;
    /// when several match, it joins none of them.
    explicit Canonicalizer(const std::vector<std::string>& handles,
                           std::optional<std::string> callingCode = std::nullopt);

    /// The handle's representative key; a handle outside the set follows the same fallbacks.
    [[nodiscard]] std::string canonicalize(std::string_view handle) const;

private:
    [[nodiscard]] std::string fallback(const std::string& canonicalHandle) const;

    std::unordered_map<std::string, std::string> m_map;
    std::optional<std::string> m_callingCode;
};
}  // namespace pelliton::HandleIdentity
