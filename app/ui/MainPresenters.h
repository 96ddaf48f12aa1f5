#pragma once

#include <string_view>

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include "app/ui/NoticeBox.h"
class QWidget;

namespace mirovan {
class AppModel;
class SettingsStore;

/// Shows what the model's flags ask for, window-modal over the main window: the export sheet, the
/// first-run sheet, the Remove All confirmation and the notice alert. Closing one clears its flag.
class MainPresenters : public QObject {
    Q_OBJECT
public:
    /// `settings` must outlive the presenters.
    MainPresenters(AppModel& model, SettingsStore& settings, QWidget& window);

    /// The first-run sheet's finish: remembers that the user finished it, then closes it.
    void finishOnboarding();

    [[nodiscard]] NoticeBox* noticeBox() const { return m_notice; }
    [[nodiscard]] QMessageBox* confirmation() const { return m_confirmation; }
    [[nodiscard]] QDialog* exportSheet() const { return m_export; }
    [[nodiscard]] QDialog* onboardingSheet() const { return m_onboarding; }

    /// The settings key that says the first-run sheet was finished once.
    static constexpr std::string_view onboardingDoneKey = "onboarding.done";

private:
    void showNotice();
    void showConfirmation();
    void showExport();
    void showOnboarding();

    AppModel& m_model;
    SettingsStore& m_settings;
    QWidget& m_window;
    QPointer<NoticeBox> m_notice;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QDialog> m_export;
    QPointer<QDialog> m_onboarding;
};

/// Shows the About window over `parent`, raised and active; one at a time.
void showAboutWindow(QWidget& parent);
}  // namespace mirovan
