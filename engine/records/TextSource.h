#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// Where a word came from.
enum class TextSource { pdfText, ocr, csv };

[[nodiscard]] std::string_view rawValue(TextSource source);
/// Coded as its raw value.
void to_json(nlohmann::json& json, TextSource value);
void from_json(const nlohmann::json& json, TextSource& value);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::TextSource>{
    mirovan::TextSource::pdfText, mirovan::TextSource::ocr, mirovan::TextSource::csv};
