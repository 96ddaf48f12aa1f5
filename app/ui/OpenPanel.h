#pragma once

#include <QPointer>
#include <QWidget>

#include "app/model/UiServices.h"

namespace mirovan {
/// The open panel of the desktop: a file dialog over the active window, else over the main window.
class OpenPanel final : public UiServices {
public:
    /// The window the panel goes over when none is active, as while the program is busy.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

    [[nodiscard]] std::vector<std::filesystem::path> chooseStatements(std::string_view title,
                                                                      std::string_view acceptLabel) override;

private:
    QPointer<QWidget> m_mainWindow;
};
}  // namespace mirovan
