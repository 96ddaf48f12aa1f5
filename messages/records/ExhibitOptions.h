#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"
#include "platform/HashAll.h"
#include "workbook/TimeZone.h"

namespace pelliton {
/// The case details, page stamps, optional pages and time zone of one exhibit.
struct ExhibitOptions {
    /// The keys of the keyed form, one per field, in field order.
    enum class CodingKeys {
        caseName,
        exhibitLabel,
        preparedBy,
        batesPrefix,
        batesStart,
        includeCoverPage,
        includeVerificationPage,
        timeZone
    };

    std::optional<std::string> caseName{};
    std::optional<std::string> exhibitLabel{};
    std::optional<std::string> preparedBy{};
    std::optional<std::string> batesPrefix{};  // missing or empty: pages carry no stamp
    std::int64_t batesStart = 0;               // the number in the first page's stamp
    bool includeCoverPage = false;
    bool includeVerificationPage = false;
    workbook::TimeZone timeZone{};
    friend bool operator==(const ExhibitOptions&, const ExhibitOptions&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const ExhibitOptions& value);
[[nodiscard]] ExhibitOptions readValue(const nlohmann::json& json, ExhibitOptions*);
[[nodiscard]] std::string_view rawValue(ExhibitOptions::CodingKeys key);
/// An object whose member `identifier` names the zone; an unknown zone fails.
[[nodiscard]] nlohmann::json writeValue(const workbook::TimeZone& value);
[[nodiscard]] workbook::TimeZone readValue(const nlohmann::json& json, workbook::TimeZone*);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::ExhibitOptions::CodingKeys>{
    pelliton::ExhibitOptions::CodingKeys::caseName,
    pelliton::ExhibitOptions::CodingKeys::exhibitLabel,
    pelliton::ExhibitOptions::CodingKeys::preparedBy,
    pelliton::ExhibitOptions::CodingKeys::batesPrefix,
    pelliton::ExhibitOptions::CodingKeys::batesStart,
    pelliton::ExhibitOptions::CodingKeys::includeCoverPage,
    pelliton::ExhibitOptions::CodingKeys::includeVerificationPage,
    pelliton::ExhibitOptions::CodingKeys::timeZone};

template <>
struct std::hash<pelliton::ExhibitOptions> {
    std::size_t operator()(const pelliton::ExhibitOptions& options) const noexcept {
        return platform::hashAll(options.caseName,
                                 options.exhibitLabel,
                                 options.preparedBy,
                                 options.batesPrefix,
                                 options.batesStart,
                                 options.includeCoverPage,
                                 options.includeVerificationPage,
                                 options.timeZone);
    }
};
