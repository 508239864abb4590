// The Profiles page and the dialog's OK and Cancel without a window, on a real
// hive.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "options/ProfileEditor.h"
#include "options/SettingsEditor.h"
#include "options/StoreWrites.h"
#include "settings/Hive.h"
#include "settings/ProfileStore.h"
#include "settings/RegFile.h"
#include "settings/modRegistry.h"
#include "tests/settings/FreshHive.h"

namespace {

// Profile keys are addressed as this root with the name appended directly, as in kRoot + "Beta".
// The root on its own holds application settings such as ActiveProfile.
const QString kRoot = QLatin1String(kRootKey);

// Starts from the defaults and sets three fields, so a test can rebuild the same record and
// compare it whole with what the store returns. The connection type 1 differs from the 2 that an
// untouched new-profile form saves.
ProfileSettings Stored(const QString& name, const QString& queueManager) {
    ProfileSettings p = NewProfile();
    p.ProfileName = name;
    p.QueueManager = queueManager;
    p.Connectiontype = 1;
    return p;
}

// The process-wide instances and the two editors of one opening.
class OptionsEditors : public FreshHive {
  protected:
    // The order matters: the profiles and settings must be in the hive before the dialog opens,
    // because the editor takes its profile list then. A table-driven test also calls this by hand
    // to start each case afresh.
    void SetUp() override {
        FreshHive::SetUp();
        CheckVersion();
        ASSERT_TRUE(SaveProfile(Stored("Alpha", "QMA"), "Alpha"));
        ASSERT_TRUE(SaveProfile(Stored("Beta", "QMB"), "Beta"));
        settings.ActiveProfile = "Alpha";
        SaveSettings(settings);
        // Assigned into the existing object, because the profile editor was built on it and must
        // go on seeing the same record.
        active = *LoadProfile("Alpha");
        OpenDialog();
    }

    // Tests that change the settings directly call this again, so that the editors start from the
    // new values as a newly opened dialog would.
    void OpenDialog() {
        frame.Open();
        profiles.Open();
    }
    // A name that is not in the list gives -1, the same value the editor reports when nothing is
    // selected.
    int Row(const QString& name) const { return int(profiles.Profiles().indexOf(name)); }
    void SelectRow(const QString& name) { profiles.Select(Row(name)); }
    // Hands the profile page's label to the frame, which is how a Set Active choice reaches the
    // settings. An empty result means OK was accepted, so callers assert that it is false. The
    // empty last argument leaves out the callback for other pages' fields.
    std::optional<QString> Ok() {
        const auto refused = frame.Ok(profiles.ActiveLabel(), frame.MailFill(), {});
        return refused ? std::optional<QString>(refused->message) : std::nullopt;
    }
    // Stands in for the question box with a fixed answer. With a list given, each question is
    // appended as "title: text", so a test can check both the wording and whether it was asked at
    // all. The list must outlive the callback, which keeps only a pointer to it.
    static ProfileEditor::Confirm Answer(bool ok, QStringList* asked = nullptr) {
        return [ok, asked](const QString& title, const QString& text) {
            if (asked)
                *asked << title + ": " + text;
            return ok;
        };
    }

    // The two records are declared before the editors because members are initialised in
    // declaration order and the editors are constructed from them. Changes made through the
    // editors show up in these same objects.
    AppSettings settings = NewSettings();
    ProfileSettings active = NewProfile();
    SettingsEditor frame{settings};
    ProfileEditor profiles{settings, active};
};

// Makes the hive unusable until the end of the test: its file is a folder.
class UnusableHive {
  public:
    // The hive is closed before its file is moved aside. A folder then takes the file's name, so
    // that opening or writing the hive under that name fails.
    UnusableHive() : file_(Hive::FileName()) {
        Hive::Close();
        QFile::rename(file_, file_ + ".kept");
        QDir().mkdir(file_);
    }
    // Undoes the constructor in reverse. The folder has to go first, because QFile::rename does
    // not replace something that already has the target name. Tests put the object in an inner
    // block so that the hive works again for the checks after it.
    ~UnusableHive() {
        Hive::Close();
        QDir().rmdir(file_);
        QFile::rename(file_ + ".kept", file_);
    }

