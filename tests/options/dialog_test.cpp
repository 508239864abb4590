// The options dialog driven like a user would, on the offscreen platform and
// a real hive.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "options/ResultColumnList.h"
#include "options/SizeLists.h"
#include "options/dialog/ColorPreviewBox.h"
#include "options/dialog/ColorSwatch.h"
#include "options/dialog/GuiPage.h"
#include "options/dialog/MessageDataPage.h"
#include "options/dialog/NetworkPage.h"
#include "options/dialog/NotificationPage.h"
#include "options/dialog/StandardDialogs.h"
#include "options/dialog/TracerouteDialog.h"
#include "options/dialog/frmOptions.h"
#include "scheduling/page/SchedulingPage.h"
#include "settings/Paths.h"
#include "settings/ProfileFields.h"
#include "settings/ProfileStore.h"
#include "settings/StoredText.h"
#include "settings/modRegistry.h"
#include "tests/options/DialogTestSupport.h"
#include "tests/options/FullProfile.h"
#include "tests/settings/FreshHive.h"

namespace {

// Raw registry checks build on this prefix. A profile's key is the prefix with the profile name
// appended directly, as in kRoot + "Night run", while the dialog's own settings such as
// ActiveProfile are read at the prefix itself.
const QString kRoot = QLatin1String(kRootKey);

// Types into a box as a user would: select what it holds, then the keys.
void TypeInto(QWidget& d, const char* name, const QString& text) {
    auto* box = Find<QLineEdit>(d, name);
    // A failed ASSERT returns from this helper alone. The calling test goes on with the failure
    // recorded, so later failures in the same test may just follow from this one.
    ASSERT_TRUE(box->isEnabled()) << name;
    box->selectAll();
    // An empty text sends no keys at all, which would leave the selected text standing. Backspace
    // deletes the selection instead.
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
    // The box's length limit cuts typed text, so the expectation is cut the same way: "12345"
    // typed into a box of two characters has to read "12".
    EXPECT_EQ(box->text(), text.left(box->maxLength())) << name;
}

// Gives each test a fresh hive, default records and a recorder that answers message boxes. A test
// usually opens the dialog, drives its controls by object name, then checks three places: the
// texts in answers, the settings member that the dialog works on, and the hive through
// LoadProfile() and LoadSettings(). The members outlive the dialogs, which are locals of the test
// bodies.
class OptionsDialog : public FreshHive {
  protected:
    void SetUp() override {
        FreshHive::SetUp();
        CheckVersion();
    }

