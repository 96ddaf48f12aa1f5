#pragma once

#include <memory>

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/model/SettingsStore.h"
#include "tests/app/model/ModelHarness.h"

namespace mirovan::testing_model {
/// A model test whose application settings live in a folder of its own, read by QSettings() and by
/// `userDefaults` alike.
class UserDefaultsTest : public ModelTest {
protected:
    /// Points the settings at the folder and records whether the first-run sheet was finished.
    void useOwnSettings(bool onboarded) {
        ASSERT_TRUE(m_settingsFolder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsFolder.path());
        QSettings().setValue("onboarding.done", onboarded);
        userDefaults = std::make_unique<QSettingsStore>();
    }

    std::unique_ptr<QSettingsStore> userDefaults;

private:
    QTemporaryDir m_settingsFolder;
};
}  // namespace mirovan::testing_model
