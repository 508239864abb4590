// Choosing the active profile in the options dialog, on a real hive.
#include <gtest/gtest.h>

#include "options/ActiveProfileChoice.h"
#include "settings/ProfileStore.h"
#include "settings/modRegistry.h"

namespace {

// Starts each test with "Stored" as the one profile in the store and as the active profile in both
// the saved settings and the record in memory.
class ActiveProfileChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        CheckVersion();
        // A leftover profile would break the tests that compare ListProfiles with just "Stored".
        for (const QString& name : ListProfiles())
            DeleteProfile(name);
        ProfileSettings p = NewProfile();
        p.ProfileName = "Stored";
        p.QueueManager = "QM1";
        ASSERT_TRUE(SaveProfile(p, "Stored"));
        settings = NewSettings();
        settings.ActiveProfile = "Stored";
        SaveSettings(settings);
    }
    AppSettings settings;
};

TEST_F(ActiveProfileChoice, ANewNameBecomesAProfileWithTheDefaultsAndIsStoredAsActive) {
    ApplyActiveProfileChoice(settings, "  Fresh  ");
    EXPECT_TRUE(settings.ForceNew);
    EXPECT_EQ(settings.ActiveProfile.trimmed(), "Fresh");
    // Apart from its name the new profile must equal the defaults.
    ProfileSettings expected = NewProfile();
    expected.ProfileName = "Fresh";
    const auto loaded = LoadProfile("Fresh");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, expected);
    const auto stored = LoadSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ActiveProfile.trimmed(), "Fresh");
    EXPECT_TRUE(stored->ForceNew);
}

TEST_F(ActiveProfileChoice, AStoredProfileIsLeftAsItIs) {
    ApplyActiveProfileChoice(settings, "stored");  // the store ignores letter case
    // The queue manager is not a default, so finding QM1 shows that no new record was written over
    // the profile.
    EXPECT_EQ(LoadProfile("Stored")->QueueManager.trimmed(), "QM1");
    EXPECT_EQ(ListProfiles(), QStringList{"Stored"});
    // The name itself changed its letter case: that counts as another choice.
    EXPECT_TRUE(settings.ForceNew);
}

TEST_F(ActiveProfileChoice, AProfileThatDoesNotLoadIsNeverOverwritten) {
    // Stored by another tool with a nested name and a value out of range.
    ProfileSettings p = NewProfile();
    p.QueueManager = "QM9";
    ASSERT_TRUE(SaveProfile(p, "Team\\Night"));
    // Written past SaveProfile, so the key exists although LoadProfile fails on it.
    SaveRegValue(QString(kRootKey) + "Team\\Night", "ShownIntervals", "70000", REG_SZ);
    ASSERT_FALSE(LoadProfile("Team\\Night"));
    // A failed load must not be taken for a missing profile, or the defaults would replace both
    // values checked below.
    ApplyActiveProfileChoice(settings, "Team\\Night");
    EXPECT_EQ(GetRegValue(QString(kRootKey) + "Team\\Night", "ShownIntervals", ""), "70000");
    EXPECT_EQ(GetRegValue(QString(kRootKey) + "Team\\Night", "QueueManager", "").trimmed(), "QM9");
}

TEST_F(ActiveProfileChoice, TheSameProfileOrCancelStartsNoNewResultSet) {
    // Set beforehand, so that the false afterwards can only come from the call.
    settings.ForceNew = true;
    ApplyActiveProfileChoice(settings, "Stored");
    EXPECT_FALSE(settings.ForceNew);
    settings.ForceNew = true;
    CancelOptions(settings);
    EXPECT_FALSE(settings.ForceNew);
}

TEST_F(ActiveProfileChoice, ABlankChoiceLeavesNoProfileActiveAndStoresNothingElse) {
    // Three blanks trim to an empty name, which must not create a profile.
    ApplyActiveProfileChoice(settings, "   ");
    EXPECT_TRUE(settings.ForceNew);
    EXPECT_TRUE(settings.ActiveProfile.trimmed().isEmpty());
    EXPECT_EQ(ListProfiles(), QStringList{"Stored"});
}

}  // namespace