    // A dialog opened on the process-wide instances, shown and active.
    std::unique_ptr<frmOptions> Open() {
        // The dialog works on the fixture's own records, not on copies: a test sees an accepted OK
        // in settings, and a change to settings while the dialog is open takes effect in it.
        auto d = std::make_unique<frmOptions>(settings, active);
        d->show();
        d->activateWindow();
        // Focus and key checks in the tests need a window that is really on screen, so opening
        // waits for that instead of going on right after show().
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        // Opening checks the task scheduler; where cron does not run, the
        // Scheduling page says so and stays disabled.
        for (const QString& text : answers.Take())
            EXPECT_TRUE(text.startsWith("Task Scheduler is not running!") ||
                        text.startsWith("Task Scheduler not installed!"))
                << text.toStdString();
        // Take() above has emptied the record, so whatever a test later finds in answers was shown
        // after opening.
        return d;
    }
    // Works on push buttons, check boxes and radio buttons alike. click() acts on the button
    // directly, so the page holding it need not be the current one.
    static void Click(QWidget& d, const char* name) {
        auto* b = Find<QAbstractButton>(d, name);
        // click() does nothing on a disabled button. Without this check a test would go on as if
        // the action had happened.
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    static QString Text(QWidget& d, const char* name) { return Find<QLineEdit>(d, name)->text(); }
    static bool Checked(QWidget& d, const char* name) {
        return Find<QAbstractButton>(d, name)->isChecked();
    }
    static void SelectProfile(QWidget& d, const QString& name) {
        auto* list = Find<QListWidget>(d, "lstProfiles");
        const auto items = list->findItems(name, Qt::MatchExactly);
        // Exactly one match is needed: first() must not be called on an empty list, and two
        // entries of one name would make the choice ambiguous.
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        list->setCurrentItem(items.first());
    }
    // Returns the names in the order shown, so comparing the result with a list checks the order
    // and the absence of extra entries too.
    static QStringList ListedProfiles(QWidget& d) {
        QStringList names;
        auto* list = Find<QListWidget>(d, "lstProfiles");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    // Switches the inner tabs of the profile panel, where 2 holds the GUI boxes and 4 is the
    // Network page. The dialog's own outer tabs are the separate widget "tsOptions".
    static void ShowPage(QWidget& d, int index) {
        Find<QTabWidget>(d, "tsProfiles")->setCurrentIndex(index);
    }
    // Writes a profile straight to the hive, past the dialog and its checks. Call it before Open()
    // when the profile has to be in the list from the start.
    static void Store(const ProfileSettings& p) {
        ASSERT_TRUE(SaveProfile(p, p.ProfileName.trimmed()));
    }

    AppSettings settings = NewSettings();
    ProfileSettings active = NewProfile();
    // Takes over the message boxes as soon as the fixture is built, so a box shown during Open()
    // is answered as well and cannot block the test.
    MessageAnswers answers;
};

// Types the record into every control of a new profile, as a user would.
void FillEveryPage(frmOptions& d, const ProfileSettings& p) {
    // Turns a field of any type into the text the hive would hold, then drops the surrounding
    // blanks, because text fields are padded to a fixed width.
    const auto Set = [&](const char* name, const auto& field) {
        TypeInto(d, name, StoredText::From(field).trimmed());
    };
    const auto Tick = [&](const char* name, bool checked) {
        // A click toggles, so the box is clicked just when its state differs from the wanted one.
        auto* box = Find<QAbstractButton>(d, name);
        if (box->isChecked() != checked)
            box->click();
    };
    QTest::keyClicks(Find<QLineEdit>(d, "txtProfileName"), p.ProfileName.trimmed());
    // Queue Settings
    Set("txtQueueManager", p.QueueManager);
    // The connection and channel names are typed before the connection type is chosen, because
    // choosing the server type disables both boxes and TypeInto() needs them enabled.
    Set("txtConnectionName", p.ConnectionName);
    Set("txtChannelName", p.ChannelName);
    Set("txtSenderQueue", p.SenderQueue);
    Set("txtRecieverQueue", p.RecieverQueue);
    // Server is chosen first in either case. For a client record this makes the second click a
    // real change back from server, which the names typed above have to survive.
    Find<QRadioButton>(d, "opServerConnection")->click();
    Find<QRadioButton>(d, p.Connectiontype == 1 ? "opServerConnection" : "opClientConnection")
        ->click();
    Tick("ckKeepConnection", p.KeepConnection);
    Tick("ckHaltExecution", p.HaltOnError);
    // Message Data
    Find<QComboBox>(d, "cbMessageSize")
        ->setCurrentIndex(IndexOfBytes(MessageSizes(), p.MessageDataSize));
    Tick("ckGenerateNewData", p.GenerateNewData);
    Tick("ckPresistent", p.PersistentData);
    Set("txtWaitInterval", p.WaitInterval);
    Set("txtExpiryInterval", p.ExpiryInterval);
    // GUI
    Set("txtNoOfConnects", p.NoOfPUT_GET);
    Set("txtNoShownIntervals", p.ShownIntervals);
    Set("txtInterval", p.MeasureWaitInterval);
    auto* columns = Find<QListWidget>(d, "lstVisibleResults");
    // One flag per row of the list, in the same order as the rows. The loop indexes both with one
    // counter, so there must be at least as many flags as rows.
    const QList<bool> checks = ColumnChecks(p.VisibleResultColumns);
    for (int i = 0; i < columns->count(); ++i)
        columns->item(i)->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
    Tick("ckAutoSaveResult", p.AutoSaveResult);
    // The number box is enabled only while automatic saving is ticked, so the tick above has to
    // come first, and the record has to have AutoSaveResult set.
    Set("txtAutoSaveNo", p.AutoSaveNo);
    auto* gui = d.findChild<GuiPage*>();
    // Each double click below takes one colour from the front of this queue, so its order (fore,
    // grid, back, scale) must match the order of the swatch names in the loop.
    std::deque<int32_t> colours = {p.ForeColor, p.GridColor, p.BackColor, p.ScaleColor};
    gui->chooseColor = [&colours](QWidget*, int32_t) {
        const int32_t c = colours.front();
        colours.pop_front();
        return std::optional<int32_t>(c);
    };
    for (const char* swatch : {"picForeColor", "picGridColor", "picBackColor", "picScaleTextColor"})
        QTest::mouseDClick(Find<ColorSwatch>(d, swatch), Qt::LeftButton);
    // Notification: the subject starts as the profile name; a blank answer
    // adds nothing.
    Tick("ckEnableNotification", p.EnableEMailNotification);
    EXPECT_EQ(Find<QLineEdit>(d, "txtEMailSubject")->text(), p.ProfileName.trimmed());
    auto* notification = d.findChild<NotificationPage*>();
    QStringList addresses = p.EMail.trimmed().split(", ");
    // Puts a blank answer in second place: "a, b" is offered as "a", then blanks, then "b". The
    // record therefore needs at least one address.
    addresses.insert(1, "   ");
    notification->askText = [&addresses](QWidget*, const QString& prompt) {
        EXPECT_EQ(prompt, "Add E-mail Address");
        return std::optional<QString>(addresses.takeFirst());
    };
    // Each click makes the page ask once, and each question takes one entry from the list, so the
    // loop ends when the last address has been handed out.
    while (!addresses.isEmpty())
        Find<QPushButton>(d, "cmdAddEMail")->click();
    Set("txtResponseLimit", p.ResponseLimit);
    // The subject was filled with the profile name when notification was ticked. It is replaced
    // here, so the stored subject shows that typed text wins over the automatic one.
    Set("txtEMailSubject", p.EMailSubject);
    // Network
    Tick("ckShowPing", p.ShowPingStatistics);
    // This box is disabled until the ping box is ticked, and it refuses file data and sizes above
    // 50k. Both the tick above and the message size chosen earlier must be in place, or the click
    // has no lasting effect.
    Tick("ckUseMessageData", p.UseMessageData);
    Set("txtPingAddress", p.PingAddress);
    Set("txtTimeout", p.PingTimeout);
    Set("txtTTL", p.PingTTL);
}

// What every control of the panel shows for the record.
void ExpectEveryPageShows(frmOptions& d, const ProfileSettings& p) {
    // Applies the same conversion and trimming as the typing side, so both sides of the comparison
    // have the same form.
    const auto Shows = [&](const char* name, const auto& field) {
        EXPECT_EQ(Find<QLineEdit>(d, name)->text(), StoredText::From(field).trimmed()) << name;
    };
    const auto Ticked = [&](const char* name, bool checked) {
        EXPECT_EQ(Find<QAbstractButton>(d, name)->isChecked(), checked) << name;
    };
    Shows("txtProfileName", p.ProfileName);
    Shows("txtQueueManager", p.QueueManager);
    Shows("txtConnectionName", p.ConnectionName);
    Shows("txtChannelName", p.ChannelName);
    Shows("txtSenderQueue", p.SenderQueue);
    Shows("txtRecieverQueue", p.RecieverQueue);
    // Covers client and server records. Type 1 is server and everything else is expected to show
    // as client, so a record with the AMQP type 3 cannot be checked with this function.
    Ticked("opClientConnection", p.Connectiontype != 1);
    Ticked("opServerConnection", p.Connectiontype == 1);
    EXPECT_EQ(Find<QLineEdit>(d, "txtChannelName")->isEnabled(), p.Connectiontype != 1);
    Ticked("ckKeepConnection", p.KeepConnection);
    Ticked("ckHaltExecution", p.HaltOnError);
    // The sign of MessageDataSize selects the source: zero or more is a size from the list, a
    // negative value means the data comes from a file. The path box further down is enabled in the
    // second case alone.
    Ticked("opMessageDataType0", p.MessageDataSize >= 0);
    EXPECT_EQ(Find<QComboBox>(d, "cbMessageSize")->currentText(), p.MessageDataDescr.trimmed());
    EXPECT_EQ(Find<QLineEdit>(d, "txtMessageDataFile")->isEnabled(), p.MessageDataSize < 0);
    Ticked("ckGenerateNewData", p.GenerateNewData);
    Ticked("ckPresistent", p.PersistentData);
    Shows("txtWaitInterval", p.WaitInterval);
    Shows("txtExpiryInterval", p.ExpiryInterval);
    Shows("txtNoOfConnects", p.NoOfPUT_GET);
    Shows("txtNoShownIntervals", p.ShownIntervals);
    Shows("txtInterval", p.MeasureWaitInterval);
    auto* columns = Find<QListWidget>(d, "lstVisibleResults");
    const QList<bool> checks = ColumnChecks(p.VisibleResultColumns);
    for (int i = 0; i < columns->count(); ++i)
        EXPECT_EQ(columns->item(i)->checkState() == Qt::Checked, checks[i]) << i;
    Ticked("ckAutoSaveResult", p.AutoSaveResult);
    EXPECT_EQ(Find<QLineEdit>(d, "txtAutoSaveNo")->isEnabled(), p.AutoSaveResult);
    Shows("txtAutoSaveNo", p.AutoSaveNo);
    EXPECT_EQ(Find<ColorSwatch>(d, "picForeColor")->Color(), p.ForeColor);
    EXPECT_EQ(Find<ColorSwatch>(d, "picGridColor")->Color(), p.GridColor);
    EXPECT_EQ(Find<ColorSwatch>(d, "picBackColor")->Color(), p.BackColor);
    EXPECT_EQ(Find<ColorSwatch>(d, "picScaleTextColor")->Color(), p.ScaleColor);
    // The preview has to follow the loaded record as well, not just colours picked by hand.
    EXPECT_EQ(Find<ColorPreviewBox>(d, "picExample")->Picture().back, p.BackColor);
    Ticked("ckEnableNotification", p.EnableEMailNotification);
    QStringList listed;
    auto* mails = Find<QListWidget>(d, "lstEMail");
    for (int i = 0; i < mails->count(); ++i)
        listed << mails->item(i)->text();
    // Comparing the joined text checks number, order and spelling of the addresses at once. The ",
    // " is the same separator that FillEveryPage() splits at.
    EXPECT_EQ(listed.join(", "), p.EMail.trimmed());
    Shows("txtResponseLimit", p.ResponseLimit);
    Shows("txtEMailSubject", p.EMailSubject);
    Ticked("ckShowPing", p.ShowPingStatistics);
    Ticked("ckUseMessageData", p.UseMessageData);
    EXPECT_EQ(Find<QComboBox>(d, "cbPingDataSize")->currentData().toInt(), p.PingDataSize);
    // The buffer size can be chosen only while ping is on and the size is not taken from the
    // message data.
    EXPECT_EQ(Find<QComboBox>(d, "cbPingDataSize")->isEnabled(),
              p.ShowPingStatistics && !p.UseMessageData);
    Shows("txtPingAddress", p.PingAddress);
    Shows("txtTimeout", p.PingTimeout);
    Shows("txtTTL", p.PingTTL);
}

// Checks the round trip in three steps: the texts in the hive after saving, the controls of a
// newly opened dialog, and the record after a second save without changes. A field lost at one
// step fails there, which tells storing faults from showing faults.
TEST_F(OptionsDialog, EveryPageFilledIsStoredAndShownAgain) {
    auto d = Open();
    EXPECT_EQ(d->windowTitle(), "Options");
    EXPECT_TRUE(ListedProfiles(*d).isEmpty());
    Click(*d, "cmdAddNewProfile");
    // An untouched new profile cannot be saved. The Click() after filling asserts that the button
    // has become enabled by then.
    EXPECT_FALSE(Find<QPushButton>(*d, "cmdSaveProfile")->isEnabled());
    FillEveryPage(*d, EveryFieldSet());
    Click(*d, "cmdSaveProfile");
    EXPECT_TRUE(answers.Take().isEmpty());

    // All 37 values as stored texts.
    ProfileSettings expected = EveryFieldSet();
    expected.ReconnectRequired = true;  // its queues differ from the active record's
    ForEachProfileField(expected, [&](const char* name, const auto& field) {
        EXPECT_EQ(GetRegValue(kRoot + "Night run", QLatin1String(name), "<none>"),
                  StoredText::From(field))
            << name;
    });
    EXPECT_EQ(ListedProfiles(*d), QStringList{"Night run"});
    // The first dialog is closed by hand because d = Open() builds and shows the new dialog before
    // the assignment destroys the old one.
    Click(*d, "cmdCancel");

    // Opened again, every control shows what was saved.
    d = Open();
    SelectProfile(*d, "Night run");
    Click(*d, "cmdEditProfile");
    // The name of a stored profile is locked while editing. New profiles and copies leave it open.
    EXPECT_FALSE(Find<QLineEdit>(*d, "txtProfileName")->isEnabled());
    ExpectEveryPageShows(*d, expected);
    // Saved unchanged, the profile keeps every value.
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(*LoadProfile("Night run"), expected);
    EXPECT_TRUE(answers.Take().isEmpty());
}

// A box takes only so many typed characters, but a stored value that is
// longer is shown and saved whole.
TEST_F(OptionsDialog, NumbersLongerThanTheirBoxesAreKept) {
    ProfileSettings p = NewProfile();
    p.ProfileName = "Wide";
    p.PingTimeout = 1000;  // what a stored profile without the value loads
    p.NoOfPUT_GET = 32767;
    p.ShownIntervals = 100;
    p.AutoSaveNo = -32768;
    p.ResponseLimit = 10000;
    p.MeasureWaitInterval = 2147483647;
    Store(p);
    // Set before Open(), because the dialog fills its boxes from the settings when it is opened.
    settings.PortNumber = 32767;
    auto d = Open();
    EXPECT_EQ(Text(*d, "txtPortNumber"), "32767");
    SelectProfile(*d, "Wide");
    Click(*d, "cmdEditProfile");
    EXPECT_EQ(Text(*d, "txtTimeout"), "1000");
    EXPECT_EQ(Text(*d, "txtNoShownIntervals"), "100");
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(answers.Take(), QStringList{});
    ProfileSettings saved = p;
    saved.Connectiontype = 2;        // shown as a client connection
    saved.ReconnectRequired = true;  // which the active record is not
    EXPECT_EQ(*LoadProfile("Wide"), saved);

    // Typed, the designed limit holds.
    Click(*d, "cmdAddNewProfile");
    Click(*d, "ckShowPing");
    auto* timeout = Find<QLineEdit>(*d, "txtTimeout");
    timeout->selectAll();
    QTest::keyClicks(timeout, "12345");
    // The limit of two characters holds for typed keys, while the stored 1000 was shown whole in
    // the same box above. A limit applied on loading would silently shorten stored values on the
    // next save.
    EXPECT_EQ(timeout->text(), "12");
}

TEST_F(OptionsDialog, ThePanelLocksTheFrameUntilSavedOrCancelled) {
    auto d = Open();
    auto* tabs = Find<QTabWidget>(*d, "tsOptions");
    EXPECT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(1), "Generate Setup Files");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(Find<QPushButton>(*d, "cmdOk")->isDefault());
    Click(*d, "cmdAddNewProfile");
    EXPECT_EQ(Find<QTabWidget>(*d, "tsProfiles")->currentIndex(), 0);
    EXPECT_FALSE(tabs->tabBar()->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*d, "cmdOk")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*d, "cmdCancel")->isEnabled());
    // Escape would normally reject a dialog and Return would press its default button, OK. Neither
    // may close the dialog while the panel holds unsaved entries.
    QTest::keyClick(d.get(), Qt::Key_Escape);
    QTest::keyClick(Find<QLineEdit>(*d, "txtProfileName"), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    // Zero is also the value of QDialog::Rejected, so the visibility check above is the one that
    // proves Escape was ignored. This line rules out that Return accepted the dialog.
    EXPECT_EQ(d->result(), 0);
    Click(*d, "cmdCancelProfile");
    EXPECT_TRUE(tabs->tabBar()->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*d, "cmdOk")->isEnabled());
    EXPECT_TRUE(ListProfiles().isEmpty());
    // Enter with the panel closed confirms like OK.
    QTest::keyClick(Find<QLineEdit>(*d, "txtSMTPServer"), Qt::Key_Return);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(LoadSettings().has_value());
}

