#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/model/SavedLayouts.h"
#include "app/model/UpdateSettings.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace mirovan {
class AppModel;
class SettingsStore;

/// The settings window, 580 by 420, or larger where a large font needs it: General (updates and the privacy
/// note), Defaults (what the export window starts with) and Layouts (the saved bank layouts, each of which
/// can be forgotten). The defaults are written to the store on every change the user makes, as typed; the
/// layouts are read from the model's layout memory each time the window is shown.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{580, 420};
    /// `fixedSize`, or as much more as the content needs at the present font, within the screen.
    [[nodiscard]] QSize fittedSize() const;

    /// `model` and `settings` must outlive the window; `checkForUpdates` runs the "Check for Updates…"
    /// button.
    SettingsWindow(AppModel& model, SettingsStore& settings, std::unique_ptr<UpdateSettings> updates,
                   std::function<void()> checkForUpdates, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    [[nodiscard]] UpdateSettings& updates() const { return *m_updates; }
    [[nodiscard]] QTabWidget& tabs() const { return *m_tabs; }
    [[nodiscard]] const SavedLayouts& savedLayouts() const { return m_layouts; }
    /// The Forget All confirmation while it shows, else none.
    [[nodiscard]] QMessageBox* forgetAllConfirmation() const { return m_confirmForgetAll; }

    /// Reads the layout memory again and shows what it holds.
    void reloadLayouts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QWidget* generalTab();
    [[nodiscard]] QWidget* defaultsTab();
    [[nodiscard]] QWidget* layoutsTab();
    void showLayouts();
    void forgetLayout(const std::string& key);
    void confirmForgetAll();
    void reportWriteFailure(const std::optional<std::string>& failure);

    SettingsStore& m_settings;
    std::unique_ptr<UpdateSettings> m_updates;
    std::function<void()> m_checkForUpdates;
    SavedLayouts m_layouts;
    QTabWidget* m_tabs;
    QCheckBox* m_automaticChecks = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_emptyList = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_forgetAll = nullptr;
    QPointer<QMessageBox> m_confirmForgetAll;
};
}  // namespace mirovan
