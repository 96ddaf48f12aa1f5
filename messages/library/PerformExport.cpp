#include <stdexcept>

#include "messages/library/LibraryError.h"
#include "messages/library/PellitonLibrary.h"

namespace pelliton {
ExportSummary PellitonLibrary::performExport(
    const ExportRequest& /*request*/, const Conversation& /*conversation*/, const MergedMessages& /*merged*/,
    const std::vector<Call>& /*calls*/, const std::vector<SourceInfo>& /*sourceInfos*/, Date /*exportDate*/,
    const ExportEnvironment& /*environment*/, const ExportProgress& /*progress*/) {
    throw LibraryError::exportFailure(std::runtime_error("the export step is not built yet"));
}
}  // namespace pelliton