TEST_F(OptionsDialog, CopyDeleteAndSetActiveWithOk) {
    ProfileSettings a = NewProfile();
    a.ProfileName = "A";
    a.QueueManager = "QMA";
    Store(a);
    ProfileSettings b = NewProfile();
    b.ProfileName = "B";
    Store(b);
    settings.ActiveProfile = "A";
    SaveSettings(settings);
    auto d = Open();
    EXPECT_EQ(Find<QLabel>(*d, "lActiveProfile")->text(), "A");
    // Copy needs a selected profile, and none is selected right after opening.
    EXPECT_FALSE(Find<QPushButton>(*d, "cmdCopyProfile")->isEnabled());

    SelectProfile(*d, "A");
    // Copying opens the panel with the source's values under a new name, here "Copy of A". Nothing
    // is stored until Save.
    Click(*d, "cmdCopyProfile");
    EXPECT_EQ(Text(*d, "txtProfileName"), "Copy of A");
    EXPECT_TRUE(Find<QLineEdit>(*d, "txtProfileName")->isEnabled());
    EXPECT_EQ(Text(*d, "txtQueueManager"), "QMA");
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(ListedProfiles(*d), (QStringList{"A", "B", "Copy of A"}));
    EXPECT_EQ(LoadProfile("Copy of A")->QueueManager.trimmed(), "QMA");

    // Delete asks first; Cancel keeps the profile.
    SelectProfile(*d, "B");
    answers.queued = {QMessageBox::Cancel};
    Click(*d, "cmdDeleteProfile");
    // The titles have to be read before Take(), which clears them together with the texts.
    EXPECT_EQ(answers.titles, QStringList{"Delete Profile"});
    EXPECT_EQ(answers.Take(), QStringList{"Really want to delete selected profile?"});
    EXPECT_TRUE(ProfileExists("B"));
    // B is still selected after the Cancel, and with the queue empty the recorder answers OK or
    // Yes, so this second click really deletes.
    Click(*d, "cmdDeleteProfile");
    EXPECT_EQ(answers.Take(), QStringList{"Really want to delete selected profile?"});
    EXPECT_FALSE(ProfileExists("B"));
    EXPECT_EQ(ListedProfiles(*d), (QStringList{"A", "Copy of A"}));
    // The buttons stay enabled with nothing selected.
    Click(*d, "cmdEditProfile");
    EXPECT_EQ(answers.Take(), QStringList{"You have to select a profile first."});

    SelectProfile(*d, "Copy of A");
    Click(*d, "cmdSetActiveProfile");
    EXPECT_EQ(Find<QLabel>(*d, "lActiveProfile")->text(), "Copy of A");
    EXPECT_EQ(LoadSettings()->ActiveProfile.trimmed(), "A");  // not before OK
    Click(*d, "cmdOk");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // OK carries the choice into the record in memory and into the hive. ForceNew is set along
    // with the changed active profile, and both places have to agree on it.
    EXPECT_EQ(settings.ActiveProfile.trimmed(), "Copy of A");
    EXPECT_TRUE(settings.ForceNew);
    EXPECT_EQ(LoadSettings()->ActiveProfile.trimmed(), "Copy of A");
    EXPECT_TRUE(LoadSettings()->ForceNew);
}

