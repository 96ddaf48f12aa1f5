/*
 * Turns remembered column layouts into the texts and the ordered list that the settings show, and
 * forgets them on request. Both the summary and the forget label take their roles from one joining
 * helper and differ in the separator. The list is a sorted copy of the layout memory: it starts
 * empty, is filled by reloadLayouts, and is rebuilt by both forget calls after they change the
 * memory.
 */
#include "app/model/SavedLayouts.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "app/model/AppTexts.h"
#include "app/model/Formatters.h"
#include "app/model/ReviewBlocks.h"
#include "engine/conversion/LayoutMemory.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
// The joiner goes before each label but the first, so three roles get two joiners and a mapping
// without roles gives an empty text.
std::string joinedRoles(const LayoutMapping& mapping, std::string_view joiner) {
    std::string text;
    for (std::size_t index = 0; index < mapping.roles.size(); ++index) {
        if (index > 0) text += joiner;
        text += roleLabel(mapping.roles[index]);
    }
    return text;
}
}  // namespace

LayoutSummary layoutSummary(const LayoutMapping& mapping) {
    std::string details(dateOrderLabel(mapping.dateOrder));
    details += AppTexts::summaryDecimal;
    details += mapping.numberStyle.decimalSeparator;
    if (mapping.invertSign) details += AppTexts::summaryCardStatement;
    return {.roles = joinedRoles(mapping, AppTexts::summaryRoleJoiner), .details = std::move(details)};
}

std::string forgetLayoutName(const LayoutMapping& mapping) {
    return std::string(AppTexts::forgetLayoutPrefix) + joinedRoles(mapping, ", ");
}

std::string savedLayoutsCount(std::size_t count) {
    return countText(static_cast<std::int64_t>(count), AppTexts::savedLayoutWord);
}

std::vector<SavedLayout> sortedLayouts(const std::map<std::string, LayoutMapping>& layouts) {
    std::vector<std::pair<std::string, SavedLayout>> keyed;
    keyed.reserve(layouts.size());
    for (const auto& [key, mapping] : layouts) {
        // The composed key serves only for sorting; the layout keeps the key as the memory stores
        // it, which is the form forgetLayout needs to find it again.
        keyed.emplace_back(platform::Unicode::nfc(key), SavedLayout{.key = key, .mapping = mapping});
    }
    // Two keys may compose alike; their own bytes then keep the order total.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first, a.second.key) < std::tie(b.first, b.second.key);
    });
    std::vector<SavedLayout> sorted;
    sorted.reserve(keyed.size());
    for (auto& [composed, layout] : keyed) sorted.push_back(std::move(layout));
    return sorted;
}

void SavedLayouts::reloadLayouts() { m_layouts = sortedLayouts(m_memory.all()); }

std::optional<std::string> SavedLayouts::forgetLayout(const std::string& key) {
    // The memory writes its file only when it held the key.
    const bool writes = m_memory.all().contains(key);
    // The key has to be looked up before this call, because afterwards it is gone either way.
    m_memory.forget(key);
    reloadLayouts();
    // For a key the memory did not hold, an error still kept there would stem from an earlier
    // write, so it is not reported.
    return writes ? m_memory.lastError() : std::nullopt;
}

std::optional<std::string> SavedLayouts::forgetAllLayouts() {
    m_memory.forgetAll();
    reloadLayouts();
    // A successful save clears the memory's error, so what is left says the write failed.
    return m_memory.lastError();
}
}  // namespace mirovan
