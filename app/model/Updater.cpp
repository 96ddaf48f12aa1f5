#include "app/model/Updater.h"

#include <utility>

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include "app/model/AppTexts.h"
#include "app/model/SettingsStore.h"

namespace mirovan {
namespace {
QString key() {
    return QString::fromUtf8(Updater::automaticChecksKey.data(), Updater::automaticChecksKey.size());
}
}  // namespace

Updater::Updater(SettingsStore& settings) : m_settings(settings) {}

bool Updater::automaticallyChecksForUpdates() const {
    const QVariant stored = m_settings.value(key());
    return stored.isValid() && stored.toBool();
}

void Updater::setAutomaticallyChecksForUpdates(bool checks) { m_settings.setValue(key(), checks); }

UpdaterController::UpdaterController(bool startingUpdater, SettingsStore& settings, ShowMessage showMessage)
    : m_started(startingUpdater), m_updater(settings), m_showMessage(std::move(showMessage)) {}

void UpdaterController::checkForUpdates() {
    if (m_showMessage) m_showMessage(AppTexts::updatesThroughPackageManager);
}

bool updaterShouldStart() { return !qEnvironmentVariableIsSet("MIROVAN_NO_UPDATER"); }
}  // namespace mirovan
