/*
 * Checks when the updater may start, that its setting survives in the store, and what a manual
 * check says. The environment decides whether to start, but a controller has an updater either
 * way, so the setting can be read and changed without starting. A manual check passes a message to
 * the callback given to the controller.
 */
#include "app/model/Updater.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/SettingsStore.h"

namespace mirovan {
namespace {
class MemoryStore final : public SettingsStore {
public:
    [[nodiscard]] QVariant value(const QString& key) const override {
        // An unknown key gives an invalid QVariant, which stands for a setting never written.
        const auto found = m_values.find(key);
        return found == m_values.end() ? QVariant() : found->second;
    }
    void setValue(const QString& key, const QVariant& value) override { m_values[key] = value; }

private:
    std::map<QString, QVariant> m_values;
};

TEST(UpdaterTest, StartsUnlessTheSwitchIsPresentEvenEmpty) {
    // Clears whatever the surrounding environment holds, so the first check does not depend on it.
    qunsetenv("MIROVAN_NO_UPDATER");
    EXPECT_TRUE(updaterShouldStart());
    qputenv("MIROVAN_NO_UPDATER", "");
    EXPECT_FALSE(updaterShouldStart());
    // The value is not read: even "0" prevents the start.
    qputenv("MIROVAN_NO_UPDATER", "0");
    EXPECT_FALSE(updaterShouldStart());
    // The environment belongs to the whole process, so the variable must not leak into later
    // tests.
    qunsetenv("MIROVAN_NO_UPDATER");
}

TEST(UpdaterTest, ControllerExistsAndKeepsTheSettingWhetherOrNotStarted) {
    MemoryStore store;
    for (const bool starting : {false, true}) {
        SCOPED_TRACE(starting);
        UpdaterController controller(starting, store, {});
        EXPECT_EQ(controller.started(), starting);
        ASSERT_NE(controller.updater(), nullptr);
    }
    UpdaterController controller(false, store, {});
    EXPECT_FALSE(controller.updater()->automaticallyChecksForUpdates());
    controller.updater()->setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(store.value("updates.automaticallyChecks"), QVariant(true));
    // A second controller on the same store reads back what the first one wrote.
    EXPECT_TRUE(UpdaterController(true, store, {}).updater()->automaticallyChecksForUpdates());
}

TEST(UpdaterTest, ManualCheckOnlySaysUpdatesComeThroughThePackageManager) {
    MemoryStore store;
    std::vector<std::string> shown;
    UpdaterController controller(false, store, [&](std::string_view text) { shown.emplace_back(text); });
    controller.checkForUpdates();
    EXPECT_EQ(shown,
              std::vector<std::string>{"Updates for Mirovan come through your system's package manager."});
}
}  // namespace
}  // namespace mirovan
