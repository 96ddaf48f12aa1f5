/*
 * Keeps the automatic-check setting in the settings store, with no copy of its own, and answers a
 * user's update check with a message.
 */
#include "app/model/Updater.h"

#include <utility>

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/SettingsStore.h"

namespace mirovan {
Updater::Updater(SettingsStore& settings) : m_settings(settings) {}

bool Updater::automaticallyChecksForUpdates() const {
    const QVariant stored = m_settings.value(text(automaticChecksKey));
    // An invalid value counts as off.
    return stored.isValid() && stored.toBool();
}

void Updater::setAutomaticallyChecksForUpdates(bool checks) {
    m_settings.setValue(text(automaticChecksKey), checks);
}

// `startingUpdater` is only recorded; it starts nothing here.
UpdaterController::UpdaterController(bool startingUpdater, SettingsStore& settings, ShowMessage showMessage)
    : m_started(startingUpdater), m_updater(settings), m_showMessage(std::move(showMessage)) {}

void UpdaterController::checkForUpdates() {
    // Calling an empty std::function would throw, so without one the check does nothing.
    if (m_showMessage) m_showMessage(AppTexts::updatesThroughPackageManager);
}

bool updaterShouldStart() { return !qEnvironmentVariableIsSet("MIROVAN_NO_UPDATER"); }
}  // namespace mirovan
