/*
 * Takes profile records through the hive and back and compares them field by field or as a whole.
 * A record lives in memory as fixed-width text, numbers and flags, and in the hive as one text
 * value per field under the profile's key. Tests write single values with SaveRegValue to see how
 * LoadProfile converts or refuses them, and read them back with GetRegValue to see what
 * SaveProfile stored. There are two sets of defaults, one in NewProfile and one for values missing
 * from a stored key, and several tests depend on where they differ.
 */
#include <functional>
#include <gtest/gtest.h>

#include "FreshHive.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "settings/modRegistry.h"

namespace {

using Profiles = FreshHive;

// Joins the two texts and adds no separator. A backslash in the name therefore leads to a nested
// key, and an empty name gives the root key itself.
QString Key(const QString& name) {
    return QLatin1String(kRootKey) + name;
}

// A record in which every field differs from both default sets.
ProfileSettings Unusual() {
    ProfileSettings p = NewProfile();
    p.ProfileName = "Night run";
    p.QueueManager = "QM1";
    p.ConnectionName = "127.0.0.1(1414)";
    p.ChannelName = "APP.SVRCONN";
    p.SenderQueue = "OUT";
    p.RecieverQueue = "IN";
    p.Connectiontype = 2;
    p.KeepConnection = false;
    p.HaltOnError = true;
    p.MessageDataSize = -1;
    // Quotes and a backslash have to come back from the hive unchanged.
    p.MessageDataFile = "/data/\"quoted\" \\ file.txt";
    p.MessageDataDescr = "Data From File : /data/x";
    p.GenerateNewData = true;
    p.PersistentData = true;
    p.WaitInterval = 5;
    p.ExpiryInterval = -1;
    // This and ResponseLimit below take the two ends of the signed 16-bit range,
    // MeasureWaitInterval the upper end of the 32-bit one.
    p.NoOfPUT_GET = 32767;
    p.ShownIntervals = 40;
    p.MeasureWaitInterval = 2147483647;
    p.ReconnectRequired = true;
    p.VisibleResultColumns = 7;
    p.AutoSaveResult = true;
    p.AutoSaveNo = 3;
    p.ForeColor = 255;
    p.BackColor = 16777215;
    p.GridColor = 1;
    p.ScaleColor = 2;
    p.EnableEMailNotification = true;
    p.EMail = "a@example.org, b@example.org";
    p.ResponseLimit = -32768;
    // The blanks in front are part of the field's full text, so the comparison after loading would
    // notice if saving trimmed them.
    p.EMailSubject = "  slow  ";
    p.ShowPingStatistics = true;
    p.UseMessageData = true;
    p.PingDataSize = 51200;
    p.PingAddress = "localhost";
    p.PingTTL = 1;
    p.PingTimeout = 3;
    p.MetricsAddress = "[::1]:9470";
    return p;
}

// Text fields have a fixed width: longer text is cut, shorter text filled with blanks. full()
// gives the whole width, trimmed() drops the blanks at both ends.
TEST(ProfileRecord, TextFieldsCutAndFillAndDefaultSetsDiffer) {
    ProfileSettings p = NewProfile();
    p.ProfileName = QString(60, 'x');
    EXPECT_EQ(p.ProfileName.full(), QString(50, 'x'));
    EXPECT_EQ(p.ProfileName.trimmed(), QString(50, 'x'));
    // Five characters become 48 in full(), and the blank in front goes only in trimmed().
    p.QueueManager = " QM1 ";
    EXPECT_EQ(p.QueueManager.full().size(), 48);
    EXPECT_EQ(p.QueueManager.trimmed(), "QM1");

    const ProfileSettings n = NewProfile();
    EXPECT_FALSE(n.HaltOnError);
    EXPECT_FALSE(n.ReconnectRequired);
    EXPECT_EQ(n.VisibleResultColumns, 1023);
    EXPECT_EQ(n.PingTimeout, 1);
    EXPECT_EQ(n.ChannelName.trimmed(), "SYSTEM.DEF.SVRCONN");
    EXPECT_EQ(n.SenderQueue.trimmed(), "SYSTEM.DEFAULT.LOCAL.QUEUE");
    EXPECT_EQ(n.RecieverQueue.trimmed(), "SYSTEM.DEFAULT.LOCAL.QUEUE");
    EXPECT_EQ(n.MessageDataDescr.trimmed(), "100 Byte");
    EXPECT_TRUE(n.KeepConnection);
    EXPECT_EQ(n.ProfileName.full(), QString(50, ' '));
}

// A key with a single value still loads. The four fields set below after the queue manager are
// those where a missing value gets another default than a new profile has: the column mask is 511
// and not 1023, the ping timeout 1000 and not 1.
TEST_F(Profiles, KeyWithOnlyQueueManagerLoadsMissingValueDefaults) {
    SaveRegValue(Key("Sparse"), "QueueManager", "QM9", REG_SZ);
    const auto p = LoadProfile("Sparse");
    ASSERT_TRUE(p.has_value());
    ProfileSettings expected = NewProfile();
    expected.QueueManager = "QM9";
    expected.HaltOnError = true;
    expected.ReconnectRequired = true;
    expected.VisibleResultColumns = 511;
    expected.PingTimeout = 1000;
    // Comparing whole records proves that the other fields have the same default in both sets.
    EXPECT_EQ(*p, expected);
}

TEST_F(Profiles, MissingKeyFailsAndCallerKeepsItsRecord) {
    ProfileSettings active = Unusual();
    const ProfileSettings before = active;
    // A failed load gives an empty optional and no half-filled record, so the caller's record is
    // replaced only on success.
    if (auto loaded = LoadProfile("Nobody"))
        active = *loaded;
    EXPECT_FALSE(LoadProfile("Nobody").has_value());
    EXPECT_EQ(active, before);
}

TEST_F(Profiles, StoredTextConversions) {
    struct Case {
        const char* field;
        const char* stored;
        // One value that cannot be converted makes the whole load fail; no default is put in its
        // place.
        bool loads;
        // Left empty where loads is false. Calling an empty std::function throws, so it is called
        // only once a record is there.
        std::function<bool(const ProfileSettings&)> check;
    };
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. ShownIntervals takes
    // -32768 but not 32768. For flags, a number other than 0 means true. An empty text is refused
    // for numbers and flags but is a valid text field.
    const Case cases[] = {
        {"ShownIntervals", "abc", false, {}},
        {"ShownIntervals", "70000", false, {}},
        {"ShownIntervals", "32768", false, {}},
        {"ShownIntervals", "", false, {}},
        {"ShownIntervals", "-32768", true, [](auto& p) { return p.ShownIntervals == -32768; }},
        {"ShownIntervals", " 12 ", true, [](auto& p) { return p.ShownIntervals == 12; }},
        {"ShownIntervals", "2.5", true, [](auto& p) { return p.ShownIntervals == 2; }},
        {"ShownIntervals", "3.5", true, [](auto& p) { return p.ShownIntervals == 4; }},
        {"ShownIntervals", "3.51", true, [](auto& p) { return p.ShownIntervals == 4; }},
        {"ShownIntervals", "1e3", false, {}},
        {"MeasureWaitInterval", "2147483648", false, {}},
        {"MeasureWaitInterval", "-2147483648", true,
         [](auto& p) { return p.MeasureWaitInterval == INT32_MIN; }},
        {"HaltOnError", "true", true, [](auto& p) { return p.HaltOnError; }},
        {"HaltOnError", "-1", true, [](auto& p) { return p.HaltOnError; }},
        {"HaltOnError", "7", true, [](auto& p) { return p.HaltOnError; }},
        {"HaltOnError", "0", true, [](auto& p) { return !p.HaltOnError; }},
        {"HaltOnError", "FALSE", true, [](auto& p) { return !p.HaltOnError; }},
        {"HaltOnError", "yes", false, {}},
        {"HaltOnError", "", false, {}},
        {"PingAddress", "  host  ", true,
         [](auto& p) { return p.PingAddress.trimmed() == "host"; }},
        {"EMail", "", true, [](auto& p) { return p.EMail.full() == QString(255, ' '); }},
        {"ProfileName", "x", true,
         [](auto& p) { return p.MessageDataFile.full() == QString(255, 'y'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.stored);
        // A bad value left from the case before, such as "abc" in ShownIntervals, would make the
        // later cases fail to load.
        DeleteProfile("Conv");
        SaveRegValue(Key("Conv"), "QueueManager", "QM", REG_SZ);
        // A text field longer than its width is cut.
        SaveRegValue(Key("Conv"), "MessageDataFile", QString(300, 'y'), REG_SZ);
        // Written last, so the case's value wins over the two above if it names the same field.
        SaveRegValue(Key("Conv"), c.field, c.stored, REG_SZ);
        const auto p = LoadProfile("Conv");
        ASSERT_EQ(p.has_value(), c.loads);
        if (p) {
            EXPECT_TRUE(c.check(*p));
        }
    }
}

TEST_F(Profiles, SaveWritesEveryFieldAtFullWidthAndLoadsBack) {
    const ProfileSettings p = Unusual();
    ASSERT_TRUE(SaveProfile(p, "Night run"));
    // Stored at the full width of 48: three characters and 45 blanks.
    EXPECT_EQ(GetRegValue(Key("Night run"), "QueueManager", ""), "QM1" + QString(45, ' '));
    EXPECT_EQ(GetRegValue(Key("Night run"), "ConnectionName", "").size(), 264);
    EXPECT_EQ(GetRegValue(Key("Night run"), "KeepConnection", ""), "False");
    EXPECT_EQ(GetRegValue(Key("Night run"), "ResponseLimit", ""), "-32768");

    HKEY h;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, Key("Night run"), &h), ERROR_SUCCESS);
    std::vector<RegValue> values;
    ASSERT_EQ(Hive::Values(h, &values), ERROR_SUCCESS);
    // One value for each of the 38 fields that Unusual() sets. A new field has to be added there
    // and counted here, or the round trip would not cover it.
    ASSERT_EQ(values.size(), 38u);
    EXPECT_EQ(values.front().name, "ProfileName");
    EXPECT_EQ(values.back().name, "MetricsAddress");
    for (const RegValue& v : values)
        EXPECT_EQ(v.data.type, REG_SZ) << v.name.toStdString();

    const auto loaded = LoadProfile("Night run");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, p);
}

