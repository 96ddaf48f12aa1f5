#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages/bundle/ExportScope.h"
#include "messages/bundle/PellitonVersion.h"
#include "messages/bundle/RedactionTerms.h"
#include "messages/bundle/SourceFingerprint.h"
#include "messages/records/Date.h"
#include "messages/records/ExhibitOptions.h"
#include "messages/records/ExportSelection.h"
#include "messages/records/FileURL.h"
#include "messages/records/Redaction.h"
#include "messages/records/SourceInfo.h"
#include "messages/render/ExhibitPageSize.h"
#include "messages/render/RenderAttachments.h"
#include "workbook/ExportCancellation.h"

namespace pelliton {
/// The page stamps of the first and the last page.
struct BatesRange {
    std::string first{};
    std::string last{};
    friend bool operator==(const BatesRange&, const BatesRange&) = default;
};

/// What a render produced and where every message and group event landed.
struct RenderResult {
    std::int64_t pageCount = 0;
    std::optional<BatesRange> batesRange{};
    std::map<std::string, std::int64_t> messagePages{};  // id to 1-based page
    std::map<std::string, std::string> messageBates{};   // id to that page's stamp
    std::set<std::string> missingAttachmentIDs{};
    std::int64_t embeddedImageCount = 0;
    friend bool operator==(const RenderResult&, const RenderResult&) = default;
};

/// The PDF file could not be opened for writing.
class ExhibitRenderError : public std::runtime_error {
public:
    enum class Case { cannotCreatePDFContext };
    ExhibitRenderError(Case kind, FileURL url);
    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const FileURL& url() const noexcept { return m_url; }
    friend bool operator==(const ExhibitRenderError& left, const ExhibitRenderError& right) {
        return left.m_kind == right.m_kind && left.m_url == right.m_url;
    }

private:
    Case m_kind;
    FileURL m_url;
};

/// Lays one exhibit selection out twice (measuring, then drawing) and writes it as a PDF.
struct ExhibitPDFRenderer {
    using Progress = std::function<void(double)>;

    ExhibitPageSize pageSize = ExhibitPageSize::usLetter;
    Date exportDate = 0;
    std::vector<std::string> filterNotes{};
    std::vector<std::string> sourceNotes{};
    std::map<std::string, std::int64_t> omittedBefore{};
    ExportScope scope{};
    RedactionTerms redactionTerms{};
    PellitonVersion version{};
    std::vector<SourceFingerprint> sourceFingerprints{};
    std::shared_ptr<ExportCancellation> cancellation{};

    /// Writes the PDF to `url`. Throws `ExhibitRenderError`, `platform::Cancelled`,
    /// `ExportError::Case::fileNotWritten` when the file cannot be completed, and whatever the
    /// layout throws. Nothing touches the file before both measuring passes are done.
    RenderResult render(const ExportSelection& selection, const std::vector<SourceInfo>& sources,
                        const ExhibitOptions& options, const std::vector<Redaction>& redactions,
                        const RenderAttachments& attachments, const FileURL& url,
                        const Progress& progress = {}) const;
    /// The same with only the attachments' hashes known.
    RenderResult render(const ExportSelection& selection, const std::vector<SourceInfo>& sources,
                        const ExhibitOptions& options, const std::vector<Redaction>& redactions,
                        const std::map<std::string, std::string>& attachmentHashes, const FileURL& url,
                        const Progress& progress = {}) const;
};
}  // namespace pelliton
