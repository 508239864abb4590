// Interactive and unattended starts and the reload after the options dialog,
// on a real settings hive.
#include <csignal>
#include <cstdio>

#include "core_EngineFixture.h"
#include "engine/ResultTableModel.h"
#include "engine/Startup.h"
#include "engine/StopSignals.h"
#include "engine/clsHistoryMonitor.h"
#include "settings/ProfileStore.h"
#include "settings/modRegistry.h"

namespace {

// Fixture that seeds the store before each test with application settings and one profile,
// "Stored". The literals the tests expect at the far end, such as port 2525, 40 intervals and the
// two columns, come from here.
class StartTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        CheckVersion();
        AppSettings s = NewSettings();
        s.ActiveProfile = "Stored";
        // The blanks around the name are deliberate: the start test expects a bare "mail.invalid"
        // at the mail sender, so it also covers the trimming.
        s.SMTPServer = "  mail.invalid  ";
        s.PortNumber = 2525;
        SaveSettings(s);
        ProfileSettings p = LoopProfile();
        p.ProfileName = "Stored";
        p.ShownIntervals = 40;
        p.VisibleResultColumns = ColDate | ColResponseTime;
        // Stored as false so that the true seen after a start can only have been set by the start
        // itself.
        p.ReconnectRequired = false;
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on a half-seeded store.
        ASSERT_TRUE(SaveProfile(p, "Stored"));
    }
};

TEST_F(StartTest, InteractiveStartLoadsTheActiveProfileAndConnectsMail) {
    engine->InteractiveStart();
    EXPECT_EQ(view.caption, "kavelin - Active profile : Stored");
    EXPECT_EQ(engine->ActiveProfile().ProfileName.trimmed(), "Stored");
    EXPECT_TRUE(engine->ActiveProfile().ReconnectRequired);
    EXPECT_EQ(engine->Results().HeaderTexts(), QStringList({"Date", "Response Time"}));
    EXPECT_EQ(engine->History().XIntervals(), 40);
    EXPECT_EQ(engine->State().AutosaveFileName, "Stored_Autosave.txt");
    // The count has to be fatal: indexing connects[0] on an empty vector would be undefined
    // behaviour.
    ASSERT_EQ(mail.connects.size(), 1u);
    EXPECT_EQ(mail.connects[0].first, "mail.invalid");
    EXPECT_EQ(mail.connects[0].second, 2525);
    EXPECT_TRUE(engine->State().MailAvailable);
    EXPECT_FALSE(engine->Running());
    EXPECT_FALSE(engine->State().ScheduledRun);
}

TEST_F(StartTest, MailStaysUnavailableWhenTheConnectIsNotStarted) {
    mail.connectAnswer = false;
    engine->InteractiveStart();
    EXPECT_FALSE(engine->State().MailAvailable);
    // The reload after the options dialog tries again and never resets it.
    mail.connectAnswer = true;
    engine->AfterOptionsDialog();
    EXPECT_TRUE(engine->State().MailAvailable);
    // The flag is sticky. Once a connect has been started, a later reload whose connect is refused
    // leaves it true.
    mail.connectAnswer = false;
    engine->AfterOptionsDialog();
    EXPECT_TRUE(engine->State().MailAvailable);
}

TEST_F(StartTest, ReloadAfterTheOptionsDialogClearsOnlyWhenAsked) {
    engine->InteractiveStart();
    // The start leaves this flag true, so it is lowered on the live profile only; the stored copy
    // is not touched.
    engine->ActiveProfile().ReconnectRequired = false;
    engine->MQPing();
    engine->MQPing();
    ASSERT_EQ(engine->Results().RowCount(), 2);

    // The dereference relies on SetUp having saved "Stored".
    ProfileSettings changed = *LoadProfile("Stored");
    changed.ShownIntervals = 1;
    changed.ScaleColor = 0x123456;
    ASSERT_TRUE(SaveProfile(changed, "Stored"));
    engine->AfterOptionsDialog();  // no flag: results stay, profile is reloaded
    EXPECT_EQ(engine->Results().RowCount(), 2);
    EXPECT_EQ(engine->ActiveProfile().ShownIntervals, 1);
    EXPECT_EQ(engine->History().XIntervals(), 1);
    EXPECT_EQ(view.scrollMax, 1);  // 2 points, 1 shown

    // ForceNew is the only difference from the reload above, which kept both rows, so the clearing
    // checked below is due to it.
    engine->Settings().ForceNew = true;
    engine->AfterOptionsDialog();
    EXPECT_EQ(engine->Results().RowCount(), 0);
    EXPECT_EQ(engine->History().MaxIndex(), 0);
    EXPECT_EQ(view.scrollMax, 0);
}