// Deleting takes effect at once and is not undone by Cancel. The active name must therefore be
// cleared in the hive as well, or it would go on naming a profile that no longer exists.
TEST_F(OptionsDialog, DeletingTheActiveProfileThenCancelLeavesNoneActive) {
    ProfileSettings a = NewProfile();
    a.ProfileName = "A";
    Store(a);
    settings.ActiveProfile = "A";
    SaveSettings(settings);
    auto d = Open();
    SelectProfile(*d, "A");
    Click(*d, "cmdDeleteProfile");
    // The active profile gets its own question, different from the one for other profiles.
    EXPECT_EQ(answers.Take(), QStringList{"Really want to delete the active profile?"});
    EXPECT_EQ(Find<QLabel>(*d, "lActiveProfile")->text(), "");
    Click(*d, "cmdCancel");
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_TRUE(settings.ForceNew);
    EXPECT_EQ(GetRegValue(kRoot, "ActiveProfile", "<none>"), "");
}

TEST_F(OptionsDialog, OpeningATwoMegabyteProfileWarnsOfBigMessages) {
    ProfileSettings big = NewProfile();
    big.ProfileName = "Big";
    // The sizes step by 1024 within the kByte rows, where "2 kByte" is 2048, and "2 MByte" is a
    // thousand times that: 2048000.
    big.MessageDataSize = 2048000;
    big.MessageDataDescr = "2 MByte";
    Store(big);
    auto d = Open();
    SelectProfile(*d, "Big");
    Click(*d, "cmdEditProfile");
    const QString warning =
        "Running KAVELIN with big messages will require large amounts of system resourses.\n"
        "Your system will appear slow while running.";
    EXPECT_EQ(answers.Take(), QStringList{warning});
    EXPECT_EQ(answers.titles, QStringList{});
    EXPECT_EQ(Find<QComboBox>(*d, "cbMessageSize")->currentText(), "2 MByte");
    // Choosing a size: only "1 MByte" and larger warn.
    Find<QComboBox>(*d, "cbMessageSize")->setCurrentIndex(11);
    EXPECT_TRUE(answers.Take().isEmpty());
    // Row 12 is the first that warns and row 11 the last that does not. Adding or removing a size
    // in front of them shifts these numbers.
    Find<QComboBox>(*d, "cbMessageSize")->setCurrentIndex(12);
    EXPECT_EQ(answers.Take(), QStringList{warning});
}

TEST_F(OptionsDialog, UseMessageDataRefusesFileDataAndBigSizes) {
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    auto* use = Find<QCheckBox>(*d, "ckUseMessageData");
    auto* buffer = Find<QComboBox>(*d, "cbPingDataSize");
    EXPECT_FALSE(use->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*d, "cmdPing")->isEnabled());
    Click(*d, "ckShowPing");
    EXPECT_TRUE(use->isEnabled() && buffer->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*d, "cmdTraceroute")->isEnabled());
    EXPECT_EQ(buffer->currentText(), "32 Byte");

    Click(*d, "opMessageDataType1");
    // The click does tick the box, but the page unticks it again after the message, so what counts
    // is the state after the click.
    use->click();
    EXPECT_FALSE(use->isChecked());
    EXPECT_EQ(answers.Take(), QStringList{"Message data from file not available..."});

    Click(*d, "opMessageDataType0");
    Find<QComboBox>(*d, "cbMessageSize")->setCurrentIndex(14);
    // Row 14 is large enough to bring up the big message warning. It is discarded here so that the
    // next check sees the 50k refusal alone.
    answers.Take();
    use->click();
    EXPECT_FALSE(use->isChecked());
    EXPECT_EQ(answers.Take(), QStringList{"Max buffersize is 50k"});

    // Row 3 is "2 kByte", well below the 50k limit. Once accepted, the buffer list shows that size
    // and is locked until the box is unticked.
    Find<QComboBox>(*d, "cbMessageSize")->setCurrentIndex(3);
    use->click();
    EXPECT_TRUE(use->isChecked());
    EXPECT_EQ(buffer->currentText(), "2 kByte");
    EXPECT_FALSE(buffer->isEnabled());
    use->click();
    EXPECT_TRUE(buffer->isEnabled());
    Click(*d, "ckShowPing");
    EXPECT_FALSE(buffer->isEnabled() || use->isEnabled());
}

