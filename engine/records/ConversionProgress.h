#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/Enum.h"
#include "platform/HashAll.h"

namespace mirovan {
/// One progress report of a running conversion.
struct ConversionProgress {
    enum class Phase { reading, recognizing, analyzing };

    Phase phase = Phase::reading;
    std::int64_t page = 0;       // 1-based page or frame being worked on
    std::int64_t pageCount = 0;  // pages or frames of the document
    double fraction = 0;         // share of the work done before this step
    /// Pages or frames whose words are read, in any order: given once pages are recognised
    /// several at once, when `page` alone no longer tells how far the document has got.
    std::optional<std::int64_t> pagesDone{};
    friend bool operator==(const ConversionProgress&, const ConversionProgress&) = default;
};

[[nodiscard]] std::string_view rawValue(ConversionProgress::Phase phase);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::ConversionProgress::Phase>{
    mirovan::ConversionProgress::Phase::reading,
    mirovan::ConversionProgress::Phase::recognizing,
    mirovan::ConversionProgress::Phase::analyzing};

template <>
struct std::hash<mirovan::ConversionProgress> {
    std::size_t operator()(const mirovan::ConversionProgress& progress) const noexcept {
        return platform::hashAll(
            progress.phase, progress.page, progress.pageCount, progress.fraction, progress.pagesDone);
    }
};