TEST_F(StartTest, SwitchingTheActiveProfileShowsTheColumnsOfTheNewOne) {
    ProfileSettings other = LoopProfile();
    other.ProfileName = "Other";
    // Shares no column with "Stored", so any header left over from the old profile would show up
    // in the comparison.
    other.VisibleResultColumns = ColTime | ColMessageData;
    ASSERT_TRUE(SaveProfile(other, "Other"));
    engine->InteractiveStart();
    ASSERT_EQ(engine->Results().HeaderTexts(), QStringList({"Date", "Response Time"}));

    // Only the settings in memory change here; the reload has to take the profile name from them
    // and not from the store.
    engine->Settings().ActiveProfile = "Other";
    engine->Settings().ForceNew = true;
    engine->AfterOptionsDialog();
    EXPECT_EQ(engine->ActiveProfile().ProfileName.trimmed(), "Other");
    EXPECT_EQ(engine->Results().HeaderTexts(), QStringList({"Time", "Message Data"}));
    EXPECT_EQ(view.caption, "kavelin - Active profile : Other");
}

TEST_F(StartTest, UnattendedStartAppliesTheCommandLineAndRuns) {
    // Preparing only marks the engine as running and applies the arguments, with "-w" overriding
    // the wait interval of the loaded profile. The points are measured by RunCounted further down.
    ASSERT_TRUE(
        engine->PrepareUnattended({"-p", "Stored", "-n", "2", "-f", "/tmp/x.txt", "-w", "0"}));
    EXPECT_TRUE(engine->Running());
    EXPECT_EQ(engine->State().ResultsFileName, "/tmp/x.txt");
    EXPECT_EQ(engine->ActiveProfile().MeasureWaitInterval, 0);
    EXPECT_EQ(engine->Settings().ActiveProfile.trimmed(), "Stored");
    engine->RunCounted();
    EXPECT_EQ(engine->PointCount(), 2);
    // The settings reach the store on Unload, so it has to come before LoadSettings.
    EXPECT_TRUE(engine->Unload());
    // The profile of the command line becomes the stored active profile.
    EXPECT_EQ(LoadSettings()->ActiveProfile.trimmed(), "Stored");
}

TEST_F(StartTest, AutosaveOfAProfileNamedLikeAPathStaysInTheDataFolder) {
    ProfileSettings p = LoopProfile();
    // The profile name becomes part of the autosave file name. Each slash turns into an
    // underscore, so "../../escaped" ends up as ".._.._escaped" and cannot climb out of the
    // folder.
    p.ProfileName = "../../escaped";
    p.AutoSaveResult = true;
    // With 1 here, the single point of this run is enough to write the autosave file.
    p.AutoSaveNo = 1;
    // The key "Escaping" differs from the ProfileName inside the profile: the command line selects
    // by key, while the autosave file is named after the inner name.
    ASSERT_TRUE(SaveProfile(p, "Escaping"));
    const QString results = DataFolder() + "/r.txt";
    ASSERT_TRUE(engine->PrepareUnattended({"-p", "Escaping", "-n", "1", "-f", results, "-w", "0"}));
    engine->RunCounted();
    EXPECT_EQ(engine->PointCount(), 1);
    EXPECT_TRUE(QFile::exists(DataFolder() + "/.._.._escaped_Autosave.txt"));
    EXPECT_FALSE(QFile::exists(DataFolder() + "/../../escaped_Autosave.txt"));
}

