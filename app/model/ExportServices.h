#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace mirovan {
/// The modal panels of an export run.
class ExportPanels {
public:
    virtual ~ExportPanels() = default;
    /// A save panel titled `message` proposing `name` in `folder`; the chosen path unchanged, none when
    /// cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> chooseFile(
        std::string_view message, std::string_view name, const std::filesystem::path& folder) = 0;
    /// A folder panel titled `message` whose accept button reads `acceptLabel`, showing `folder`; none
    /// when cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> chooseFolder(
        std::string_view message, std::string_view acceptLabel, const std::filesystem::path& folder) = 0;
};

/// Writes an export file whole or not at all; throws the file system's error.
class ExportWriter {
public:
    virtual ~ExportWriter() = default;
    virtual void write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) = 0;
};

/// A sibling temporary file, flushed, then renamed over the destination.
class AtomicExportWriter final : public ExportWriter {
public:
    void write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
};

/// Shows written files in the file manager.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const std::vector<std::filesystem::path>& files) = 0;
};

/// What an export sheet asks of the desktop; all three are required.
struct ExportServices {
    std::shared_ptr<ExportPanels> panels{};
    std::shared_ptr<ExportWriter> writer{};
    std::shared_ptr<FileRevealer> revealer{};
};
}  // namespace mirovan
