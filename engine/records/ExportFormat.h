/*
 * Names the formats an export can be written as and declares how a case becomes its raw value, its
 * shown name and its file extension. JSON carries a case as its raw value, and the list at the end
 * lets code walk the cases, which C++ cannot do from the enum alone.
 */
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// A file format the transactions can be exported as.
enum class ExportFormat {
    csv,
    xlsx,
    ofx,
    ofx1,
    qfx,
    qbo,
    qif,
    ynab,
    actual,
    lunchMoney,
    xero,
    beancount,
    ledger
};

// The text that stands for the case in JSON, so changing it affects data already stored.
[[nodiscard]] std::string_view rawValue(ExportFormat format);
/// The name shown to the user, such as "OFX 2 (XML)".
[[nodiscard]] std::string_view displayName(ExportFormat format);
/// The extension of exported files, without a dot.
[[nodiscard]] std::string_view fileExtension(ExportFormat format);
/// Coded as its raw value.
void to_json(nlohmann::json& json, ExportFormat value);
// Has to stay in the enum's namespace, where argument-dependent lookup finds it.
void from_json(const nlohmann::json& json, ExportFormat& value);
}  // namespace mirovan

// The array takes its size from this list, so a case added to the enum but not here still compiles
// and is missing for code that walks the list.
template <>
inline constexpr std::array platform::allCases<mirovan::ExportFormat>{mirovan::ExportFormat::csv,
                                                                      mirovan::ExportFormat::xlsx,
                                                                      mirovan::ExportFormat::ofx,
                                                                      mirovan::ExportFormat::ofx1,
                                                                      mirovan::ExportFormat::qfx,
                                                                      mirovan::ExportFormat::qbo,
                                                                      mirovan::ExportFormat::qif,
                                                                      mirovan::ExportFormat::ynab,
                                                                      mirovan::ExportFormat::actual,
                                                                      mirovan::ExportFormat::lunchMoney,
                                                                      mirovan::ExportFormat::xero,
                                                                      mirovan::ExportFormat::beancount,
                                                                      mirovan::ExportFormat::ledger};
