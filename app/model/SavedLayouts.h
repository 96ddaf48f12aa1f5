#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/LayoutMapping.h"

namespace mirovan {
class LayoutMemory;

/// One remembered layout as the settings window lists it.
struct SavedLayout {
    std::string key{};
    LayoutMapping mapping{};
    friend bool operator==(const SavedLayout&, const SavedLayout&) = default;
};

/// The two lines of a saved layout's row.
struct LayoutSummary {
    std::string roles{};    // "Date · Description · Amount"
    std::string details{};  // "Day/Month, decimal ,", with ", card statement" when the signs flip
    friend bool operator==(const LayoutSummary&, const LayoutSummary&) = default;
};

[[nodiscard]] LayoutSummary layoutSummary(const LayoutMapping& mapping);
/// "Forget layout " and the role labels joined by ", ".
[[nodiscard]] std::string forgetLayoutName(const LayoutMapping& mapping);
/// "0 saved layouts", "1 saved layout".
[[nodiscard]] std::string savedLayoutsCount(std::size_t count);
/// Ascending by the UTF-8 bytes of each key's canonical composed form (so by code point, not by UTF-16
/// unit), without locale or case folding.
[[nodiscard]] std::vector<SavedLayout> sortedLayouts(const std::map<std::string, LayoutMapping>& layouts);

/// The Layouts tab's list: a snapshot of the layout memory, read again only on request and after
/// each forget.
class SavedLayouts {
public:
    /// `memory` must outlive this list.
    explicit SavedLayouts(LayoutMemory& memory) : m_memory(memory) {}

    [[nodiscard]] const std::vector<SavedLayout>& layouts() const { return m_layouts; }
    void reloadLayouts();
    /// Forgets the layout of `key`, then reads the list again. When that wrote the layouts file and the
    /// write failed, the memory's sentence saying so; the list still shows what the memory holds.
    [[nodiscard]] std::optional<std::string> forgetLayout(const std::string& key);
    /// Forgets every layout, as `forgetLayout` does one.
    [[nodiscard]] std::optional<std::string> forgetAllLayouts();

private:
    LayoutMemory& m_memory;
    std::vector<SavedLayout> m_layouts;
};
}  // namespace mirovan
