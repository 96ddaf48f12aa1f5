#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "messages/sources/OpenSource.h"

namespace pelliton {
/// The opened sources, one per entry ID, in the order they were added. The lock guards only the
/// map and the order: no source is closed while it is held.
class OpenSourceStore {
public:
    /// A snapshot of the stored sources in the order of their addition.
    [[nodiscard]] std::vector<std::shared_ptr<OpenSource>> allSources() const;
    /// The source that now answers for the entry ID: `source` itself, or the one stored earlier,
    /// in which case `source` is closed.
    std::shared_ptr<OpenSource> add(std::shared_ptr<OpenSource> source);
    [[nodiscard]] std::shared_ptr<OpenSource> source(std::string_view entryID) const;
    /// Takes the source out of the store; the caller retires it.
    std::shared_ptr<OpenSource> remove(std::string_view entryID);
    /// Empties the store and closes every source, leases or not.
    void closeAll();

private:
    mutable std::mutex m_lock;
    std::unordered_map<std::string, std::shared_ptr<OpenSource>> m_items;
    std::vector<std::string> m_order;
};
}  // namespace pelliton