  private:
    // Taken once at construction, so both renames work on the same path.
    QString file_;
};

using OptionsEditorsEmpty = FreshHive;

// Uses the bare fixture and builds its own editor, since OptionsEditors would already have stored
// two profiles.
TEST_F(OptionsEditorsEmpty, WithNoProfileStoredOnlyAddNewIsEnabled) {
    CheckVersion();
    AppSettings settings = NewSettings();
    ProfileSettings active = NewProfile();
    ProfileEditor editor(settings, active);
    editor.Open();
    EXPECT_TRUE(editor.Profiles().isEmpty());
    // The default Buttons value is the state of an empty list. The next lines spell out what that
    // means, so a changed default cannot pass unnoticed.
    EXPECT_EQ(editor.ButtonStates(), ProfileEditor::Buttons{});
    EXPECT_TRUE(editor.ButtonStates().addNew);
    EXPECT_FALSE(editor.ButtonStates().edit || editor.ButtonStates().del ||
                 editor.ButtonStates().copy || editor.ButtonStates().setActive);
    EXPECT_EQ(editor.ActiveLabel(), "");
    EXPECT_EQ(editor.WorkingCopy(), NewProfile());
}

TEST_F(OptionsEditors, AddNewStoresUnderTheTrimmedNameAndKeepsTheNameAsTyped) {
    EXPECT_EQ(profiles.Profiles(), (QStringList{"Alpha", "Beta"}));
    // An empty result means success throughout the editor's calls; a value carries the message to
    // show.
    ASSERT_FALSE(profiles.AddNew(0));
    EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::NewProfile);
    EXPECT_TRUE(profiles.NameBoxEnabled());
    EXPECT_FALSE(profiles.SaveEnabled());
    EXPECT_FALSE(profiles.ButtonStates().list);
    EXPECT_EQ(profiles.Form().profileName, "");
    // One typed blank is enough to enable Save. A blank name is refused later, when Save is
    // called.
    profiles.NameTyped(" ");
    EXPECT_TRUE(profiles.SaveEnabled());
    profiles.NameTyped("");
    EXPECT_TRUE(profiles.SaveEnabled());  // emptying the box does not disable it

    ProfileForm form = profiles.Form();
    form.profileName = "  Night ";
    form.queueManager = "QMN";
    ASSERT_FALSE(profiles.Save(form));
    EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::Closed);
    EXPECT_EQ(profiles.Profiles(), (QStringList{"Alpha", "Beta", "Night"}));
    // Saving drops the selection, and the buttons that need one are disabled with it.
    EXPECT_EQ(profiles.Selected(), -1);
    EXPECT_FALSE(profiles.ButtonStates().edit);
    const auto night = LoadProfile("Night");
    ASSERT_TRUE(night);
    // The typed name has 2 + 5 + 1 = 8 characters, and 42 blanks fill it to the field's width of
    // 50. Only the key is trimmed; the stored value keeps the leading blanks.
    EXPECT_EQ(night->ProfileName.full(), "  Night " + QString(42, ' '));
    EXPECT_EQ(night->QueueManager.trimmed(), "QMN");
    EXPECT_EQ(night->Connectiontype, 2);
    // Not the profile being measured: the active record stays.
    EXPECT_EQ(active.QueueManager.trimmed(), "QMA");

    // The same name again replaces its values without a question.
    ASSERT_FALSE(profiles.AddNew(0));
    // The form still holds the name "  Night ", which trims to the existing key, so the list stays
    // at three entries.
    form.queueManager = "QMX";
    ASSERT_FALSE(profiles.Save(form));
    EXPECT_EQ(LoadProfile("Night")->QueueManager.trimmed(), "QMX");
    EXPECT_EQ(profiles.Profiles().size(), 3);
}

