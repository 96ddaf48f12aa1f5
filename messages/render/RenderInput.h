#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "messages/bundle/ExportScope.h"
#include "messages/bundle/PellitonVersion.h"
#include "messages/bundle/RedactionTerms.h"
#include "messages/bundle/SourceFingerprint.h"
#include "messages/records/Date.h"
#include "messages/records/ExhibitOptions.h"
#include "messages/records/ExportSelection.h"
#include "messages/records/Redaction.h"
#include "messages/records/SourceInfo.h"
#include "messages/render/ExhibitPageSize.h"
#include "messages/render/RenderAttachments.h"

namespace pelliton {
/// Everything the document builder reads for one exhibit. An anchor (item index) below the
/// message count names that message; from there on it names the conversation's event at the
/// index less the message count; larger values name nothing.
struct RenderInput {
    ExportSelection selection{};
    std::vector<SourceInfo> sources{};
    ExhibitOptions options{};
    std::vector<Redaction> redactions{};
    RenderAttachments attachments{};
    ExhibitPageSize pageSize = ExhibitPageSize::usLetter;
    Date exportDate = 0;
    std::vector<std::string> filterNotes{};
    std::vector<std::string> sourceNotes{};
    std::map<std::string, std::int64_t> omittedBefore{};  // message id, or "#end", to a count
    ExportScope scope{};
    RedactionTerms terms{};
    PellitonVersion version{};
    std::vector<SourceFingerprint> fingerprints{};
};
}  // namespace pelliton