// Widths count UTF-16 units, and a character outside the basic plane takes two. A cut must not
// leave half of such a pair, which could not be stored as valid text and would make the loaded
// record differ.
TEST_F(Profiles, CutsKeepWholeCharactersSoRecordsRoundTrip) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    const struct {
        QString value, full;
    } cases[] = {
        {QString(49, 'x') + face + "tail", QString(49, 'x') + ' '},  // the pair would be split
        {QString(48, 'x') + face + "tail", QString(48, 'x') + face},  // it ends at the width
        {face.repeated(30), face.repeated(25)},
    };
    // The loop checks the cut in memory first and then that saving and loading change nothing
    // more.
    for (const auto& c : cases) {
        ProfileSettings p = NewProfile();
        p.ProfileName = c.value;
        EXPECT_EQ(p.ProfileName.full(), c.full);
        ASSERT_TRUE(SaveProfile(p, "Faces"));
        const auto loaded = LoadProfile("Faces");
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(*loaded, p);
    }
}

TEST_F(Profiles, OverwriteKeepsValuesOfOtherNames) {
    // This value is there before the profile is first saved, and has to survive both saves, which
    // replace only the values of the record's own fields.
    SaveRegValue(Key("Shared"), "ExtraByOtherTool", "keep me", REG_SZ);
    ProfileSettings p = NewProfile();
    p.QueueManager = "OLD";
    SaveProfile(p, "Shared");
    p.QueueManager = "NEW";
    // Key names match without regard to case, so this writes to the same key. The list goes on
    // showing the spelling it was created with.
    SaveProfile(p, "shared");
    EXPECT_EQ(LoadProfile("Shared")->QueueManager.trimmed(), "NEW");
    EXPECT_EQ(GetRegValue(Key("Shared"), "ExtraByOtherTool", ""), "keep me");
    EXPECT_EQ(ListProfiles(), QStringList{"Shared"});
}

