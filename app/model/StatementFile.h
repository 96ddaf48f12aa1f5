#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QUuid>

#include "app/model/FilePhase.h"
#include "app/model/TxEdit.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/LayoutMapping.h"

namespace mirovan {
/// The application's record of one added statement file; only the document model changes it.
struct StatementFile {
    QUuid id{};                          // made when the file is added; never changes
    std::filesystem::path url{};         // the statement file, as collected
    std::filesystem::path accessRoot{};  // the file or folder the user gave that led to `url`
    FilePhase phase = FilePhase::queued;
    std::shared_ptr<const ConversionResult> base{};    // the engine's latest answer
    std::map<std::int64_t, TxEdit> edits{};            // by transaction id; never an empty edit
    std::shared_ptr<const ConversionResult> result{};  // `base` with `edits` applied
    std::int64_t version = 0;                          // +1 each time `base` or `result` is replaced
    std::optional<LayoutMapping> pendingMapping{};     // column fixes whose re-parse has not finished
    std::optional<std::string> error{};                // the failure text of a failed file
    std::optional<std::string> contentHash{};          // SHA-256 of the bytes, 64 lower-case hex digits
    std::optional<std::string> banner{};               // a one-off message above the results

    /// A file just added: a new random id, queued, nothing else known yet.
    [[nodiscard]] static StatementFile added(std::filesystem::path url, std::filesystem::path accessRoot) {
        return StatementFile{
            .id = QUuid::createUuid(), .url = std::move(url), .accessRoot = std::move(accessRoot)};
    }
};
}  // namespace mirovan
