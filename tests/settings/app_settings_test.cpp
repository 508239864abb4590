/*
 * Checks how the program's settings go to and from the registry-like hive: the version check that
 * clears old data, the defaults, the stored form of each kind of value, and the handling of values
 * that cannot be read. The tests write through SaveSettings or SaveChangedSettings, or plant raw
 * text with SaveRegValue, and then compare what LoadSettings and GetRegValue return. The hive file
 * is shared state, so each test begins with an empty one.
 */
#include <gtest/gtest.h>

#include "FreshHive.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "settings/modRegistry.h"

namespace {

using AppSettingsStore = FreshHive;

const QString kRoot = QLatin1String(kRootKey);

TEST_F(AppSettingsStore, VersionCheckWipesFirstRunAndReleaseOneZeroOnly) {
    struct Case {
        const char* stored;  // nullptr: no Version value at all
        bool wiped;
    };
    // What counts is a first part of 1 with a second part of 0, and a second part that is absent
    // or no number is taken as 0: "1" and "1.x.5" are wiped, while "1.1.2", "2" and "abc" are
    // kept.
    const Case cases[] = {
        {nullptr, true}, {"", true},       {"1.0.37", true}, {"1", true},
        {"1.0", true},   {"1.x.5", true},  {"1.1.2", false}, {"2.2.145", false},
        {"abc", false},  {"0.0.1", false}, {"2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The fixture empties the hive once per test, not per case, so each case has to do it
        // again.
        Reset();
        ProfileSettings p = NewProfile();
        // One profile and one value in the root key are planted, so that a wipe is seen to take
        // both.
        p.QueueManager = "QM1";
        SaveProfile(p, "Kept");
        SaveRegValue(kRoot, "SMTPServer", "mail", REG_SZ);
        if (c.stored)
            SaveRegValue(kRoot, "Version", c.stored, REG_SZ);

        CheckVersion();
        EXPECT_EQ(GetRegValue(kRoot, "Version", ""), "2.2.145");
        EXPECT_EQ(ListProfiles().isEmpty(), c.wiped);
        EXPECT_EQ(GetRegValue(kRoot, "SMTPServer", "<none>"), c.wiped ? "<none>" : "mail");
    }
}

TEST_F(AppSettingsStore, EmptyHiveAfterVersionCheckLoadsDefaults) {
    CheckVersion();
    HKEY root;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, kRoot, &root), ERROR_SUCCESS);
    std::vector<RegValue> values;
    ASSERT_EQ(Hive::Values(root, &values), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Version");
    QString sub;
    // No entry at index 0 means that the root key has no subkeys at all, and so no profiles.
    EXPECT_EQ(Hive::EnumKey(root, 0, 256, &sub), ERROR_NO_MORE_ITEMS);

    const auto s = LoadSettings();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, NewSettings());
    EXPECT_EQ(s->Height, 480);
    EXPECT_EQ(s->Width, 640);
    EXPECT_EQ(s->PortNumber, 25);
    EXPECT_TRUE(s->UseProfileNameAsSubject);
    EXPECT_FALSE(s->ForceNew);
    EXPECT_EQ(s->ActiveProfile.trimmed(), "");
    EXPECT_EQ(s->JsonLinesFolder.trimmed(), "");
    EXPECT_EQ(s->MetricsAddress.trimmed(), "");
    EXPECT_EQ(s->PushgatewayURL.trimmed(), "");
}