TEST_F(OptionsEditors, CopyOpensANewProfileWithTheValuesAndLeavesTheOriginal) {
    // Written straight to the store to show that Copy loads the profile afresh and keeps this
    // flag, whereas Edit clears it.
    SaveRegValue(kRoot + "Beta", "ReconnectRequired", "True", REG_SZ);
    SelectRow("Beta");
    EXPECT_TRUE(profiles.ButtonStates().copy && profiles.ButtonStates().edit);
    ASSERT_FALSE(profiles.Copy(0));
    EXPECT_EQ(profiles.Form().profileName, "Copy of Beta");
    EXPECT_EQ(profiles.Form().queueManager, "QMB");
    EXPECT_TRUE(profiles.NameBoxEnabled());
    // The proposed name already fills the box, so Save is available without any typing, unlike
    // after AddNew.
    EXPECT_TRUE(profiles.SaveEnabled());
    EXPECT_TRUE(profiles.WorkingCopy().ReconnectRequired);  // kept from the store
    ASSERT_FALSE(profiles.Save(profiles.Form()));
    EXPECT_EQ(profiles.Profiles(), (QStringList{"Alpha", "Beta", "Copy of Beta"}));
    EXPECT_EQ(LoadProfile("Copy of Beta")->QueueManager.trimmed(), "QMB");
    EXPECT_EQ(LoadProfile("Beta")->ProfileName.trimmed(), "Beta");
}

TEST_F(OptionsEditors, EditSavesTheActiveProfileIntoTheRecordThatIsMeasured) {
    // Starts at false, so the true expected after Save can only have come from saving.
    active.ReconnectRequired = false;
    SelectRow("Alpha");
    ASSERT_FALSE(profiles.Edit(0));
    EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::ExistingProfile);
    EXPECT_FALSE(profiles.NameBoxEnabled());
    // Edit begins with the flag cleared. The changed sender queue then makes Save set it, both in
    // the active record and in the store.
    EXPECT_FALSE(profiles.WorkingCopy().ReconnectRequired);
    ProfileForm form = profiles.Form();
    EXPECT_EQ(form.profileName, "Alpha");
    form.senderQueue = "NEW.OUT";
    ASSERT_FALSE(profiles.Save(form));
    EXPECT_EQ(active.SenderQueue.trimmed(), "NEW.OUT");
    EXPECT_TRUE(active.ReconnectRequired);
    EXPECT_TRUE(LoadProfile("Alpha")->ReconnectRequired);

    // Saved again unchanged: Edit cleared the flag and nothing differs now.
    SelectRow("Alpha");
    ASSERT_FALSE(profiles.Edit(0));
    ASSERT_FALSE(profiles.Save(profiles.Form()));
    // The store held true from the first save, so this false shows that an unchanged save also
    // writes the flag back, rather than leaving the old value.
    EXPECT_FALSE(active.ReconnectRequired);
}

TEST_F(OptionsEditors, EditOfAProfileWhoseStoredNameIsNotItsKeySavesUnderTheKey) {
    // The key stays "Beta" while the name stored inside it becomes empty. Edit must therefore take
    // the name from the list entry, and saving puts it back into the record.
    SaveRegValue(kRoot + "Beta", "ProfileName", "", REG_SZ);  // written by another tool
    SelectRow("Beta");
    ASSERT_FALSE(profiles.Edit(0));
    EXPECT_EQ(profiles.Form().profileName, "Beta");
    ASSERT_FALSE(profiles.Save(profiles.Form()));
    EXPECT_EQ(profiles.Profiles(), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(LoadProfile("Beta")->ProfileName.trimmed(), "Beta");
}

TEST_F(OptionsEditors, EditAndCopyOfAProfileThatNoLongerLoadsNameIt) {
    // The key still exists but this value does not load, which must give a different message from
    // a profile that is gone.
    SaveRegValue(kRoot + "Beta", "ShownIntervals", "abc", REG_SZ);
    // Edit and Copy have the same signature, so one loop checks through member pointers that both
    // refuse with the same text and leave the panel closed.
    for (auto open : {&ProfileEditor::Edit, &ProfileEditor::Copy}) {
        SelectRow("Beta");
        const auto message = (profiles.*open)(0);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message,
                  "The profile \"Beta\" cannot be opened: one of its stored values is not valid.");
        EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::Closed);
    }
    // Selected before the deletion, because the editor's list is not refilled and still offers the
    // name.
    SelectRow("Alpha");
    DeleteProfile("Alpha");  // by another process, after the list was filled
    EXPECT_EQ(profiles.Edit(0).value_or(""), "The profile \"Alpha\" no longer exists.");
    EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::Closed);
}

