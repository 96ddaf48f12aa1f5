/*
 * Checks the choices offered for default settings, each a label paired with a stored tag, and the
 * lookup that turns a stored tag back into a position in the list.
 */
#include "app/model/SettingsDefaults.h"

#include <gmock/gmock.h>

namespace mirovan {
namespace {
using SettingsDefaults::Choice;
using ::testing::ElementsAre;

TEST(SettingsDefaultsTest, OffersTheThreeDatePatternsWithFixedExampleDates) {
    EXPECT_THAT(SettingsDefaults::datePatternChoices(),
                ElementsAre(Choice{"2026-03-14", "yyyy-MM-dd"},
                            Choice{"14/03/2026", "dd/MM/yyyy"},
                            Choice{"03/14/2026", "MM/dd/yyyy"}));
}

TEST(SettingsDefaultsTest, OffersEveryFormatInCaseOrder) {
    const auto choices = SettingsDefaults::formatChoices();
    // The position checks below rely on this count, so a new format means updating it.
    ASSERT_EQ(choices.size(), 13U);
    EXPECT_EQ(choices.front(), (Choice{"CSV", "csv"}));
    EXPECT_EQ(choices[3], (Choice{"OFX 1 (SGML)", "ofx1"}));
    EXPECT_EQ(choices.back(), (Choice{"Ledger / hledger", "ledger"}));
}

TEST(SettingsDefaultsTest, SelectsOnlyAnExactTag) {
    const auto choices = SettingsDefaults::formatChoices();
    EXPECT_EQ(SettingsDefaults::selectedIndex(choices, "qbo"), 5U);
    // "CSV" is a label, not a tag, and " csv" is not trimmed. Text that matches no tag gives no
    // selection instead of falling back to the first choice.
    for (const char* stored : {"pdf", "CSV", " csv", ""}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(SettingsDefaults::selectedIndex(choices, stored), std::nullopt);
    }
}
}  // namespace
}  // namespace mirovan
