#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "messages/bundle/BundleExporter.h"
#include "messages/bundle/BundleRequest.h"
#include "messages/bundle/BundleResult.h"
#include "messages/bundle/PDFRenderContext.h"
#include "messages/bundle/PDFRenderOutput.h"
#include "messages/bundle/RedactionMatcher.h"
#include "messages/library/ExportEnvironment.h"
#include "messages/library/ExportRequest.h"
#include "messages/library/ExportSummary.h"
#include "messages/merge/MergedMessages.h"
#include "messages/records/Call.h"
#include "messages/records/Conversation.h"
#include "messages/records/Date.h"
#include "messages/records/ExportSelection.h"
#include "messages/records/FileURL.h"
#include "messages/records/Message.h"
#include "messages/records/Redaction.h"
#include "messages/records/SourceInfo.h"
#include "messages/render/ExhibitPDFRenderer.h"
#include "messages/render/RenderAttachments.h"
#include "workbook/ExportCancellation.h"

/// How one export decides what its exhibit holds (messages, redactions, calls, group events)
/// and has the bundle written, with the bundle exporter and the renderer as swappable steps.
namespace pelliton::ExportOrchestration {
/// Writes the bundle folder, calling the render function once for the PDF.
using BundleStep = std::function<BundleResult(const BundleRequest&, const BundleExporter::Render&)>;
/// Draws the exhibit PDF: `ExhibitPDFRenderer::render` with these arguments.
using RenderStep =
    std::function<RenderResult(const ExhibitPDFRenderer& renderer, const ExportSelection& selection,
                               const std::vector<SourceInfo>& sources, const ExhibitOptions& options,
                               const std::vector<Redaction>& redactions, const RenderAttachments& attachments,
                               const FileURL& url, const ExhibitPDFRenderer::Progress& progress)>;

/// The writing steps of an export; `standard()` gives the real bundle exporter and renderer.
struct Steps {
    BundleStep bundle{};
    RenderStep render{};
    [[nodiscard]] static Steps standard();
};

/// What the PDF step draws with, all owned by the running export.
struct PDFStepInputs {
    const ExhibitPDFRenderer& renderer;
    const ExportSelection& selection;
    const std::vector<SourceInfo>& sources;
    const ExportRequest& request;
    const std::vector<Redaction>& redactions;
    const BundleRequest::Progress& progress;
    const RenderStep& render;
};

/// The bundle exporter's PDF step: renders into the context's `pdfURL`, reporting "Creating the
/// PDF" from 0.15 to 0.88, and keeps the render result in `slot` (untouched when it throws).
[[nodiscard]] PDFRenderOutput exportPDFStep(const PDFRenderContext& context, const PDFStepInputs& inputs,
                                            std::optional<RenderResult>& slot);

/// One redaction per message whose text (or, without text, its recovered text) holds a term: its
/// ranges widened to whole characters, its fingerprint the hash of the text scanned. Cancellation
/// (the object's, or the current task's without one) is checked every 500 messages.
[[nodiscard]] std::vector<Redaction> termRedactions(
    const std::vector<Message>& messages, const RedactionMatcher& matcher,
    const std::shared_ptr<workbook::ExportCancellation>& cancellation);

/// The whole orchestration with the given steps. Throws `LibraryError` (`nothingToExport`, or a
/// writing failure mapped by `LibraryError::exportFailure`) or `platform::Cancelled`, also when a
/// step fails after the export was cancelled.
[[nodiscard]] ExportSummary perform(const ExportRequest& request, const Conversation& conversation,
                                    const MergedMessages& merged, const std::vector<Call>& calls,
                                    const std::vector<SourceInfo>& sourceInfos, Date exportDate,
                                    const ExportEnvironment& environment,
                                    const BundleRequest::Progress& progress, const Steps& steps);
}  // namespace pelliton::ExportOrchestration
