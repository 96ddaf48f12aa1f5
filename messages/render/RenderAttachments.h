#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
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
    /// The attachments without a copy whose file the source has, or may have, but that could
    /// not be read.
    std::set<std::string> unreadable{};
    friend bool operator==(const RenderAttachments&, const RenderAttachments&) = default;
};
}  // namespace pelliton
