/*
 * Builds the picker entries for the export format and the date pattern, and finds the entry that
 * belongs to a stored text. Matching goes by tag alone, so a label can be reworded without losing
 * a saved choice, while a changed tag would leave the stored text without an entry.
 */
#include "app/model/SettingsDefaults.h"

#include <iterator>

#include "app/model/AppTexts.h"
#include "app/model/ExportPrefs.h"
#include "engine/records/ExportFormat.h"

namespace mirovan::SettingsDefaults {
std::vector<Choice> formatChoices() {
    std::vector<Choice> choices;
    for (const ExportFormat format : platform::allCases<ExportFormat>) {
        choices.push_back({.label = std::string(displayName(format)), .tag = std::string(rawValue(format))});
    }
    return choices;
}

std::vector<Choice> datePatternChoices() {
    // Labels and patterns pair by index: the assertion below catches a differing count, but a
    // differing order would still compile.
    const std::string_view labels[] = {
        AppTexts::exampleDateISO, AppTexts::exampleDateDayFirst, AppTexts::exampleDateMonthFirst};
    static_assert(std::size(labels) == ExportPrefs::datePatterns.size());
    std::vector<Choice> choices;
    for (std::size_t index = 0; index < ExportPrefs::datePatterns.size(); ++index) {
        choices.push_back(
            {.label = std::string(labels[index]), .tag = std::string(ExportPrefs::datePatterns[index])});
    }
    return choices;
}

std::optional<std::size_t> selectedIndex(std::span<const Choice> choices, std::string_view stored) {
    for (std::size_t index = 0; index < choices.size(); ++index) {
        if (choices[index].tag == stored) return index;
    }
    return std::nullopt;
}
}  // namespace mirovan::SettingsDefaults
