#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "messages/bundle/ExportScope.h"
#include "messages/bundle/PellitonVersion.h"
#include "messages/bundle/RedactionTerms.h"
#include "messages/bundle/SourceFingerprint.h"
#include "messages/records/SourceInfo.h"

namespace pelliton {
/// The descriptive information of one export, as every output prints it.
struct ExportDocumentInfo {
    ExportScope scope{};
    RedactionTerms terms{};  // applied everywhere
    PellitonVersion version{};
    std::vector<SourceInfo> sources{};
    std::vector<SourceFingerprint> fingerprints{};
    /// For an excerpt: messages left out just before each message ID; "#end" after the last.
    std::map<std::string, std::int64_t> omittedBefore{};
};
}  // namespace pelliton
