/*
 * Checks the settings object that sits between the automatic-checks switch and the updater. It
 * takes its starting value from the updater; each assignment then goes through the updater into
 * the store and is also signalled. With a null updater it starts off and keeps the value by
 * itself.
 */
#include "app/model/UpdateSettings.h"

#include <vector>

#include <gmock/gmock.h>

#include "app/model/SettingsStore.h"
#include "app/model/Updater.h"

namespace mirovan {
namespace {
using ::testing::ElementsAre;

/// Records every write, so repeated equal values show.
class RecordingStore final : public SettingsStore {
public:
    std::vector<bool> writes;
    // One value serves for every key, since the key is ignored.
    QVariant stored;
    [[nodiscard]] QVariant value(const QString&) const override { return stored; }
    void setValue(const QString&, const QVariant& value) override {
        stored = value;
        writes.push_back(value.toBool());
    }
};

TEST(UpdateSettingsTest, StartsFromTheUpdaterAndPassesEveryAssignmentOn) {
    RecordingStore store;
    // Has to be set before the controller is built, as the settings start from what is stored.
    store.stored = true;
    UpdaterController controller(/*startingUpdater=*/true, store, {});
    const auto settings = makeUpdateSettings(controller);
    EXPECT_EQ(settings->updater(), controller.updater());
    EXPECT_TRUE(settings->automaticallyChecks());

    std::vector<bool> signalled;
    QObject::connect(settings.get(), &UpdateSettings::automaticallyChecksChanged, [&](bool checks) {
        signalled.push_back(checks);
    });
    settings->setAutomaticallyChecks(false);
    settings->setAutomaticallyChecks(true);
    settings->setAutomaticallyChecks(true);  // the same value again is still written
    EXPECT_THAT(store.writes, ElementsAre(false, true, true));
    // The signal follows assignments, not changes: three calls give three signals, although the
    // last two carry the same value.
    EXPECT_THAT(signalled, ElementsAre(false, true, true));
    EXPECT_TRUE(controller.updater()->automaticallyChecksForUpdates());
}

TEST(UpdateSettingsTest, WithoutAnUpdaterStartsOffAndOnlyChangesItself) {
    UpdateSettings settings(nullptr);
    EXPECT_FALSE(settings.automaticallyChecks());
    int signalled = 0;
    QObject::connect(&settings, &UpdateSettings::automaticallyChecksChanged, [&] { ++signalled; });
    settings.setAutomaticallyChecks(true);
    EXPECT_TRUE(settings.automaticallyChecks());
    // The signal is sent even though no updater receives the value.
    EXPECT_EQ(signalled, 1);
}
}  // namespace
}  // namespace mirovan