TEST_F(OptionsEditors, AfterADeleteTheButtonsStayEnabledAndAskForASelection) {
    QStringList asked;
    SelectRow("Beta");
    // A cancelled delete and a successful one both return nothing, so the store has to be checked
    // to tell them apart.
    EXPECT_FALSE(profiles.Delete(Answer(false, &asked)));  // Cancel: nothing happens
    EXPECT_EQ(asked, QStringList{"Delete Profile: Really want to delete selected profile?"});
    EXPECT_TRUE(LoadProfile("Beta"));
    EXPECT_FALSE(profiles.Delete(Answer(true)));
    EXPECT_FALSE(LoadProfile("Beta"));
    EXPECT_EQ(profiles.Profiles(), QStringList{"Alpha"});
    EXPECT_EQ(profiles.Selected(), -1);
    // Unlike after a save or a cancelled panel, the buttons stay enabled with no row selected.
    // Each action must therefore check the selection itself.
    EXPECT_TRUE(profiles.ButtonStates().edit && profiles.ButtonStates().del &&
                profiles.ButtonStates().copy && profiles.ButtonStates().setActive);

    EXPECT_EQ(profiles.Edit(0).value_or(""), "You have to select a profile first.");
    EXPECT_EQ(profiles.Copy(0).value_or(""), "You have to select a profile to copy.");
    EXPECT_EQ(profiles.SetActive().value_or(""), "You have to select a profile first.");
    EXPECT_EQ(profiles.Delete(Answer(true, &asked)).value_or(""),
              "You have to select a profile to delete.");
    // Still the one question from the cancelled delete: the confirmed delete recorded nothing, and
    // the last call was refused before it asked.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::Closed);
}

TEST_F(OptionsEditors, CancelOfThePanelStoresNothing) {
    SelectRow("Beta");
    ASSERT_FALSE(profiles.Edit(0));
    profiles.CancelPanel();
    EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::Closed);
    EXPECT_EQ(profiles.Selected(), -1);
    EXPECT_TRUE(profiles.ButtonStates().list && profiles.ButtonStates().addNew);
    EXPECT_FALSE(profiles.ButtonStates().edit);
    // Closing the panel resets the selection but leaves the working copy as it was filled.
    EXPECT_EQ(profiles.WorkingCopy().QueueManager.trimmed(), "QMB");  // what was filled in
    EXPECT_EQ(*LoadProfile("Beta"), Stored("Beta", "QMB"));
}

