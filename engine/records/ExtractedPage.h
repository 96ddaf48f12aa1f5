#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/Size.h"
#include "engine/records/TextItem.h"
#include "platform/HashAll.h"

namespace mirovan {
/// One page of a PDF or one frame of an image, with its words.
struct ExtractedPage {
    std::int64_t index = 0;  // the PDF page index; pages that fail to load leave gaps
    Size size{};             // page points as displayed
    std::vector<TextItem> items{};
    bool scanned = false;  // words came from text recognition
    friend bool operator==(const ExtractedPage&, const ExtractedPage&) = default;
};

void to_json(nlohmann::json& json, const ExtractedPage& value);
void from_json(const nlohmann::json& json, ExtractedPage& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::ExtractedPage> {
    std::size_t operator()(const mirovan::ExtractedPage& page) const noexcept {
        return platform::hashAll(page.index, page.size, page.items, page.scanned);
    }
};
