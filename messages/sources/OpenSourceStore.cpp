/*
 * Keeps opened sources findable by entry ID and lists them in the order they came. The map owns
 * the shared pointers while the vector holds just the IDs, so a change to one must be matched in
 * the other under the same lock. Sources are closed after the locked scope has ended.
 */
#include "messages/sources/OpenSourceStore.h"

#include <algorithm>
#include <utility>

namespace pelliton {
std::vector<std::shared_ptr<OpenSource>> OpenSourceStore::allSources() const {
    const std::lock_guard lock(m_lock);
    std::vector<std::shared_ptr<OpenSource>> sources;
    for (const auto& entryID : m_order) {
        if (const auto found = m_items.find(entryID); found != m_items.end())
            sources.push_back(found->second);
    }
    return sources;
}

std::shared_ptr<OpenSource> OpenSourceStore::add(std::shared_ptr<OpenSource> source) {
    std::shared_ptr<OpenSource> earlier;
    {
        const std::lock_guard lock(m_lock);
        // `source` is copied here, not moved, because both outcomes still use it; it must not be
        // null.
        const auto [found, inserted] = m_items.try_emplace(source->entryID(), source);
        if (inserted) {
            m_order.push_back(source->entryID());
            return source;
        }
        earlier = found->second;
    }
    source->close();
    return earlier;
}

std::shared_ptr<OpenSource> OpenSourceStore::source(std::string_view entryID) const {
    const std::lock_guard lock(m_lock);
    const auto found = m_items.find(std::string(entryID));
    return found == m_items.end() ? nullptr : found->second;
}

std::shared_ptr<OpenSource> OpenSourceStore::remove(std::string_view entryID) {
    std::shared_ptr<OpenSource> removed;
    {
        const std::lock_guard lock(m_lock);
        if (const auto found = m_items.find(std::string(entryID)); found != m_items.end()) {
            // The pointer is moved out before the erase, so the caller receives the source still
            // open.
            removed = std::move(found->second);
            m_items.erase(found);
        }
        std::erase(m_order, entryID);
    }
    return removed;
}

void OpenSourceStore::closeAll() {
    std::unordered_map<std::string, std::shared_ptr<OpenSource>> taken;
    {
        const std::lock_guard lock(m_lock);
        // After the swap, a source added by another thread lands in the emptied store and is not
        // closed by the loop below.
        taken.swap(m_items);
        m_order.clear();
    }
    for (const auto& [entryID, source] : taken) source->close();
}
}  // namespace pelliton
