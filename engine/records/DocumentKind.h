#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// What kind of file a document was read from.
enum class DocumentKind { pdf, scannedPDF, image, csv };

[[nodiscard]] std::string_view rawValue(DocumentKind kind);
/// Coded as its raw value.
void to_json(nlohmann::json& json, DocumentKind value);
void from_json(const nlohmann::json& json, DocumentKind& value);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::DocumentKind>{mirovan::DocumentKind::pdf,
                                                                      mirovan::DocumentKind::scannedPDF,
                                                                      mirovan::DocumentKind::image,
                                                                      mirovan::DocumentKind::csv};
