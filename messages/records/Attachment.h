#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/FileURL.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One file attached to a message.
struct Attachment {
    /// The constructor's inputs: without `isAvailable` the data is available exactly when it has
    /// a local URL.
    struct Fields {
        std::string id{};
        std::string filename{};
        std::optional<std::string> mimeType{};
        std::optional<std::int64_t> byteCount{};
        std::optional<FileURL> localURL{};
        std::optional<bool> isAvailable{};
        std::optional<std::string> storedPath{};
        std::optional<std::string> sourceEntryID{};
    };

    Attachment() = default;
    explicit Attachment(Fields fields);

    std::string id{};
    std::string filename{};
    std::optional<std::string> mimeType{};
    std::optional<std::int64_t> byteCount{};
    std::optional<FileURL> localURL{};
    bool isAvailable = false;  // the data exists in the source, with or without a direct URL
    std::optional<std::string> storedPath{};
    std::optional<std::string> sourceEntryID{};

    /// True when the MIME type begins with "image/" (case-sensitive).
    [[nodiscard]] bool isImage() const;

    friend bool operator==(const Attachment&, const Attachment&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const Attachment& value);
[[nodiscard]] Attachment readValue(const nlohmann::json& json, Attachment*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::Attachment> {
    std::size_t operator()(const pelliton::Attachment& attachment) const noexcept {
        return platform::hashAll(attachment.id,
                                 attachment.filename,
                                 attachment.mimeType,
                                 attachment.byteCount,
                                 attachment.localURL,
                                 attachment.isAvailable,
                                 attachment.storedPath,
                                 attachment.sourceEntryID);
    }
};