TEST_F(StartTest, RejectedCommandLineShowsUsageAndStillSavesTheSettings) {
    // Rejected because "-f" is absent. The profile name is not taken over in this case, so
    // "Stored" remains the active one.
    EXPECT_FALSE(engine->PrepareUnattended({"-p", "Other", "-n", "5"}));
    EXPECT_EQ(view.usageShown, 1);
    EXPECT_FALSE(engine->Running());
    EXPECT_TRUE(engine->Unload());
    EXPECT_EQ(LoadSettings()->ActiveProfile.trimmed(), "Stored");
    // Here the three options are present but the count is not a number. By then the profile name
    // has been taken over, so the following Unload stores "Other" although the command line was
    // rejected.
    EXPECT_FALSE(engine->PrepareUnattended({"-p", "Other", "-n", "x", "-f", "r.txt"}));
    EXPECT_TRUE(engine->Unload());
    EXPECT_EQ(LoadSettings()->ActiveProfile.trimmed(), "Other");
}

TEST_F(StartTest, StopSignalBeforeTheRunStartsEndsItWithAnEmptyResultsFile) {
    // Without the early handler this signal would end the test process.
    StopSignals::InstallEarly();
    // raise() returns only after the handler has run, so the stop request is already pending when
    // RunUnattended begins.
    ASSERT_EQ(::raise(SIGTERM), 0);
    const QString file = DataFolder() + "/stopped-early.txt";
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    // The high count makes a missed stop show up as measured points. Ending on a signal counts as
    // success, hence exit code 0.
    EXPECT_EQ(RunUnattended(*engine, {"-p", "Stored", "-n", "30000", "-f", file}, err), 0);
    std::fclose(err);
    EXPECT_EQ(engine->PointCount(), 0);
    EXPECT_EQ(engine->Results().RowCount(), 0);
    // The end of the file is compared as well as its beginning: 40 dashes, an empty line and the
    // column headers must come last, which leaves no room for a result row.
    const QByteArray text = ReadAll(file);
    EXPECT_TRUE(text.startsWith("KAVELIN Log File , "));
    EXPECT_TRUE(text.endsWith(QString(40, '-').toUtf8() + "\r\n\r\n" +
                              engine->Results().HeaderTexts().join(", ").toUtf8() + "\r\n"))
        << text.toStdString();
}

TEST_F(StartTest, CountedRunWithoutMessageDataEndsWithOne) {
    const QString file = DataFolder() + "/no-data.txt";
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    // "-m" names a path in the data folder that this test does not create, so building the message
    // data fails.
    const QStringList args = {"-p", "Stored", "-n", "3", "-f", file, "-m", DataFolder() + "/none"};
    EXPECT_EQ(RunUnattended(*engine, args, err), 1);
    // Needed twice over: the text just written has to be read from its start, and a C stream
    // requires repositioning between writing and reading.
    std::rewind(err);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    std::fclose(err);
    EXPECT_TRUE(QString(line).startsWith("kavelin: Error while building message data : ")) << line;
    // The results file exists even though the run failed before its first row.
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(engine->Results().RowCount(), 0);
}

TEST_F(StartTest, APortAboveThe16BitSignedRangeReachesTheMailSender) {
    // Overwrites the 2525 from SetUp directly in the store. Held in a signed 16-bit integer, 53245
    // would turn into 53245 - 65536 = -12291.
    SaveRegValue(QLatin1String(kRootKey), "PortNumber", "53245", REG_SZ);
    engine->InteractiveStart();
    EXPECT_TRUE(engine->LoadFaults().isEmpty());
    ASSERT_EQ(mail.connects.size(), 1u);
    EXPECT_EQ(mail.connects[0].first, "mail.invalid");
    EXPECT_EQ(mail.connects[0].second, 53245);
    EXPECT_TRUE(engine->Unload());
    EXPECT_EQ(GetRegValue(QLatin1String(kRootKey), "PortNumber", ""), "53245");
}