TEST_F(OptionsDialog, TestPingAndTracerouteCarryThePageValues) {
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    auto* network = d->findChild<NetworkPage*>();
    // The spies record what the page sends out, while the dialog's own handling of the same
    // signals still runs and produces the refusals checked further down.
    QSignalSpy ping(network, &NetworkPage::testPingRequested);
    QSignalSpy trace(network, &NetworkPage::tracerouteRequested);
    Click(*d, "ckShowPing");
    // The surrounding blanks are deliberate: the page passes its texts on as typed, and trimming
    // is left to the receiver, as the traced host shows.
    TypeInto(*d, "txtPingAddress", " 127.0.0.1 ");
    TypeInto(*d, "txtTTL", "64 ");
    // A time-out that is no number makes Test Ping refuse, so the test never puts a ping on the
    // network.
    TypeInto(*d, "txtTimeout", "x");
    Find<QComboBox>(*d, "cbPingDataSize")->setCurrentIndex(1);
    Click(*d, "cmdPing");
    Find<QComboBox>(*d, "cbMessageSize")->setCurrentIndex(3);
    Click(*d, "ckUseMessageData");
    Click(*d, "cmdPing");
    // Row -1 leaves the message size unchosen. With the size taken from the message data, the
    // signal then carries -1 instead of a byte count.
    Find<QComboBox>(*d, "cbMessageSize")->setCurrentIndex(-1);
    Click(*d, "cmdPing");
    ASSERT_EQ(ping.size(), 3);
    // The arguments are address, TTL, time-out and size. The first three are raw texts, and just
    // the size is a number, 64 for row 1.
    EXPECT_EQ(ping[0], (QList<QVariant>{" 127.0.0.1 ", "64 ", "x", 64}));
    EXPECT_EQ(ping[1][3].toInt(), 2048);
    EXPECT_EQ(ping[2][3].toInt(), -1);
    // The dialog hands them to Test Ping, which refuses to send without a
    // whole time-out or a size.
    const QStringList refusals = answers.Take();
    ASSERT_EQ(refusals.size(), 3);
    EXPECT_TRUE(refusals[0].contains("Timeout")) << refusals[0].toStdString();
    EXPECT_TRUE(refusals[1].contains("Timeout")) << refusals[1].toStdString();
    EXPECT_TRUE(refusals[2].contains("No ping was sent")) << refusals[2].toStdString();

    // Traceroute opens its window for the page's host; closing it ends the trace.
    QString tracedHost;
    QTimer closer;
    closer.setInterval(20);
    // The click on Traceroute does not return while its window is open, so the window has to be
    // closed from a timer that fires inside that wait. A repeating timer also copes with a window
    // that is not yet visible at the first tick.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<TracerouteDialog*>(w); dialog && dialog->isVisible()) {
                tracedHost = dialog->Host();
                dialog->reject();
            }
        }
    });
    closer.start();
    Click(*d, "cmdTraceroute");
    closer.stop();
    ASSERT_EQ(trace.size(), 1);
    EXPECT_EQ(trace[0][0].toString(), " 127.0.0.1 ");
    EXPECT_EQ(tracedHost, "127.0.0.1");
}

TEST_F(OptionsDialog, NotificationTakesTheDefaultAddressUntilOneIsAdded) {
    auto d = Open();
    Find<QTabWidget>(*d, "tsOptions")->setCurrentIndex(3);
    // The address is typed on the Mail page and not confirmed with OK. The panel has to use it all
    // the same, with its blanks removed.
    TypeInto(*d, "txtDefaultEMail", " ops@x ");
    Find<QTabWidget>(*d, "tsOptions")->setCurrentIndex(0);
    Click(*d, "cmdAddNewProfile");
    QTest::keyClicks(Find<QLineEdit>(*d, "txtProfileName"), "Mailer");
    auto* notification = d->findChild<NotificationPage*>();
    EXPECT_FALSE(Find<QPushButton>(*d, "cmdAddEMail")->isEnabled());
    Click(*d, "ckEnableNotification");
    EXPECT_TRUE(Find<QPushButton>(*d, "cmdAddEMail")->isEnabled());
    EXPECT_EQ(notification->RecipientsText(), "ops@x");
    // The default address stands in for an empty list without becoming an entry of it. Saving
    // still writes it into the profile.
    EXPECT_EQ(Find<QListWidget>(*d, "lstEMail")->count(), 0);
    EXPECT_EQ(Text(*d, "txtEMailSubject"), "Mailer");
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(LoadProfile("Mailer")->EMail.trimmed(), "ops@x");

    // Once stored it is a recipient like any other.
    SelectProfile(*d, "Mailer");
    Click(*d, "cmdEditProfile");
    notification->askText = [](QWidget*, const QString&) { return std::optional<QString>("x@y"); };
    Click(*d, "cmdAddEMail");
    // The stored address is now a real entry, so the new one is added after it. In a profile that
    // has no entry yet, the added address replaces the default instead, as the end of this test
    // shows.
    EXPECT_EQ(notification->RecipientsText(), "ops@x, x@y");
    auto* list = Find<QListWidget>(*d, "lstEMail");
    list->setCurrentRow(0);
    Click(*d, "cmdRemoveEMail");
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(notification->RecipientsText(), "x@y");
    // Unchecked keeps the values; with the subject setting off nothing is
    // filled in.
    settings.UseProfileNameAsSubject = false;
    TypeInto(*d, "txtEMailSubject", "");
    Click(*d, "ckEnableNotification");
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(*d, "txtEMailSubject")->isEnabled());
    Click(*d, "ckEnableNotification");
    // With the setting on, ticking would have put the profile name here, as it did with "Mailer"
    // above. The setting is read at the moment of ticking, not when the dialog opens.
    EXPECT_EQ(Text(*d, "txtEMailSubject"), "");
    EXPECT_EQ(notification->RecipientsText(), "x@y");
    Click(*d, "cmdCancelProfile");

    // A new profile: the default address stands in until one is added.
    Click(*d, "cmdAddNewProfile");
    Click(*d, "ckEnableNotification");
    EXPECT_EQ(notification->RecipientsText(), "ops@x");
    Click(*d, "cmdAddEMail");
    EXPECT_EQ(notification->RecipientsText(), "x@y");
}

