/*
 * Routes file and reopen requests to handlers that may be installed later. Installing the open
 * handler does not flush the waiting files, so flushPendingURLs has to be called afterwards.
 */
#include "app/model/AppDelegate.h"

#include <utility>

namespace mirovan {
void AppDelegate::setOpenHandler(OpenHandler handler) { m_openHandler = std::move(handler); }

void AppDelegate::setReopenHandler(ReopenHandler handler) { m_reopenHandler = std::move(handler); }

void AppDelegate::deliverOpenedURLs(std::vector<std::filesystem::path> urls) {
    if (m_openHandler) {
        m_openHandler(std::move(urls));
        return;
    }
    m_pendingURLs.insert(
        m_pendingURLs.end(), std::make_move_iterator(urls.begin()), std::make_move_iterator(urls.end()));
}

void AppDelegate::flushPendingURLs() {
    if (m_pendingURLs.empty() || !m_openHandler) return;
    // The list is emptied before the call, so a flush from inside the handler finds nothing to
    // hand over twice.
    std::vector<std::filesystem::path> taken = std::exchange(m_pendingURLs, {});
    m_openHandler(std::move(taken));
}

bool AppDelegate::handleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows && m_reopenHandler) m_reopenHandler();
    return true;
}
}  // namespace mirovan