TEST_F(AppSettingsStore, SaveAndLoadRoundTripAtFullWidth) {
    AppSettings s = NewSettings();
    s.ActiveProfile = "Night run";
    s.ForceNew = true;
    s.LocalQueueManager = "QML";
    s.RemoteQueueManager = "QMR";
    s.LocalIP = "127.0.0.1";
    s.RemoteIP = "localhost";
    s.Top = -20;
    s.Left = 15;
    s.Height = 700;
    s.Width = 900;
    s.SMTPServer = "mail";
    s.PortNumber = 2525;
    s.DefaultEMail = "ops@example.org";
    s.UseProfileNameAsSubject = false;
    s.JsonLinesFolder = "/var/lib/probe";
    s.MetricsAddress = "127.0.0.1:9464";
    s.PushgatewayURL = "http://gw:9091";
    SaveSettings(s);

    // Text is stored padded with blanks to its field's width: 4 characters and 251 blanks make
    // 255, and below, 14 and 50 make 64.
    EXPECT_EQ(GetRegValue(kRoot, "SMTPServer", ""), "mail" + QString(251, ' '));
    EXPECT_EQ(GetRegValue(kRoot, "MetricsAddress", ""), "127.0.0.1:9464" + QString(50, ' '));
    EXPECT_EQ(GetRegValue(kRoot, "JsonLinesFolder", "").size(), 255);
    // Booleans and numbers are stored as plain text, without padding.
    EXPECT_EQ(GetRegValue(kRoot, "ForceNew", ""), "True");
    EXPECT_EQ(GetRegValue(kRoot, "Top", ""), "-20");
    const auto loaded = LoadSettings();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, s);
    EXPECT_EQ(loaded->SMTPServer.trimmed(), "mail");
}

TEST_F(AppSettingsStore, LoadIsAllOrNothingAndNamesTheUnreadableValue) {
    SaveSettings(NewSettings());
    // The port must lie between 0 and 65535, and both edges are tried from either side. 53245 is
    // too big for a signed 16-bit number and still has to load.
    const struct {
        const char* name;
        const char* stored;
        bool loads;
    } cases[] = {
        {"PortNumber", "53245", true}, {"PortNumber", "65535", true}, {"PortNumber", "0", true},
        {"PortNumber", "65536", false}, {"PortNumber", "-1", false},  {"PortNumber", "99999", false},
        {"PortNumber", "25x", false},   {"UseProfileNameAsSubject", "maybe", false},
        {"Top", "12.5.3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.stored);
        // Restores good values first, so that the one planted next is the only possible cause of a
        // failed load.
        SaveSettings(NewSettings());
        SaveRegValue(kRoot, c.name, c.stored, REG_SZ);
        QString unreadable;
        const auto loaded = LoadSettings(&unreadable);
        EXPECT_EQ(loaded.has_value(), c.loads);
        if (c.loads) {
            EXPECT_EQ(QString::number(loaded->PortNumber), QString::fromLatin1(c.stored));
            EXPECT_TRUE(unreadable.isEmpty());
        } else {
            // For the port "25x" the text is: PortNumber (stored as "25x").
            EXPECT_EQ(unreadable, QStringLiteral("%1 (stored as \"%2\")").arg(c.name, c.stored));
        }
    }
}

TEST_F(AppSettingsStore, SavingAfterAFailedLoadKeepsWhatIsStored) {
    AppSettings stored = NewSettings();
    stored.SMTPServer = "mail.example.org";
    stored.DefaultEMail = "ops@example.org";
    stored.Top = 120;
    SaveSettings(stored);
    SaveRegValue(kRoot, "PortNumber", "port 25", REG_SZ);
    ASSERT_FALSE(LoadSettings().has_value());

    // The program ran on the defaults and changed only the placement and the active profile.
    const AppSettings baseline = NewSettings();
    AppSettings now = baseline;
    now.Top = 33;
    now.ActiveProfile = "Night";
    // Only fields that differ from the baseline are written, here Top and ActiveProfile. The port
    // is 25 in both, so the unreadable text stays for the user to mend; a full save would put
    // defaults over the mail server and address too.
    SaveChangedSettings(now, baseline);
    EXPECT_EQ(GetRegValue(kRoot, "SMTPServer", "").trimmed(), "mail.example.org");
    EXPECT_EQ(GetRegValue(kRoot, "DefaultEMail", "").trimmed(), "ops@example.org");
    EXPECT_EQ(GetRegValue(kRoot, "PortNumber", ""), "port 25");
    EXPECT_EQ(GetRegValue(kRoot, "Top", ""), "33");
    EXPECT_EQ(GetRegValue(kRoot, "ActiveProfile", "").trimmed(), "Night");
}

}  // namespace