TEST_F(OptionsDialog, TheThreeGuiBoxesAreCheckedOnLeaving) {
    auto d = Open();
    // A widget reports focus only in the active window, so without this the focus waits below
    // could run out.
    QApplication::setActiveWindow(d.get());
    Click(*d, "cmdAddNewProfile");
    ShowPage(*d, 2);
    auto* elsewhere = Find<QLineEdit>(*d, "txtAutoSaveNo");
    // This box is disabled while automatic saving is off, and a disabled box cannot take the
    // focus. It is enabled by hand to serve as a neutral place whose own leaving is not checked.
    elsewhere->setEnabled(true);
    const auto moveFocus = [](QLineEdit* to) {
        to->setFocus(Qt::TabFocusReason);
        // The wait ends as soon as the target has had the focus. A refusal then pulls the focus
        // back during the short wait that follows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return to->hasFocus(); }, 2000));
        QTest::qWait(10);  // the check runs once the focus has moved
    };
    struct Case {
        const char* box;
        const char* text;
        const char* message;
    };
    // An empty message marks a case that must be accepted. A blank is refused for the shown
    // intervals but allowed for the number of connects.
    for (const Case& c : {Case{"txtNoShownIntervals", "0", "Value must be numeric and > 0."},
                          Case{"txtNoShownIntervals", "", "Value must be numeric."},
                          Case{"txtInterval", "abc", "Value must be numeric."},
                          Case{"txtInterval", "-4", "You must enter a numeric value > 0."},
                          Case{"txtNoOfConnects", "1x", "Value must be numeric."},
                          Case{"txtNoOfConnects", "", ""}, Case{"txtInterval", "10", ""}}) {
        SCOPED_TRACE(c.box + std::string(" ") + c.text);
        // Valid values in the three boxes keep each case apart from the last one. A refused box is
        // left empty and focused, so without the reset, leaving it would bring up its message
        // again.
        for (const char* name : {"txtNoOfConnects", "txtNoShownIntervals", "txtInterval"})
            Find<QLineEdit>(*d, name)->setText("5");
        moveFocus(elsewhere);
        auto* box = Find<QLineEdit>(*d, c.box);
        moveFocus(box);
        // setText() alone triggers no check. The check comes with the move to the other box on the
        // next line.
        box->setText(QString::fromLatin1(c.text));
        moveFocus(elsewhere);
        if (*c.message) {
            EXPECT_EQ(answers.Take(), QStringList{c.message});
            EXPECT_EQ(box->text(), "");
            EXPECT_TRUE(box->hasFocus());
        } else {
            EXPECT_EQ(answers.Take(), QStringList{});
            EXPECT_EQ(box->text(), c.text);
        }
    }
    // Leaving by choosing another page comes back to the box.
    auto* interval = Find<QLineEdit>(*d, "txtInterval");
    moveFocus(interval);
    interval->setText("0");
    ShowPage(*d, 4);
    // Gives the check time to run after the page has changed. It then has to undo the change and
    // put the focus back into the box.
    QTest::qWait(20);
    EXPECT_EQ(answers.Take(), QStringList{"You must enter a numeric value > 0."});
    EXPECT_EQ(Find<QTabWidget>(*d, "tsProfiles")->currentIndex(), 2);
    EXPECT_TRUE(interval->hasFocus());
    interval->setText("10");
    moveFocus(elsewhere);

    // Two refused boxes do not pass the message back and forth.
    Find<QLineEdit>(*d, "txtInterval")->setText("0");
    auto* shown = Find<QLineEdit>(*d, "txtNoShownIntervals");
    shown->setText("0");
    moveFocus(shown);
    // Leaving the first box is refused and the focus is pulled back, which in turn leaves the
    // second box with its own bad value. One message, from the first box, shows that this return
    // is not checked again.
    moveFocus(Find<QLineEdit>(*d, "txtInterval"));
    QTest::qWait(50);
    EXPECT_EQ(answers.Take(), QStringList{"Value must be numeric and > 0."});
    EXPECT_TRUE(shown->hasFocus());

    // Cancel of the panel stores nothing, so there is nothing to refuse.
    shown->setText("x");
    Click(*d, "cmdCancelProfile");
    QTest::qWait(20);
    EXPECT_EQ(answers.Take(), QStringList{});
}

TEST_F(OptionsDialog, SaveRefusesABoxThatDoesNotFitAndShowsIt) {
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    QTest::keyClicks(Find<QLineEdit>(*d, "txtProfileName"), "P");
    Click(*d, "ckShowPing");
    // The box accepts the letter while typing, so the range check on Save has to catch it.
    TypeInto(*d, "txtTTL", "12a");
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(answers.Take(),
              QStringList{"\"TTL\" on the Network page must be a whole number from 1 to 255."});
    // The refused box is on page 4 while the panel was on another page. Save brings that page up
    // so the user sees what to correct.
    EXPECT_EQ(Find<QTabWidget>(*d, "tsProfiles")->currentIndex(), 4);
    EXPECT_TRUE(Find<QWidget>(*d, "picProfileBaseFrame")->isVisible());
    EXPECT_TRUE(ListProfiles().isEmpty());
    TypeInto(*d, "txtTTL", "128");
    EXPECT_EQ(Text(*d, "txtTTL"), "128");
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(answers.Take(), QStringList{});
    EXPECT_EQ(ListProfiles(), QStringList{"P"});
}

TEST_F(OptionsDialog, AStoreThatRefusesTheProfileKeepsThePanelOpen) {
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    // Blanks are enough to enable Save, so the refusal comes from the store and not from the
    // button.
    QTest::keyClicks(Find<QLineEdit>(*d, "txtProfileName"), "   ");
    Click(*d, "cmdSaveProfile");
    const QStringList shown = answers.Take();
    ASSERT_EQ(shown.size(), 1);
    // Just the fixed beginning is compared, since the reason after the colon is supplied by the
    // store.
    EXPECT_TRUE(shown[0].startsWith("The profile \"   \" was not saved: "))
        << shown[0].toStdString();
    EXPECT_TRUE(Find<QWidget>(*d, "picProfileBaseFrame")->isVisible());
    EXPECT_EQ(Text(*d, "txtProfileName"), "   ");
}

TEST_F(OptionsDialog, APortOutsideItsRangeKeepsTheDialogOpen) {
    auto d = Open();
    auto* tabs = Find<QTabWidget>(*d, "tsOptions");
    tabs->setCurrentIndex(3);
    TypeInto(*d, "txtSMTPServer", " mail ");
    // 99999 fits the box's five characters but exceeds 65535, so the range check has to catch it
    // and not the length limit.
    TypeInto(*d, "txtPortNumber", "99999");
    // Moves away from the Mail page so that the check for tab 3 below proves the dialog switched
    // back by itself.
    tabs->setCurrentIndex(0);
    Click(*d, "cmdOk");
    EXPECT_EQ(
        answers.Take(),
        QStringList{"\"Port number\" on the Mail page must be a whole number from 1 to 65535."});
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_EQ(Find<QLineEdit>(*d, "txtPortNumber")->maxLength(), 5);
    // A refused OK takes over nothing, not even the valid server name typed on the same page.
    EXPECT_EQ(settings.SMTPServer.trimmed(), "");
    TypeInto(*d, "txtPortNumber", "2525");
    Click(*d, "cmdOk");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(LoadSettings()->PortNumber, 2525);
    // The typed blanks are kept in the record: six typed characters, then the first blank of the
    // padding. Trimming happens when the box is filled again.
    EXPECT_EQ(settings.SMTPServer.full().left(7), " mail  ");
    d = Open();
    EXPECT_EQ(Text(*d, "txtSMTPServer"), "mail");
    EXPECT_EQ(Text(*d, "txtPortNumber"), "2525");

    // Ports above the 16-bit signed range store and load too.
    Find<QTabWidget>(*d, "tsOptions")->setCurrentIndex(3);
    // 53245 lies between 32767 and 65535, so it would come back negative if the value passed
    // through a signed 16-bit number.
    TypeInto(*d, "txtPortNumber", "53245");
    Click(*d, "cmdOk");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(LoadSettings()->PortNumber, 53245);
    d = Open();
    EXPECT_EQ(Text(*d, "txtPortNumber"), "53245");
}

