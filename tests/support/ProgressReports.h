#pragma once

#include <algorithm>
#include <vector>

#include "engine/records/ConversionProgress.h"

namespace mirovan {
/// The first report of each phase and page: the ones made before the work they announce. The
/// reports after one of them tell how far the recognition of its page has got since.
inline std::vector<ConversionProgress> announcements(const std::vector<ConversionProgress>& reports) {
    std::vector<ConversionProgress> first;
    for (const auto& report : reports) {
        const bool seen = std::any_of(first.begin(), first.end(), [&](const ConversionProgress& earlier) {
            return earlier.phase == report.phase && earlier.page == report.page;
        });
        if (!seen) first.push_back(report);
    }
    return first;
}
}  // namespace mirovan
