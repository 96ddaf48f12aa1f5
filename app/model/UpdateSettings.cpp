/*
 * Keeps a toggle's value, read once from the updater and written back to it on each change.
 */
#include "app/model/UpdateSettings.h"

#include "app/model/Updater.h"

namespace mirovan {
UpdateSettings::UpdateSettings(Updater* updater, QObject* parent)
    : QObject(parent),
      m_updater(updater),
      m_automaticallyChecks(updater != nullptr && updater->automaticallyChecksForUpdates()) {}

void UpdateSettings::setAutomaticallyChecks(bool checks) {
    m_automaticallyChecks = checks;
    emit automaticallyChecksChanged(m_automaticallyChecks);
    // Directly connected listeners have run by now, so one that asks the updater still gets its
    // previous value.
    if (m_updater != nullptr) m_updater->setAutomaticallyChecksForUpdates(m_automaticallyChecks);
}

std::unique_ptr<UpdateSettings> makeUpdateSettings(UpdaterController& controller) {
    return std::make_unique<UpdateSettings>(controller.updater());
}
}  // namespace mirovan
