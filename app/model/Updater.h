#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace mirovan {
class SettingsStore;

/// The updater: it keeps the automatic-check setting. The Linux build never goes online, so
/// nothing else is behind it.
class Updater {
public:
    /// The settings key of the automatic-check setting.
    static constexpr std::string_view automaticChecksKey = "updates.automaticallyChecks";

    explicit Updater(SettingsStore& settings);
    /// False until the user turns it on.
    [[nodiscard]] bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool checks);

private:
    SettingsStore& m_settings;
};

/// The updater controller: it exists for the whole process whether or not its updater was started.
class UpdaterController {
public:
    /// Shows a sentence to the user; the widgets supply a message box.
    using ShowMessage = std::function<void(std::string_view)>;

    UpdaterController(bool startingUpdater, SettingsStore& settings, ShowMessage showMessage);

    [[nodiscard]] bool started() const { return m_started; }
    /// Never absent on Linux: the setting is kept whether or not the updater runs.
    [[nodiscard]] Updater* updater() { return &m_updater; }
    /// A user-initiated check: says that updates come through the package manager; contacts nothing.
    void checkForUpdates();

private:
    bool m_started;
    Updater m_updater;
    ShowMessage m_showMessage;
};

/// True unless MIROVAN_NO_UPDATER is present in the environment; an empty value counts as present.
[[nodiscard]] bool updaterShouldStart();
}  // namespace mirovan