// What OK and Cancel leave in the store and in ForceNew.
TEST_F(OptionsEditors, ActiveProfileAndForceNewAfterOkOrCancel) {
    enum class Step { None, SetActiveBeta, DeleteActive, DeleteOther };
    struct Case {
        const char* what;
        Step step;
        bool ok;
        const char* stored;  // ActiveProfile in the store afterwards
        // After OK the flag tells whether the label differs from the active name in the settings.
        // Alpha to Beta gives true. Deleting the active profile has already blanked both, so OK
        // finds them equal and gives false, while Cancel after that delete gives true.
        bool forceNew;
    };
    const Case cases[] = {
        {"nothing, OK", Step::None, true, "Alpha", false},
        {"nothing, Cancel", Step::None, false, "Alpha", false},
        {"Set Active, OK", Step::SetActiveBeta, true, "Beta", true},
        {"Set Active, Cancel", Step::SetActiveBeta, false, "Alpha", false},
        {"delete active, OK", Step::DeleteActive, true, "", false},
        {"delete active, Cancel", Step::DeleteActive, false, "", true},
        {"delete other, Cancel", Step::DeleteOther, false, "Alpha", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores both profiles and makes Alpha active again, since earlier cases delete profiles
        // or change the active one.
        SetUp();
        // Starts from the opposite of the expected result, so OK and Cancel must both actually
        // write the flag, even when it ends up false.
        settings.ForceNew = !c.forceNew;
        QStringList asked;
        switch (c.step) {
            case Step::None:
                break;
            case Step::SetActiveBeta:
                SelectRow("Beta");
                ASSERT_FALSE(profiles.SetActive());
                EXPECT_EQ(profiles.ActiveLabel(), "Beta");
                EXPECT_EQ(settings.ActiveProfile.trimmed(), "Alpha");  // until OK
                break;
            case Step::DeleteActive:
            case Step::DeleteOther:
                SelectRow(c.step == Step::DeleteActive ? "Alpha" : "Beta");
                ASSERT_FALSE(profiles.Delete(Answer(true, &asked)));
                break;
        }
        if (c.step == Step::DeleteActive) {
            EXPECT_EQ(asked,
                      QStringList{"Delete Profile: Really want to delete the active profile?"});
            EXPECT_EQ(profiles.ActiveLabel(), "");
            EXPECT_EQ(settings.ActiveProfile.trimmed(), "");
            // Stored at once, whatever comes next.
            EXPECT_EQ(GetRegValue(kRoot, "ActiveProfile", "<none>"), "");
        }
        if (c.ok) {
            ASSERT_FALSE(Ok());
        } else {
            frame.Cancel();
        }
        EXPECT_EQ(settings.ForceNew, c.forceNew);
        EXPECT_EQ(GetRegValue(kRoot, "ActiveProfile", "<none>").trimmed(), c.stored);
        EXPECT_EQ(settings.ActiveProfile.trimmed(), c.stored);
        if (c.ok) {
            EXPECT_EQ(*LoadSettings(), settings);
        }
    }
}

TEST_F(OptionsEditors, ForceNewComparesTheNameAtFullWidthWithLetterCase) {
    // The label becomes "Alpha" while the settings hold "alpha"; the difference in case alone must
    // count as a change.
    settings.ActiveProfile = "alpha";
    OpenDialog();
    SelectRow("Alpha");
    ASSERT_FALSE(profiles.SetActive());
    ASSERT_FALSE(Ok());
    EXPECT_TRUE(settings.ForceNew);
    // A leading blank is also a difference: " Alpha" in the settings against the trimmed label
    // "Alpha".
    settings.ActiveProfile = " Alpha";
    OpenDialog();
    ASSERT_FALSE(Ok());  // the label holds "Alpha", trimmed
    EXPECT_TRUE(settings.ForceNew);
    // The previous OK put the label's "Alpha" into the settings, so now both sides match and the
    // flag is cleared.
    ASSERT_FALSE(Ok());
    EXPECT_FALSE(settings.ForceNew);
}

TEST_F(OptionsEditors, ThePortIsAWholeNumberFrom1To65535) {
    struct Case {
        const char* text;
        // Zero can serve as the mark for refusal because it is itself outside the accepted range.
        int32_t stored;  // 0: refused
    };
    for (const Case& c :
         {Case{"", 0}, Case{"0", 0}, Case{"-25", 0}, Case{"abc", 0}, Case{"2.5", 0},
          Case{"65536", 0}, Case{"1", 1}, Case{" 2525 ", 2525}, Case{"32767", 32767}}) {
        SCOPED_TRACE(c.text);
        // Reset and reopened for every text, so a port accepted in one round cannot hide a wrong
        // result in the next, and a refusal can be seen to leave 25 in place.
        settings.PortNumber = 25;
        OpenDialog();
        MailForm mail = frame.MailFill();
        EXPECT_EQ(mail.portNumber, "25");
        mail.portNumber = QString::fromLatin1(c.text);
        const auto refused = frame.Ok(profiles.ActiveLabel(), mail, {});
        if (c.stored == 0) {
            ASSERT_TRUE(refused);
            // A bad entry names its control. Failures to store leave this empty, because no single
            // field is at fault.
            EXPECT_EQ(refused->control, "txtPortNumber");
            EXPECT_EQ(refused->message,
                      "\"Port number\" on the Mail page must be a whole number from 1 to 65535.");
            EXPECT_EQ(settings.PortNumber, 25);
        } else {
            ASSERT_FALSE(refused);
            EXPECT_EQ(settings.PortNumber, c.stored);
            EXPECT_EQ(LoadSettings()->PortNumber, c.stored);
        }
    }
}

// OK stores the setup-script values only when they cannot add MQSC of their own; an empty one
// is left for later. The refusal names the setting and its box.
TEST_F(OptionsEditors, OkRefusesSetupScriptValuesThatAreNoNameOrHost) {
    const auto readPages = [](const QString& localQM, const QString& remoteIP) {
        return [=](AppSettings& working) {
            working.LocalQueueManager = localQM;
            working.RemoteQueueManager = "";
            working.LocalIP = "10.1.2.3";
            working.RemoteIP = remoteIP;
        };
    };
    auto refused = frame.Ok("Alpha", frame.MailFill(), readPages("QM1\r\nSTOP CHANNEL(*)", ""));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->control, "txtLocalQM");
    EXPECT_TRUE(refused->message.startsWith(
        "LocalQueueManager \"QM1\\x0d\\x0aSTOP CHANNEL(*)\" is not a queue manager name"));
    refused = frame.Ok("Alpha", frame.MailFill(), readPages("QM1", "far host"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->control, "txtRemoteIP");
    EXPECT_EQ(LoadSettings()->LocalQueueManager.trimmed(), "");
    EXPECT_EQ(settings.LocalQueueManager.trimmed(), "");

    EXPECT_FALSE(frame.Ok("Alpha", frame.MailFill(), readPages(" QM1 ", "fe80::1")));
    EXPECT_EQ(LoadSettings()->LocalQueueManager.trimmed(), "QM1");
    EXPECT_EQ(LoadSettings()->RemoteIP.trimmed(), "fe80::1");
}

// A broker URL with a password is refused when the profile is saved, so the password never
// reaches the hive nor an export of it.
TEST_F(OptionsEditors, SaveRefusesABrokerUrlWithAPassword) {
    ASSERT_FALSE(profiles.AddNew(0));
    ProfileForm form = profiles.Form();
    form.profileName = "Broker";
    form.connection = ConnectionChoice::Amqp;
    for (const char* url : {"amqp://probe:s3cret@broker:5672", "amqps://probe:@broker"}) {
        form.connectionName = url;
        const auto problem = profiles.Save(form);
        ASSERT_TRUE(problem) << url;
        EXPECT_EQ(problem->control, "txtConnectionName");
        EXPECT_TRUE(problem->message.contains("~/.netrc"));
        EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::NewProfile);
    }
    EXPECT_FALSE(LoadProfile("Broker"));
    const QString exported = QDir::tempPath() + "/exported.reg";
    ASSERT_TRUE(ExportSettings(exported, nullptr));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret"));

    form.connectionName = "amqp://probe@broker:5672";
    ASSERT_FALSE(profiles.Save(form));
    EXPECT_EQ(LoadProfile("Broker")->ConnectionName.trimmed(), "amqp://probe@broker:5672");
}

