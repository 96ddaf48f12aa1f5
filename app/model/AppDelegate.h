#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace mirovan {
/// Answers the desktop's open and reopen requests. Files opened before the main window installs
/// its handlers wait in a pending list, in arrival order. Main thread only.
class AppDelegate {
public:
    using OpenHandler = std::function<void(std::vector<std::filesystem::path>)>;
    using ReopenHandler = std::function<void()>;

    /// Replaces the previous handler; handlers are never cleared.
    void setOpenHandler(OpenHandler handler);
    void setReopenHandler(ReopenHandler handler);

    /// Hands the files to the open handler in one call, or appends them to the pending list.
    void deliverOpenedURLs(std::vector<std::filesystem::path> urls);
    /// Hands the whole pending list to the open handler in one call; does nothing when the list is
    /// empty or no handler is installed.
    void flushPendingURLs();
    /// Calls the reopen handler when no window is visible and one is installed; always true.
    bool handleReopen(bool hasVisibleWindows);

    [[nodiscard]] const std::vector<std::filesystem::path>& pendingURLs() const { return m_pendingURLs; }

private:
    ReopenHandler m_reopenHandler;
    OpenHandler m_openHandler;
    std::vector<std::filesystem::path> m_pendingURLs;
};
}  // namespace mirovan
