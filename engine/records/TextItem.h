/*
 * Holds a word together with where it stands and how it was obtained, and lets it be compared,
 * hashed and coded as JSON.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/Rect.h"
#include "engine/records/TextSource.h"
#include "platform/HashAll.h"

namespace mirovan {
/// One positioned word of a page.
struct TextItem {
    std::string text{};
    Rect rect{};            // page points, origin top-left
    std::int64_t page = 0;  // counted from 0
    TextSource source = TextSource::pdfText;
    double confidence = 1.0;  // 0 to 1
    // Position and confidence count too, so the same text at two places is unequal.
    friend bool operator==(const TextItem&, const TextItem&) = default;
};

void to_json(nlohmann::json& json, const TextItem& value);
void from_json(const nlohmann::json& json, TextItem& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::TextItem> {
    // Lists the members by hand; keep it in step with the defaulted equality.
    std::size_t operator()(const mirovan::TextItem& item) const noexcept {
        return platform::hashAll(item.text, item.rect, item.page, item.source, item.confidence);
    }
};
