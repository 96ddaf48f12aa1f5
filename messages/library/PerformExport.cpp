/*
 * Hands an export over to the export orchestration. The request, the conversation with its merged
 * messages and calls, the source descriptions, the export date, the environment and the progress
 * pass through unchanged, and the summary comes back as it is.
 */
#include "messages/library/ExportOrchestration.h"
#include "messages/library/PellitonLibrary.h"

namespace pelliton {
ExportSummary PellitonLibrary::performExport(const ExportRequest& request, const Conversation& conversation,
                                             const MergedMessages& merged, const std::vector<Call>& calls,
                                             const std::vector<SourceInfo>& sourceInfos, Date exportDate,
                                             const ExportEnvironment& environment,
                                             const ExportProgress& progress) {
    // The caller has no say in the steps: this call fixes them to the standard set.
    return ExportOrchestration::perform(request,
                                        conversation,
                                        merged,
                                        calls,
                                        sourceInfos,
                                        exportDate,
                                        environment,
                                        progress,
                                        ExportOrchestration::Steps::standard());
}
}  // namespace pelliton
