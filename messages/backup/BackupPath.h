#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/HashAll.h"

namespace pelliton {
/// A file of a phone backup: a domain and a path relative to it.
struct BackupPath {
    std::string domain{};
    std::string relativePath{};

    static constexpr std::string_view homeDomain = "HomeDomain";
    static constexpr std::string_view mediaDomain = "MediaDomain";
    static const BackupPath smsDatabase;
    static const BackupPath callHistory;
    static const BackupPath addressBook;
    static const BackupPath addressBookImages;

    /// The lower-case hexadecimal SHA-1 of domain + "-" + relative path: 40 characters.
    [[nodiscard]] std::string fileID() const;
    /// domain + "/" + relative path.
    [[nodiscard]] std::string text() const { return domain + "/" + relativePath; }
    /// A Messages attachment path of the device ("~/Library/SMS/…", "/private/var/mobile/…")
    /// in MediaDomain; no value when nothing is left or a piece is "..".
    [[nodiscard]] static std::optional<BackupPath> fromAttachmentPath(std::string_view path);

    friend bool operator==(const BackupPath&, const BackupPath&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::BackupPath> {
    std::size_t operator()(const pelliton::BackupPath& path) const noexcept {
        return platform::hashAll(path.domain, path.relativePath);
    }
};
