#pragma once

#include <memory>

#include <QObject>

namespace mirovan {
class Updater;
class UpdaterController;

/// The settings window's side of the updater: the automatic-check setting as the toggle shows it.
/// Seeded once from the updater; it does not watch the updater afterwards.
class UpdateSettings final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks WRITE setAutomaticallyChecks NOTIFY
                   automaticallyChecksChanged)
public:
    /// `updater` may be none (the toggle then starts off and changes only itself); it must outlive
    /// this object.
    explicit UpdateSettings(Updater* updater, QObject* parent = nullptr);

    [[nodiscard]] Updater* updater() const { return m_updater; }
    [[nodiscard]] bool automaticallyChecks() const { return m_automaticallyChecks; }
    /// Every assignment, also of the value already held, is stored, signalled and passed on to the
    /// updater.
    void setAutomaticallyChecks(bool checks);

signals:
    void automaticallyChecksChanged(bool checks);

private:
    Updater* const m_updater;
    bool m_automaticallyChecks;
};

/// The update settings of one settings window, over the controller's updater.
[[nodiscard]] std::unique_ptr<UpdateSettings> makeUpdateSettings(UpdaterController& controller);
}  // namespace mirovan
