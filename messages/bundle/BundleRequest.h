#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/bundle/ExportDocumentInfo.h"
#include "messages/records/Attachment.h"
#include "messages/records/Date.h"
#include "messages/records/ExhibitOptions.h"
#include "messages/records/ExportSelection.h"
#include "messages/records/Redaction.h"
#include "messages/records/SourceKind.h"
#include "workbook/ExportCancellation.h"

namespace pelliton {
/// Everything one exhibit export needs, built by the library facade.
struct BundleRequest {
    /// Makes an attachment's file available on disk; none when the source has none. May throw.
    /// Callable from any thread.
    using Materialize = std::function<std::optional<std::filesystem::path>(const Attachment&)>;
    /// A fraction between 0 and 1 and what is being done. Callable from any thread.
    using Progress = std::function<void(double fraction, std::string_view text)>;

    ExportSelection selection{};
    ExhibitOptions options{};
    std::vector<Redaction> redactions{};
    std::map<std::string, std::vector<SourceKind>> sources{};  // message ID to where it was found
    std::filesystem::path destination{};                       // the folder the user chose
    Date exportDate = 0;
    ExportDocumentInfo info{};
    std::shared_ptr<workbook::ExportCancellation> cancellation =
        std::make_shared<workbook::ExportCancellation>();
    Materialize materialize{};  // absent: each attachment's own `localURL`
    Progress progress{};
};
}  // namespace pelliton