TEST_F(OptionsEditors, TheMailPageShowsTrimmedAndStoresAsTyped) {
    settings.UseProfileNameAsSubject = false;
    OpenDialog();
    MailForm mail = frame.MailFill();
    EXPECT_FALSE(mail.useProfileNameAsSubject);
    mail.smtpServer = "  mail.example.org ";
    mail.defaultEMail = "ops@example.org";
    mail.useProfileNameAsSubject = true;
    // The callback changes the working settings before they are stored, so one OK saves its fields
    // together with the mail page's.
    ASSERT_FALSE(frame.Ok(profiles.ActiveLabel(), mail, [](AppSettings& working) {
        working.LocalQueueManager = "QML";  // a page's fields reach the store too
    }));
    // The typed text has 2 + 16 + 1 = 19 characters, so the twentieth is padding. This shows that
    // the leading blanks were stored and not trimmed.
    EXPECT_EQ(GetRegValue(kRoot, "SMTPServer", "").left(20), "  mail.example.org  ");
    EXPECT_EQ(LoadSettings()->LocalQueueManager.trimmed(), "QML");
    EXPECT_TRUE(settings.UseProfileNameAsSubject);
    OpenDialog();
    EXPECT_EQ(frame.MailFill().smtpServer, "mail.example.org");
    EXPECT_EQ(frame.MailFill().defaultEMail, "ops@example.org");
}

