#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "messages/workbook/TimeZone.h"
#include "platform/HashAll.h"

namespace pelliton {
/// The case details, page stamps, optional pages and time zone of one exhibit.
struct ExhibitOptions {
    std::optional<std::string> caseName{};
    std::optional<std::string> exhibitLabel{};
    std::optional<std::string> preparedBy{};
    std::optional<std::string> batesPrefix{};  // missing or empty: pages carry no stamp
    std::int64_t batesStart = 0;               // the number in the first page's stamp
    bool includeCoverPage = false;
    bool includeVerificationPage = false;
    TimeZone timeZone{};
    friend bool operator==(const ExhibitOptions&, const ExhibitOptions&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const ExhibitOptions& value);
[[nodiscard]] ExhibitOptions readValue(const nlohmann::json& json, ExhibitOptions*);
/// An object whose member `identifier` names the zone; an unknown zone fails.
[[nodiscard]] nlohmann::json writeValue(const TimeZone& value);
[[nodiscard]] TimeZone readValue(const nlohmann::json& json, TimeZone*);
}  // namespace pelliton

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
