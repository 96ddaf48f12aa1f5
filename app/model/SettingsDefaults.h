#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirovan {
/// The Defaults tab's vocabulary: the settings keys it writes and the entries of its pickers. The tab
/// stores what the user picks or types as it is; the export preferences read and check it.
namespace SettingsDefaults {
inline constexpr std::string_view exportFormatKey = "defaults.exportFormat";
/// What the format picker shows while nothing is stored.
inline constexpr std::string_view defaultExportFormat = "csv";

/// One picker entry: what it shows and the text it stores.
struct Choice {
    std::string label{};
    std::string tag{};
    friend bool operator==(const Choice&, const Choice&) = default;
};

/// Every export format in case order, labelled with its display name, tagged with its raw value.
[[nodiscard]] std::vector<Choice> formatChoices();
/// The three date patterns of delimited exports, labelled with a fixed example date.
[[nodiscard]] std::vector<Choice> datePatternChoices();
/// The entry whose tag is exactly `stored`; none when no entry matches.
[[nodiscard]] std::optional<std::size_t> selectedIndex(std::span<const Choice> choices,
                                                       std::string_view stored);
}  // namespace SettingsDefaults
}  // namespace mirovan