// With a blank name the profile's key would be the root key, so a save would scatter its fields
// there. The count of one value shows that only Version is in it.
TEST_F(Profiles, BlankNameWritesNothing) {
    SaveRegValue(QLatin1String(kRootKey), "Version", "2.2.145", REG_SZ);
    EXPECT_FALSE(SaveProfile(Unusual(), ""));
    EXPECT_FALSE(SaveProfile(Unusual(), "   "));
    HKEY root;
    ASSERT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, QLatin1String(kRootKey), &root), ERROR_SUCCESS);
    std::vector<RegValue> values;
    ASSERT_EQ(Hive::Values(root, &values), ERROR_SUCCESS);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_TRUE(ListProfiles().isEmpty());
    DeleteProfile("  ");  // must not take the root key with it
    EXPECT_EQ(GetRegValue(QLatin1String(kRootKey), "Version", ""), "2.2.145");
}

TEST_F(Profiles, ListIsTrimmedAndInNameOrderWithoutCase) {
    EXPECT_TRUE(ListProfiles().isEmpty());
    for (const char* n : {"charlie", "Alpha", "bravo"})
        SaveProfile(NewProfile(), n);
    HKEY h;  // a key name with blanks, as another tool may write it
    // Made directly in the hive, as the test needs the blanks to be in the stored key name.
    ASSERT_EQ(Hive::CreateKey(HKEY_CURRENT_USER, Key("  delta "), &h), ERROR_SUCCESS);
    // Order follows the stored names (leading blanks first), the list is trimmed.
    EXPECT_EQ(ListProfiles(), QStringList({"delta", "Alpha", "bravo", "charlie"}));
}

TEST_F(Profiles, BackslashNamesNestAndDeleteTakesSubkeys) {
    ProfileSettings p = Unusual();
    ASSERT_TRUE(SaveProfile(p, "Group\\Night"));
    // Only the first level below the root is listed, so Group appears although no record was saved
    // under that name itself.
    EXPECT_EQ(ListProfiles(), QStringList{"Group"});
    ASSERT_TRUE(LoadProfile("Group\\Night").has_value());
    EXPECT_EQ(*LoadProfile("Group\\Night"), p);

    SaveProfile(p, "Other");
    // Two more levels below the profile: the delete has to work its way down to the deepest key.
    SaveRegValue(Key("Other\\ByAnotherTool\\Deeper"), "x", "1", REG_SZ);
    DeleteProfile("Other");
    // Nothing was saved in Group itself, yet deleting it also takes the profile Night beneath it.
    DeleteProfile("Group");
    EXPECT_TRUE(ListProfiles().isEmpty());
    HKEY h;
    EXPECT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, Key("Other"), &h), ERROR_FILE_NOT_FOUND);
    // The parent key has to stay when its last profile is deleted.
    EXPECT_EQ(Hive::OpenKey(HKEY_CURRENT_USER, QLatin1String(kRootKey), &h), ERROR_SUCCESS);
}

}  // namespace
