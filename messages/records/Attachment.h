#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/FileURL.h"
#include "platform/Enum.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One file attached to a message.
struct Attachment {
    /// The keys of the keyed form, one per field, in field order.
    enum class CodingKeys {
        id,
        filename,
        mimeType,
        byteCount,
        localURL,
        isAvailable,
        storedPath,
        sourceEntryID
    };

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
        bool isRecordLost = false;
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
    /// The message names an attachment whose record its damaged database could not give: there
    /// is no file to look for. Written in the keyed form only when set.
    bool isRecordLost = false;

    /// True when the MIME type begins with "image/" (case-sensitive).
    [[nodiscard]] bool isImage() const;

    friend bool operator==(const Attachment&, const Attachment&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const Attachment& value);
[[nodiscard]] Attachment readValue(const nlohmann::json& json, Attachment*);
[[nodiscard]] std::string_view rawValue(Attachment::CodingKeys key);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::Attachment::CodingKeys>{
    pelliton::Attachment::CodingKeys::id,
    pelliton::Attachment::CodingKeys::filename,
    pelliton::Attachment::CodingKeys::mimeType,
    pelliton::Attachment::CodingKeys::byteCount,
    pelliton::Attachment::CodingKeys::localURL,
    pelliton::Attachment::CodingKeys::isAvailable,
    pelliton::Attachment::CodingKeys::storedPath,
    pelliton::Attachment::CodingKeys::sourceEntryID};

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
                                 attachment.sourceEntryID,
                                 attachment.isRecordLost);
    }
};