// A setup-script value refused on OK brings its own page up, with the cursor in the box.
TEST_F(OptionsDialog, ASetupScriptValueRefusedOnOkShowsItsBox) {
    auto d = Open();
    auto* tabs = Find<QTabWidget>(*d, "tsOptions");
    auto* remoteIP = Find<QLineEdit>(*d, "txtRemoteIP");
    // The blank inside the name makes it an invalid host name, while the dotted name further down
    // is accepted.
    remoteIP->setText("far host");
    tabs->setCurrentIndex(3);
    Click(*d, "cmdOk");
    const QStringList shown = answers.Take();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("RemoteIP \"far host\" is not a host name"));
    EXPECT_TRUE(d->isVisible());
    // Asks which page holds the box instead of comparing a tab number, so the check survives a new
    // tab order.
    EXPECT_TRUE(tabs->currentWidget()->isAncestorOf(remoteIP));
    EXPECT_TRUE(remoteIP->hasFocus());
    EXPECT_EQ(LoadSettings()->RemoteIP.trimmed(), "");
    remoteIP->setText("far.example.org");
    Click(*d, "cmdOk");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(LoadSettings()->RemoteIP.trimmed(), "far.example.org");
}

TEST_F(OptionsDialog, ColoursAndTheirPreview) {
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    ShowPage(*d, 2);
    auto* gui = d->findChild<GuiPage*>();
    int32_t offered = -1;
    gui->chooseColor = [&offered](QWidget*, int32_t current) {
        offered = current;
        // The red part is in the lowest byte: 0x0000FF is red, 32768 (0x008000) is a medium green,
        // 65280 (0x00FF00) is full green and 65535 (0x00FFFF) is yellow.
        return std::optional<int32_t>(0x0000FF);  // red
    };
    QTest::mouseDClick(Find<ColorSwatch>(*d, "picBackColor"), Qt::LeftButton);
    // The chooser is handed the swatch's present colour to start from, which is 0, black, for the
    // background. The -1 from before would show that it was never called.
    EXPECT_EQ(offered, 0);
    gui->chooseColor = [](QWidget*, int32_t) { return std::optional<int32_t>(); };  // cancelled
    QTest::mouseDClick(Find<ColorSwatch>(*d, "picGridColor"), Qt::LeftButton);
    EXPECT_EQ(Find<ColorSwatch>(*d, "picGridColor")->Color(), 32768);
    // From the keyboard: Tab reaches a swatch, Space or Enter asks as well.
    int asked = 0;
    gui->chooseColor = [&asked](QWidget*, int32_t) {
        ++asked;
        return std::optional<int32_t>();
    };
    auto* scale = Find<ColorSwatch>(*d, "picScaleTextColor");
    EXPECT_TRUE(scale->focusPolicy() & Qt::TabFocus);
    scale->setFocus();
    QTest::keyClick(scale, Qt::Key_Space);
    QTest::keyClick(scale, Qt::Key_Return);
    QTest::keyClick(scale, Qt::Key_A);
    // Space and Return each ask once, and the letter must not ask, hence two.
    EXPECT_EQ(asked, 2);

    auto* preview = Find<ColorPreviewBox>(*d, "picExample");
    EXPECT_EQ(preview->size(), QSize(81, 65));
    const QImage picture = preview->grab().toImage();
    // Reads single pixels from the drawn preview, so these positions hold for the fixed size of 81
    // by 65 checked above. A changed layout of grid or line needs new coordinates.
    EXPECT_EQ(picture.pixelColor(4, 60), QColor(255, 0, 0));   // background
    EXPECT_EQ(picture.pixelColor(32, 60), QColor(0, 128, 0));  // a vertical grid line
    EXPECT_EQ(picture.pixelColor(70, 32), QColor(0, 128, 0));  // a horizontal one
    EXPECT_EQ(picture.pixelColor(16, 16), QColor(0, 255, 0));  // the line's first point

    Click(*d, "cmdResetColors");
    EXPECT_EQ(Find<ColorSwatch>(*d, "picBackColor")->Color(), 0);
    EXPECT_EQ(preview->grab().toImage().pixelColor(4, 60), QColor(0, 0, 0));
    QTest::keyClicks(Find<QLineEdit>(*d, "txtProfileName"), "Colours");
    Click(*d, "cmdSaveProfile");
    const auto saved = LoadProfile("Colours");
    // The red background was reset before saving, so the four default colours have to arrive in
    // the hive.
    EXPECT_EQ(
        QList<int32_t>({saved->ForeColor, saved->GridColor, saved->BackColor, saved->ScaleColor}),
        QList<int32_t>({65280, 32768, 0, 65535}));
}

TEST_F(OptionsDialog, BrowseFillsThePathBox) {
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    auto* page = d->findChild<MessageDataPage*>();
    EXPECT_FALSE(Find<QPushButton>(*d, "cmdBrowseFile")->isEnabled());
    Click(*d, "opMessageDataType1");
    QString folder;
    // The hook stands in for the file dialog and records the folder it is offered, which is the
    // data folder as long as no path has been chosen.
    page->chooseFile = [&folder](QWidget*, const QString& start) {
        folder = start;
        return QStringLiteral("/data/message.txt");
    };
    Click(*d, "cmdBrowseFile");
    EXPECT_EQ(folder, DataFolder());
    EXPECT_EQ(Text(*d, "txtMessageDataFile"), "/data/message.txt");
    // A path of 301 characters is refused with one message, and the box keeps the path it had.
    page->chooseFile = [](QWidget*, const QString&) { return "/" + QString(300, 'x'); };
    Click(*d, "cmdBrowseFile");
    EXPECT_EQ(answers.Take().size(), 1);
    EXPECT_EQ(Text(*d, "txtMessageDataFile"), "/data/message.txt");
    QTest::keyClicks(Find<QLineEdit>(*d, "txtProfileName"), "File");
    Click(*d, "cmdSaveProfile");
    // A file path has no field of its own here: it is stored in the size description behind a
    // fixed prefix.
    EXPECT_EQ(LoadProfile("File")->MessageDataDescr.trimmed(),
              "Data From File : /data/message.txt");
}

