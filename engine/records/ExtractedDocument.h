#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/CSVRows.h"
#include "engine/records/DocumentKind.h"
#include "engine/records/ExtractedPage.h"
#include "platform/HashAll.h"

namespace mirovan {
/// Everything read from one file: pages of words, or the rows of a delimited text.
struct ExtractedDocument {
    DocumentKind kind = DocumentKind::pdf;
    std::string fileName{};
    std::vector<ExtractedPage> pages{};  // empty for csv
    CSVRows csvRows{};                   // empty for every other kind
    friend bool operator==(const ExtractedDocument&, const ExtractedDocument&) = default;
};

void to_json(nlohmann::json& json, const ExtractedDocument& value);
void from_json(const nlohmann::json& json, ExtractedDocument& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::ExtractedDocument> {
    std::size_t operator()(const mirovan::ExtractedDocument& document) const noexcept {
        return platform::hashAll(document.kind, document.fileName, document.pages, document.csvRows);
    }
};
