#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "messages/bundle/Excerpt.h"

namespace pelliton {
/// The key of the messages left out after the last exported message.
inline constexpr std::string_view omittedEndKey = "#end";

/// For each exported message, how many messages were left out just before it; the run after
/// the last one under `omittedEndKey`.
[[nodiscard]] std::map<std::string, std::int64_t> omittedBeforeMap(
    const std::vector<Excerpt::Segment>& segments);
}  // namespace pelliton
