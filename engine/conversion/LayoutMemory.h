#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "engine/records/LayoutMapping.h"

namespace mirovan {
/// The saved column layouts, one per layout key, mirrored in `layouts.json`.
///
/// Shared by every conversion of the process: each operation holds one lock for its whole
/// length, including the file's first read and every save. Problems with the file never
/// throw; they are kept as a user-facing sentence in `lastError`.
class LayoutMemory {
public:
    explicit LayoutMemory(std::filesystem::path fileURL);
    LayoutMemory(const LayoutMemory&) = delete;
    LayoutMemory& operator=(const LayoutMemory&) = delete;

    /// `$XDG_DATA_HOME/Mirovan/layouts.json` (default `~/.local/share`), else the temporary folder.
    [[nodiscard]] static std::filesystem::path defaultFileURL();

    [[nodiscard]] std::optional<LayoutMapping> mapping(const std::string& key);
    /// True when the mapping was stored and the file saved.
    bool remember(const LayoutMapping& mapping);
    void forget(const std::string& key);
    void forgetAll();
    [[nodiscard]] std::map<std::string, LayoutMapping> all();

    /// The last failed load or save as a sentence; none after a successful save.
    [[nodiscard]] std::optional<std::string> lastError() const;
    [[nodiscard]] const std::filesystem::path& fileURL() const noexcept { return m_fileURL; }

private:
    enum class LoadState { notLoaded, loaded, readFailed };

    void loadIfNeeded();
    void removeStaleTemporaryFiles() const;
    void setAside();
    bool save();

    const std::filesystem::path m_fileURL;
    mutable std::mutex m_lock;
    std::map<std::string, LayoutMapping> m_layouts;
    LoadState m_state = LoadState::notLoaded;
    std::optional<std::string> m_lastError;
};
}  // namespace mirovan