// The real file dialog behind "Browse ...": a name that does not exist yet
// is created once the user agrees.
TEST_F(OptionsDialog, TheOpenFileDialogOffersToCreateAMissingFileAndNoReturnsToIt) {
    const QString path = QDir::tempPath() + "/kavelin-message.txt";
    // A file left by an earlier run would exist already, and the question about creating it would
    // not come up.
    QFile::remove(path);
    int shown = 0;
    QTimer poll;
    // ChooseMessageDataFile() blocks until the dialog is done, so the dialog is operated from a
    // timer that fires during that wait.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The name is typed: selectFile() leaves a focused name box as it is.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            ++shown;
            EXPECT_EQ(dialog->windowTitle(), "Open File");
            // Qt's own dialog is needed because its name box can be found as a child widget, which
            // a native dialog does not offer.
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    poll.start(10);
    // No to the question returns to the file dialog; Yes there creates it.
    answers.queued = {QMessageBox::No, QMessageBox::Yes};
    EXPECT_EQ(ChooseMessageDataFile(nullptr, QDir::tempPath()), path);
    poll.stop();
    // The first pass ends with No and brings the dialog back, the second ends with Yes and creates
    // the file: two dialogs and two questions.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(answers.Take().size(), 2);
    EXPECT_TRUE(QFile::exists(path));
    QFile::remove(path);
}

TEST_F(OptionsDialog, SavingOverAStoredProfileAsksFirst) {
    ProfileSettings stored = NewProfile();
    stored.ProfileName = "Night";
    // A value that a new profile does not have, so that reading the profile back tells the stored
    // record from its replacement.
    stored.AutoSaveNo = 7;
    stored.ResponseLimit = 900;
    Store(stored);
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    // Differs from the stored name in case alone. It still counts as the same profile, and the
    // question quotes the stored spelling.
    TypeInto(*d, "txtProfileName", "NIGHT");
    answers.queued = {QMessageBox::No};
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(answers.Take(),
              QStringList{"A profile named \"Night\" exists already. Replace it with this one?"});
    EXPECT_EQ(LoadProfile("Night")->AutoSaveNo, 7) << "No keeps the stored profile";
    EXPECT_TRUE(Find<QWidget>(*d, "picProfileBaseFrame")->isVisible());

    answers.queued = {QMessageBox::Yes};
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(answers.Take().size(), 1);
    // The record was saved as "NIGHT" and is read back as "Night", since either spelling reaches
    // the same profile.
    EXPECT_NE(LoadProfile("Night")->AutoSaveNo, 7) << "Yes replaces it";
    EXPECT_FALSE(Find<QWidget>(*d, "picProfileBaseFrame")->isVisible());

    // Editing a profile saves over itself without a question.
    SelectProfile(*d, ListedProfiles(*d).first());
    Click(*d, "cmdEditProfile");
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(answers.Take(), QStringList{});
}

// A window manager shows the buttons the hints ask for: a dialog has only
// its close button, which cancels.
TEST_F(OptionsDialog, TheDialogHasACloseButtonOnly) {
    auto d = Open();
    const Qt::WindowFlags flags = d->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Closing the window has to count as Cancel, so the result must be Rejected.
    EXPECT_TRUE(d->close());
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(OptionsDialog, ABackslashInAProfileNameIsRefused) {
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    // A backslash separates levels in a registry path. As the name becomes part of the profile's
    // key, "Sub\Name" would address a key "Name" below a key "Sub".
    TypeInto(*d, "txtProfileName", "Sub\\Name");
    Click(*d, "cmdSaveProfile");
    EXPECT_EQ(answers.Take(),
              QStringList{"The profile name \"Sub\\Name\" cannot hold a backslash (\\)."});
    EXPECT_TRUE(ListProfiles().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>(*d, "txtProfileName")->hasFocus());
}

}  // namespace

TEST_F(OptionsDialog, TheSetupFilesPageShowsTheStoredNamesAndOkStoresThem) {
    settings.LocalQueueManager = QStringLiteral("QM1");
    settings.RemoteQueueManager = QStringLiteral("QUEUEMANAGER2");
    settings.LocalIP = QStringLiteral("host1");
    settings.RemoteIP = QStringLiteral("host2");
    SaveSettings(settings);  // as loaded: OK stores only what the dialog changes
    auto d = Open();
    auto* tabs = Find<QTabWidget>(*d, "tsOptions");
    // Fixes the position of the Scheduling page. The tests switch the outer tabs by number, so a
    // changed order would make them work on the wrong page.
    EXPECT_NE(qobject_cast<SchedulingPage*>(tabs->widget(2)), nullptr);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(Text(*d, "txtLocalQM"), "QM1");
    // Of the thirteen characters given above, the page shows the first seven.
    EXPECT_EQ(Text(*d, "txtRQM"), "QUEUEMA");
    EXPECT_TRUE(Find<QPushButton>(*d, "cmdGenerateScript")->isEnabled());
    TypeInto(*d, "txtRemoteIP", "host3");
    Click(*d, "cmdCancel");
    // The typed host must not reach the record in memory either, since the next dialog is opened
    // on that same record.
    EXPECT_EQ(settings.RemoteIP.trimmed(), "host2");

    d = Open();
    Find<QTabWidget>(*d, "tsOptions")->setCurrentIndex(1);
    TypeInto(*d, "txtRemoteIP", "host3");
    Click(*d, "cmdOk");
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(LoadSettings()->RemoteIP.trimmed(), "host3");
    EXPECT_EQ(LoadSettings()->LocalQueueManager.trimmed(), "QM1");
}

TEST_F(OptionsDialog, AnAmqpBrokerTakesAUrlAndNoChannel) {
    auto d = Open();
    Click(*d, "cmdAddNewProfile");
    TypeInto(*d, "txtProfileName", "Rabbit");
    auto* label = Find<QLabel>(*d, "lblConnectionName");
    // The server type disables the connection name, so choosing AMQP next has to enable it again.
    // Starting from client would not show that.
    Click(*d, "opServerConnection");
    EXPECT_FALSE(Find<QLineEdit>(*d, "txtConnectionName")->isEnabled());
    Click(*d, "opAmqpConnection");
    EXPECT_TRUE(Find<QLineEdit>(*d, "txtConnectionName")->isEnabled());
    EXPECT_EQ(label->text(), "Broker URL (amqp://host:port)");
    EXPECT_FALSE(Find<QLineEdit>(*d, "txtChannelName")->isEnabled());
    TypeInto(*d, "txtConnectionName", "amqp://127.0.0.1:5672");
    Click(*d, "cmdSaveProfile");
    const auto saved = LoadProfile("Rabbit");
    ASSERT_TRUE(saved);
    // Type 3 is the AMQP broker, next to 1 for server and 2 for client.
    EXPECT_EQ(saved->Connectiontype, 3);
    EXPECT_EQ(saved->ConnectionName.trimmed(), "amqp://127.0.0.1:5672");

    SelectProfile(*d, "Rabbit");
    Click(*d, "cmdEditProfile");
    EXPECT_TRUE(Checked(*d, "opAmqpConnection"));
    EXPECT_FALSE(Find<QLineEdit>(*d, "txtChannelName")->isEnabled());
    // Going back to client has to undo both changes that AMQP makes, the other label and the
    // disabled channel box.
    Click(*d, "opClientConnection");
    EXPECT_TRUE(Find<QLineEdit>(*d, "txtChannelName")->isEnabled());
    EXPECT_EQ(label->text(), "Connection name");
}