TEST_F(StartTest, AnUnreadableSettingIsNamedAndWhatIsStoredSurvivesTheExit) {
    const QString root = QLatin1String(kRootKey);
    SaveRegValue(root, "Width", "wide", REG_SZ);
    engine->InteractiveStart();
    const QString fault =
        "The application settings could not be read: Width (stored as \"wide\") is not a valid "
        "value. The defaults are used; the stored settings are kept.";
    EXPECT_EQ(engine->LoadFaults(), QStringList{fault});
    EXPECT_TRUE(view.StatusTexts().contains(fault));
    // The fault is also put into the result table as a program message, in the first row. The
    // count is checked first because the next two lines read that row.
    ASSERT_GE(engine->Results().RowCount(), 1);
    EXPECT_TRUE(engine->Results().IsProgramMessage(0));
    EXPECT_TRUE(engine->Results().RowLine(0).endsWith(fault));
    // The defaults are in force: no mail server, no active profile.
    EXPECT_TRUE(mail.connects.empty() || mail.connects[0].first.isEmpty());

    engine->Settings().Top = 77;  // what closing the window stores
    // The exit must not write the defaults over what is stored: "wide" and the values that were
    // readable all stay, while Top, changed since the start, is written.
    EXPECT_TRUE(engine->Unload());
    EXPECT_EQ(GetRegValue(root, "Width", ""), "wide");
    EXPECT_EQ(GetRegValue(root, "SMTPServer", "").trimmed(), "mail.invalid");
    EXPECT_EQ(GetRegValue(root, "PortNumber", ""), "2525");
    EXPECT_EQ(GetRegValue(root, "ActiveProfile", "").trimmed(), "Stored");
    EXPECT_EQ(GetRegValue(root, "Top", ""), "77");
}

TEST_F(StartTest, AnUnreadableProfileValueIsNamed) {
    // A profile's values live under the root key with the profile name appended directly.
    SaveRegValue(QLatin1String(kRootKey) + "Stored", "WaitInterval", "soon", REG_SZ);
    engine->InteractiveStart();
    EXPECT_EQ(engine->LoadFaults(),
              QStringList{"Profile 'Stored' could not be read: WaitInterval (stored as "
                          "\"soon\") is not a valid value."});
    EXPECT_TRUE(view.StatusTexts().contains(engine->LoadFaults().value(0)));
}

TEST_F(StartTest, ChoosingAnotherActiveProfileAlwaysStartsANewSession) {
    // The old profile keeps its connection across points; the new one names a queue
    // manager that does not exist. Measuring on with the old session would succeed.
    ProfileSettings next = LoopProfile();
    next.ProfileName = "Elsewhere";
    next.QueueManager = "NO.SUCH.QM";
    // False in the store, so a true after the switch can only come from the reload.
    next.ReconnectRequired = false;
    ASSERT_TRUE(SaveProfile(next, "Elsewhere"));
    engine->InteractiveStart();
    engine->MQPing();
    ASSERT_EQ(engine->Results().RowCount(), 1);
    ASSERT_FALSE(engine->Results().IsProgramMessage(0));
    // Precondition for the check after the switch: the first measurement has left the flag false
    // and a connection that could be reused.
    ASSERT_FALSE(engine->ActiveProfile().ReconnectRequired);

    engine->Settings().ActiveProfile = "Elsewhere";
    engine->Settings().ForceNew = true;
    engine->AfterOptionsDialog();
    EXPECT_TRUE(engine->ActiveProfile().ReconnectRequired);
    engine->MQPing();
    // ForceNew emptied the table, so the single row is the failed measurement under the new
    // profile. Reason 2058 in it shows that a new connect was attempted.
    ASSERT_EQ(engine->Results().RowCount(), 1);
    EXPECT_TRUE(engine->Results().IsProgramMessage(0));
    EXPECT_TRUE(engine->Results().RowLine(0).contains("Reason : 2058")) << engine->Results().RowLine(0).toStdString();
    // A failed measurement adds a row to the table but no point to the graph.
    EXPECT_EQ(engine->History().MaxIndex(), 0);
}

}  // namespace
