#pragma once

#include <memory>

#include <QSettings>
#include <QString>
#include <QVariant>

namespace mirovan {
/// The user-defaults store: values by key, read and written at the moment of each call.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    /// An invalid variant when nothing is stored under `key`.
    [[nodiscard]] virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
};

/// The store over `QSettings`: the application's own (organisation and application "Mirovan"), or
/// one given, such as an INI file.
class QSettingsStore final : public SettingsStore {
public:
    QSettingsStore();
    explicit QSettingsStore(std::unique_ptr<QSettings> settings);

    [[nodiscard]] QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;

private:
    std::unique_ptr<QSettings> m_settings;
};
}  // namespace mirovan
