#pragma once

#include <memory>
#include <string>
#include <vector>

#include "messages/bundle/BundleRequest.h"
#include "messages/bundle/PellitonVersion.h"
#include "messages/bundle/SourceFingerprint.h"
#include "workbook/ExportCancellation.h"

namespace pelliton {
/// What one export needs besides the request and the messages read; made once per export.
struct ExportEnvironment {
    std::vector<std::string> redactionTerms{};
    /// Shared with everything that writes the export.
    std::shared_ptr<workbook::ExportCancellation> cancellation =
        std::make_shared<workbook::ExportCancellation>();
    BundleRequest::Materialize materialize{};  // callable from any thread; may throw
    std::vector<SourceFingerprint> sourceFingerprints{};
    PellitonVersion version{};
    std::vector<std::string> sourceNotes{};
};
}  // namespace pelliton
