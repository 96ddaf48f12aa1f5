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

#include <nlohmann/json_fwd.hpp>

#include "messages/bundle/ExportScope.h"
#include "messages/bundle/PDFRenderOutput.h"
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
#include "platform/Enum.h"
#include "platform/HashAll.h"
#include "platform/ThreadPool.h"
#include "workbook/ExportCancellation.h"

namespace pelliton {
/// The page stamps of the first and the last page.
struct BatesRange {
    /// The keys of the keyed form, one per field, in field order.
    enum class CodingKeys { first, last };

    std::string first{};
    std::string last{};
    friend bool operator==(const BatesRange&, const BatesRange&) = default;
};

/// Both keys are required.
[[nodiscard]] nlohmann::json writeValue(const BatesRange& value);
[[nodiscard]] BatesRange readValue(const nlohmann::json& json, BatesRange*);
[[nodiscard]] std::string_view rawValue(BatesRange::CodingKeys key);

/// What a render produced and where every message and group event landed.
struct RenderResult {
    std::int64_t pageCount = 0;
    std::optional<BatesRange> batesRange{};
    std::map<std::string, std::int64_t> messagePages{};  // id to 1-based page
    std::map<std::string, std::string> messageBates{};   // id to that page's stamp
    std::set<std::string> missingAttachmentIDs{};
    std::int64_t embeddedImageCount = 0;
    /// Characters drawn as U+FFFD (no font has them, or they are no text) or left out (marks past
    /// the bound of one cluster).
    std::int64_t undrawableCharacterCount = 0;
    friend bool operator==(const RenderResult&, const RenderResult&) = default;

    /// What the bundle needs of the render: pages, stamps and the attachments not shown.
    [[nodiscard]] PDFRenderOutput bundleOutput() const {
        return PDFRenderOutput{.messagePages = messagePages,
                               .messageBates = messageBates,
                               .pageCount = pageCount,
                               .missingAttachmentIDs = missingAttachmentIDs};
    }
};

/// The PDF file could not be opened for writing, or drawing into it failed.
class ExhibitRenderError : public std::runtime_error {
public:
    enum class Case { cannotCreatePDFContext };
    /// `code`: the system's error code (errno) of a failed open, 0 when there is none.
    ExhibitRenderError(Case kind, FileURL url, int code = 0);
    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const FileURL& url() const noexcept { return m_url; }
    [[nodiscard]] int code() const noexcept { return m_code; }
    friend bool operator==(const ExhibitRenderError& left, const ExhibitRenderError& right) {
        return left.m_kind == right.m_kind && left.m_url == right.m_url;
    }

private:
    Case m_kind;
    FileURL m_url;
    int m_code;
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
    std::shared_ptr<workbook::ExportCancellation> cancellation{};
    /// The workers that measure messages and prepare pages; null for the process's render pool.
    /// The PDF is the same whatever their number.
    platform::ThreadPool* pool = nullptr;

    /// Writes the PDF to `url`. Throws `ExhibitRenderError` (also when drawing a page fails),
    /// `platform::Cancelled`, `ExportError::Case::fileNotWritten` with the system's error code
    /// when the file cannot be completed, and whatever the layout throws. Nothing touches the
    /// file before both measuring passes are done.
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

template <>
inline constexpr std::array platform::allCases<pelliton::BatesRange::CodingKeys>{
    pelliton::BatesRange::CodingKeys::first, pelliton::BatesRange::CodingKeys::last};

template <>
struct std::hash<pelliton::BatesRange> {
    std::size_t operator()(const pelliton::BatesRange& range) const noexcept {
        return platform::hashAll(range.first, range.last);
    }
};

template <>
struct std::hash<pelliton::RenderResult> {
    std::size_t operator()(const pelliton::RenderResult& result) const noexcept {
        // Hashes what == compares: the maps and the set entry by entry.
        std::vector<std::size_t> pages;
        for (const auto& [id, page] : result.messagePages) pages.push_back(platform::hashAll(id, page));
        std::vector<std::size_t> stamps;
        for (const auto& [id, label] : result.messageBates) stamps.push_back(platform::hashAll(id, label));
        const std::vector<std::string> missing(result.missingAttachmentIDs.begin(),
                                               result.missingAttachmentIDs.end());
        return platform::hashAll(result.pageCount,
                                 result.batesRange,
                                 pages,
                                 stamps,
                                 missing,
                                 result.embeddedImageCount,
                                 result.undrawableCharacterCount);
    }
};
