/*
 * Forwards each read and write to the one QSettings object it owns, which must not be null because
 * both calls dereference it without a check.
 */
#include "app/model/SettingsStore.h"

namespace mirovan {
QSettingsStore::QSettingsStore()
    : m_settings(std::make_unique<QSettings>(QStringLiteral("Mirovan"), QStringLiteral("Mirovan"))) {}

QSettingsStore::QSettingsStore(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

QVariant QSettingsStore::value(const QString& key) const { return m_settings->value(key); }

void QSettingsStore::setValue(const QString& key, const QVariant& value) { m_settings->setValue(key, value); }
}  // namespace mirovan
