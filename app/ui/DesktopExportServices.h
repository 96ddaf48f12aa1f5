#pragma once

#include <filesystem>
#include <vector>

#include "app/model/ExportServices.h"

class QWidget;

namespace mirovan {
/// Qt's own file dialogs over the export sheet.
class FileDialogPanels final : public ExportPanels {
public:
    explicit FileDialogPanels(QWidget* parent) : m_parent(parent) {}
    [[nodiscard]] std::optional<std::filesystem::path> chooseFile(
        std::string_view message, std::string_view name, const std::filesystem::path& folder) override;
    [[nodiscard]] std::optional<std::filesystem::path> chooseFolder(
        std::string_view message, std::string_view acceptLabel, const std::filesystem::path& folder) override;

private:
    [[nodiscard]] QWidget* parent() const;

    QWidget* m_parent;
};

/// The reveal of the session's file manager.
class FileManagerRevealer final : public FileRevealer {
public:
    void reveal(const std::vector<std::filesystem::path>& files) override;
};

/// The desktop's panels over `parent`, atomic writes and the file manager.
[[nodiscard]] ExportServices desktopExportServices(QWidget* parent);
}  // namespace mirovan