TEST_F(OptionsEditors, OkStoresWhatTheDialogChangedAndKeepsWhatOthersStoredMeanwhile) {
    // Another process stores these while the dialog is open.
    SaveRegValue(kRoot, "SMTPServer", "other.example", REG_SZ);
    SaveRegValue(kRoot, "JsonLinesFolder", "/srv/jsonl", REG_SZ);
    MailForm mail = frame.MailFill();
    mail.defaultEMail = "ops@example.org";
    ASSERT_FALSE(frame.Ok(profiles.ActiveLabel(), mail,
                          [](AppSettings& working) { working.LocalQueueManager = "QML"; }));
    const auto stored = LoadSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->SMTPServer.trimmed().toStdString(), "other.example");
    EXPECT_EQ(stored->JsonLinesFolder.trimmed().toStdString(), "/srv/jsonl");
    EXPECT_EQ(stored->DefaultEMail.trimmed().toStdString(), "ops@example.org");
    EXPECT_EQ(stored->LocalQueueManager.trimmed().toStdString(), "QML");
    EXPECT_EQ(stored->ActiveProfile.trimmed().toStdString(), "Alpha");
}

TEST_F(OptionsEditors, AProfileThatCannotBeStoredKeepsThePanelOpenAndSaysWhy) {
    ASSERT_FALSE(profiles.AddNew(0));
    ProfileForm form = profiles.Form();
    // A backslash would be a step down the store's tree: refused before it.
    for (const char* name : {"\\Night", "Sub\\Name", "Trailing\\"}) {
        form.profileName = QString::fromLatin1(name);
        auto problem = profiles.Save(form);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->control, "txtProfileName");
        EXPECT_EQ(problem->message, QString("The profile name \"%1\" cannot hold a backslash (\\).")
                                        .arg(QString::fromLatin1(name)));
        EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::NewProfile);
    }
    EXPECT_EQ(ListProfiles(), (QStringList{"Alpha", "Beta"}));

    form.profileName = "   ";
    auto problem = profiles.Save(form);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message, "The profile \"   \" was not saved: its name is blank.");

    form.profileName = "Night";
    {
        UnusableHive broken;
        problem = profiles.Save(form);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->message,
                  QString("The profile \"Night\" was not saved: the settings hive %1 cannot be "
                          "written (error 1016).")
                      .arg(Hive::FileName()));
        EXPECT_EQ(profiles.PanelState(), ProfileEditor::Panel::NewProfile);
    }
    EXPECT_FALSE(LoadProfile("Night"));
    ASSERT_FALSE(profiles.Save(form));  // the hive is back: the same form saves
    EXPECT_TRUE(LoadProfile("Night"));
}

TEST_F(OptionsEditors, SettingsAndDeletesThatCannotBeStoredSayWhy) {
    SelectRow("Beta");
    // Done while the hive still works, so the label says Beta and the settings say Alpha when OK
    // fails.
    ASSERT_FALSE(profiles.SetActive());
    {
        UnusableHive broken;
        const auto refused = frame.Ok(profiles.ActiveLabel(), frame.MailFill(), {});
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->control.isEmpty());
        EXPECT_TRUE(
            refused->message.startsWith("The application settings were not saved: the "
                                        "settings hive"));
        // A refused OK must leave the settings in memory as they were: neither the new name nor
        // ForceNew may be taken over when storing fails.
        EXPECT_EQ(settings.ActiveProfile.trimmed(), "Alpha");
        EXPECT_FALSE(settings.ForceNew);

        // Selecting works from the list already filled, so it does not need the hive.
        SelectRow("Alpha");
        const auto message = profiles.Delete(Answer(true));
        ASSERT_TRUE(message);
        EXPECT_TRUE(
            message->startsWith("The profile \"Alpha\" was not deleted: the settings hive"));
        EXPECT_EQ(settings.ActiveProfile.trimmed(), "Alpha");
    }
    EXPECT_TRUE(LoadProfile("Alpha"));
    EXPECT_EQ(LoadSettings()->ActiveProfile.trimmed(), "Alpha");
}

TEST_F(OptionsEditors, DeletingAProfileThatIsAlreadyGoneIsNoFailure) {
    EXPECT_TRUE(DeleteProfileChecked("Beta"));
    EXPECT_FALSE(ProfileExists("Beta"));
    // The second call finds no key and still reports success, because the wanted state, no such
    // profile, already holds.
    EXPECT_TRUE(DeleteProfileChecked("Beta"));
    SelectRow("Alpha");
    DeleteProfile("Alpha");  // by another process meanwhile
    // No message is returned, and the active name is still cleared although there was nothing left
    // to remove.
    EXPECT_FALSE(profiles.Delete(Answer(true)));
    EXPECT_EQ(settings.ActiveProfile.trimmed(), "");
}

}  // namespace
