#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "messages/records/FileURL.h"

namespace pelliton {
/// What the bundle export knows of the attachment copies it made, each keyed by attachment id.
struct RenderAttachments {
    std::map<std::string, std::string> hashes{};  // SHA-256, lower-case hex
    /// The copied files; absent: each attachment's own `localURL` is used.
    std::optional<std::map<std::string, FileURL>> files{};
    std::map<std::string, std::string> displayNames{};
    std::map<std::string, std::int64_t> sizes{};
    friend bool operator==(const RenderAttachments&, const RenderAttachments&) = default;
};
}  // namespace pelliton
