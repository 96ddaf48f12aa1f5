#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace pelliton {
/// A page width and height in points.
struct PageSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const PageSize&, const PageSize&) = default;
};

/// The paper an exhibit is printed on.
enum class ExhibitPageSize { usLetter, a4 };

[[nodiscard]] std::string_view rawValue(ExhibitPageSize pageSize);
/// Width and height in points: 612 x 792 for US Letter, 595.28 x 841.89 for A4.
[[nodiscard]] PageSize size(ExhibitPageSize pageSize);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::ExhibitPageSize>{pelliton::ExhibitPageSize::usLetter,
                                                                          pelliton::ExhibitPageSize::a4};
