// The Generate Setup Files page on its own, driven through QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "options/SetupScripts.h"
#include "options/dialog/SetupScriptsPage.h"
#include "periphery/DialogMessages.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "tests/net/QtPrinters.h"

namespace {

// An unopenable file yields the text "<missing>" instead of an empty array, so a failed save
// cannot pass for an empty file. Two missing files do compare equal, though, so a test that
// compares two results needs a second check on the content.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Starts from NewSettings() so that the fields a test does not name keep their defaults. The four
// values are stored as given, blanks included, which lets tests see what the page trims.
AppSettings Stored(const QString& local, const QString& remote, const QString& localIP,
                   const QString& remoteIP) {
    AppSettings s = NewSettings();
    s.LocalQueueManager = local;
    s.RemoteQueueManager = remote;
    s.LocalIP = localIP;
    s.RemoteIP = remoteIP;
    return s;
}

// Replaces the two places where the page would wait for a user. Message boxes are answered with Ok
// and their text collected in messages; save dialogs are recorded in dialogs and answered from
// answers. A test fills answers before it clicks Save, then checks what was collected.
class Page : public ::testing::Test {
  protected:
    void SetUp() override {
        // The answerer is set outside the fixture object but captures this, so it must not outlive
        // the test. TearDown replaces it with an empty one.
        DialogMessages::SetAnswerer([this](const DialogMessages::Box& box) {
            messages << box.text;
            return QMessageBox::Ok;
        });
        // The page has set up the dialog completely by the time it calls this, so its properties
        // can be read without showing it. The returned string takes the place of the user's
        // choice.
        page.runSaveDialog = [this](QFileDialog& dialog) {
            dialogs << Offer{dialog.windowTitle(),
                             dialog.directory().absolutePath(),
                             dialog.selectedFiles().value(0),
                             dialog.defaultSuffix(),
                             dialog.nameFilters(),
                             dialog.acceptMode(),
                             dialog.testOption(QFileDialog::DontUseNativeDialog) &&
                                 !dialog.testOption(QFileDialog::DontConfirmOverwrite),
                             dialog.parentWidget()};
            // When the list has run out the result is an empty path, the same as a cancelled
            // dialog. A test that expects files must therefore supply one path per dialog.
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        page.resize(540, 440);
        // The page has to be on screen before a test starts, because the tests depend on keyboard
        // focus, mouse clicks and isVisible().
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    void TearDown() override { DialogMessages::SetAnswerer({}); }

    // Fill puts the settings into the boxes and FinishOpening completes the opening. Tests go
    // through both, so they start from the state a user would see.
    void Open(const AppSettings& s) {
        page.Fill(s);
        page.FinishOpening();
    }
    // Types into a box that has the focus, then moves the focus on.
    void Type(QLineEdit* box, const QString& text) {
        // The text goes in as key events, so the box's length limit applies as it does for a user.
        // The focus stays in the box afterwards; a test that needs the effect of leaving it calls
        // Leave.
        box->setFocus();
        box->selectAll();
        // The explicit Delete matters when text is empty: keyClicks then sends nothing, and the
        // selected old text would otherwise remain.
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    // Losing the focus is what makes the page decide again whether Generate is available.
    // Processing events lets anything queued by that take effect before the test looks.
    void Leave(QLineEdit* box) {
        box->clearFocus();
        QApplication::processEvents();
    }

    // Holds copies of the dialog's properties, so the checks after the click do not depend on the
    // dialog still existing.
    struct Offer {
        QString title, folder, proposed, suffix;
        QStringList filters;
        QFileDialog::AcceptMode mode;
        // True only if Qt's own dialog is requested and the overwrite question has not been
        // switched off; either one missing makes it false.
        bool nonNativeAndAsksBeforeOverwriting;
        QWidget* parent;
    };
    SetupScriptsPage page{nullptr};
    QStringList messages;
    QList<Offer> dialogs;
    QStringList answers;  // one path per save dialog, "" cancels
};

TEST_F(Page, OpensWithTheStoredNamesTheirShortNamesAndCaptions) {
    // The blanks around three of these values check that opening trims them. The second name is
    // longer than a short name may be: QUEUEMANAGER2 is cut to its first seven characters,
    // QUEUEMA, while the tab caption keeps it whole.
    Open(Stored("  QM1 ", "QUEUEMANAGER2", " host1", "host2 "));
    EXPECT_EQ(page.txtLocalQM->text(), "QM1");
    EXPECT_EQ(page.txtLocalIP->text(), "host1");
    EXPECT_EQ(page.txtRemoteIP->text(), "host2");
    EXPECT_EQ(page.txtLQM->text(), "QM1");
    EXPECT_EQ(page.txtRQM->text(), "QUEUEMA");
    EXPECT_EQ(page.tsScripts->tabText(0), "Local Script ( QM1 )");
    EXPECT_EQ(page.tsScripts->tabText(1), "Remote Script ( QUEUEMANAGER2 )");
    EXPECT_EQ(page.tsScripts->tabBar()->tabData(0).toString(), "keyLocal");
    EXPECT_EQ(page.tsScripts->tabBar()->tabData(1).toString(), "keyRemote");
    EXPECT_EQ(page.tsScripts->currentIndex(), 0);
    EXPECT_TRUE(page.ckAcceptQM->isChecked());
    EXPECT_FALSE(page.txtLQM->isEnabled());
    EXPECT_FALSE(page.lRQM->isEnabled());
    EXPECT_TRUE(page.cmdGenerateScript->isEnabled());
    // There is nothing to save until Generate has run, so Save starts disabled even though the
    // names are complete.
    EXPECT_FALSE(page.cmdSaveScripts->isEnabled());
    EXPECT_TRUE(page.txtScript[0]->toPlainText().isEmpty());
    EXPECT_EQ(page.txtLocalQM->maxLength(), 48);
    EXPECT_EQ(page.txtRemoteIP->maxLength(), 50);
    EXPECT_EQ(page.txtRQM->maxLength(), 7);
}

TEST_F(Page, AnEmptyStoredNameLeavesTheCaptionAndGenerateStaysOff) {
    Open(Stored("", "QM2", "host1", "host2"));
    // On opening, an empty name gives the bare caption without parentheses. This differs from a
    // name cleared later, which leaves "Local Script (  )".
    EXPECT_EQ(page.tsScripts->tabText(0), "Local Script");
    EXPECT_EQ(page.txtLQM->text(), "");
    EXPECT_EQ(page.tsScripts->tabText(1), "Remote Script ( QM2 )");
    EXPECT_FALSE(page.cmdGenerateScript->isEnabled());
}

TEST_F(Page, ShortNamesFollowTheQueueManagerNamesEvenWhenTypedByHand) {
    Open(Stored("QM1", "QM2", "h1", "h2"));
    QTest::mouseClick(page.ckAcceptQM, Qt::LeftButton);
    EXPECT_FALSE(page.ckAcceptQM->isChecked());
    EXPECT_TRUE(page.txtLQM->isEnabled());
    EXPECT_TRUE(page.lLQM->isEnabled());
    EXPECT_TRUE(page.txtRQM->isEnabled());
    Type(page.txtLQM, "OWNNAME9");  // seven characters fit
    EXPECT_EQ(page.txtLQM->text(), "OWNNAME");
    // Checking the box again neither recomputes nor clears the short name.
    QTest::mouseClick(page.ckAcceptQM, Qt::LeftButton);
    EXPECT_EQ(page.txtLQM->text(), "OWNNAME");
    EXPECT_FALSE(page.txtLQM->isEnabled());

    // A change to the long name overwrites the short name typed by hand: OWNNAME becomes LOCALQU,
    // the first seven characters of LOCALQUEUEMANAGER.
    Type(page.txtLocalQM, "LOCALQUEUEMANAGER");
    EXPECT_EQ(page.txtLQM->text(), "LOCALQU");
    EXPECT_EQ(page.tsScripts->tabText(0), "Local Script ( LOCALQUEUEMANAGER )");
    Type(page.txtRemoteQM, "R2");
    EXPECT_EQ(page.txtRQM->text(), "R2");
    EXPECT_EQ(page.tsScripts->tabText(1), "Remote Script ( R2 )");

    // Clearing from code sends no key events, yet caption and short name follow, so they depend on
    // the text changing and not on typing. The parentheses stay, with both blanks between them.
    page.txtLocalQM->clear();
    EXPECT_EQ(page.tsScripts->tabText(0), "Local Script (  )");
    EXPECT_EQ(page.txtLQM->text(), "");
}

TEST_F(Page, GenerateIsDecidedOnLeavingABoxNotOnKeystrokes) {
    Open(Stored("QM1", "QM2", "h1", "h2"));
    ASSERT_TRUE(page.cmdGenerateScript->isEnabled());
    Type(page.txtRemoteIP, "");
    EXPECT_TRUE(page.cmdGenerateScript->isEnabled());  // still typing
    Leave(page.txtRemoteIP);
    EXPECT_FALSE(page.cmdGenerateScript->isEnabled());
    // The button stays off while the blank is typed and comes on after leaving. The test for a
    // filled box is on the raw text, not on the trimmed one.
    Type(page.txtRemoteIP, " ");
    EXPECT_FALSE(page.cmdGenerateScript->isEnabled());
    Leave(page.txtRemoteIP);
    EXPECT_TRUE(page.cmdGenerateScript->isEnabled());  // a blank counts
    // Empties one box at a time and puts its text back, so each round starts with four filled
    // boxes and shows that this one box alone switches Generate off.
    for (QLineEdit* box : {page.txtLocalQM, page.txtRemoteQM, page.txtLocalIP}) {
        const QString kept = box->text();
        Type(box, "");
        Leave(box);
        EXPECT_FALSE(page.cmdGenerateScript->isEnabled()) << box->objectName().toStdString();
        Type(box, kept);
        Leave(box);
        EXPECT_TRUE(page.cmdGenerateScript->isEnabled());
    }
}

TEST_F(Page, GenerateFillsBothBoxesAndASecondGenerationDiscardsEdits) {
    Open(Stored("QM1", "QUEUEMANAGER2", "10.1.2.3", "mq2.example.org"));
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    // The expected text comes from the generator itself, called with the same four values. The
    // test thus checks how the page passes its boxes on, not the wording of the scripts.
    const SetupScriptTexts expected = GenerateSetupScripts(
        DefaultSetupScriptInput("QM1", "QUEUEMANAGER2", "10.1.2.3", "mq2.example.org"));
    // toPlainText() separates lines with "\n" while the generated text uses CR LF. Converting the
    // box with the function that makes the file bytes allows a direct comparison; it also adds one
    // CR LF at the end.
    const auto asSaved = [](QPlainTextEdit* box) {
        return SetupScriptFileBytes(box->toPlainText());
    };
    EXPECT_EQ(asSaved(page.txtScript[0]), expected.local.toUtf8() + "\r\n");
    EXPECT_EQ(asSaved(page.txtScript[1]), expected.remote.toUtf8() + "\r\n");
    EXPECT_TRUE(page.cmdSaveScripts->isEnabled());

    page.txtScript[0]->setFocus();
    QTest::keyClicks(page.txtScript[0], "* edited");
    // Makes sure the typed text really arrived. Without this the next check would pass even if
    // there were no edit to discard.
    ASSERT_NE(asSaved(page.txtScript[0]), expected.local.toUtf8() + "\r\n");
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    EXPECT_EQ(asSaved(page.txtScript[0]), expected.local.toUtf8() + "\r\n");

    // The tabs switch the visible box.
    QTest::mouseClick(page.tsScripts->tabBar(), Qt::LeftButton, {},
                      page.tsScripts->tabBar()->tabRect(1).center());
    EXPECT_TRUE(page.txtScript[1]->isVisible());
    EXPECT_FALSE(page.txtScript[0]->isVisible());
}

TEST_F(Page, OwnShortNamesReachTheScripts) {
    Open(Stored("QM1", "QUEUEMANAGER2", "h1", "h2"));
    QTest::mouseClick(page.ckAcceptQM, Qt::LeftButton);
    // An empty short name does not block Generate. Its place between the dots simply stays empty,
    // giving KVLN..QUEUEMA in one direction and KVLN.QUEUEMA. in the other.
    Type(page.txtLQM, "");
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    EXPECT_TRUE(page.txtScript[0]->toPlainText().contains("CHANNEL('KVLN..QUEUEMA') +\n"));
    EXPECT_TRUE(page.txtScript[0]->toPlainText().contains("CHANNEL('KVLN.QUEUEMA.') +\n"));
}

TEST_F(Page, SaveOffersBothFilesInOrderAndWritesTheBoxesWithOneMoreCrLf) {
    QTemporaryDir dir;
    Open(Stored("QM1", "QUEUEMANAGER2", "h1", "h2"));
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    // Changed after generating, so the file can only match if Save writes the content of the box
    // and does not generate again.
    page.txtScript[1]->setPlainText("* my own remote script\nEND");
    // These names differ from the proposed ones, which shows that the path returned by the dialog
    // decides where the file goes.
    answers = {dir.filePath("local.def"), dir.filePath("remote.tst")};
    QTest::mouseClick(page.cmdSaveScripts, Qt::LeftButton);

    ASSERT_EQ(dialogs.size(), 2);
    // The proposal is built from the full queue manager name, not the seven character short name,
    // and ends in .def. The default suffix tst applies only to a name without an extension.
    EXPECT_EQ(QFileInfo(dialogs[0].proposed).fileName(), "QM1.def");
    EXPECT_EQ(QFileInfo(dialogs[1].proposed).fileName(), "QUEUEMANAGER2.def");
    for (const Offer& offer : dialogs) {
        EXPECT_EQ(offer.title, "Save");
        EXPECT_EQ(offer.folder, QDir(DataFolder()).absolutePath());
        EXPECT_EQ(offer.suffix, "tst");
        EXPECT_EQ(offer.filters, QStringList{"All Files (*)"});
        EXPECT_EQ(offer.mode, QFileDialog::AcceptSave);
        EXPECT_TRUE(offer.nonNativeAndAsksBeforeOverwriting);
        EXPECT_EQ(offer.parent, page.window());
    }
    const SetupScriptTexts expected =
        GenerateSetupScripts(DefaultSetupScriptInput("QM1", "QUEUEMANAGER2", "h1", "h2"));
    EXPECT_EQ(Read(dir.filePath("local.def")), expected.local.toUtf8() + "\r\n");
    // The box holds "...script\nEND": the inner line break becomes CR LF, and one more CR LF
    // follows END.
    EXPECT_EQ(Read(dir.filePath("remote.tst")), "* my own remote script\r\nEND\r\n");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(Page, CancellingTheFirstSaveStillOffersTheSecond) {
    QTemporaryDir dir;
    Open(Stored("QM1", "QM2", "h1", "h2"));
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    answers = {"", dir.filePath("QM2.def")};
    QTest::mouseClick(page.cmdSaveScripts, Qt::LeftButton);
    ASSERT_EQ(dialogs.size(), 2);
    // Comparing the whole folder listing also proves that the cancelled dialog left no file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"QM2.def"});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Page, AFileThatCannotBeWrittenIsNamedAndTheOtherIsStillSaved) {
    QTemporaryDir dir;
    // A folder under the file's name makes the write fail whatever rights the test runs with,
    // which removing write permission would not do for root.
    ASSERT_TRUE(QDir(dir.path()).mkdir("QM1.def"));
    Open(Stored("QM1", "QM2", "h1", "h2"));
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    answers = {dir.filePath("QM1.def"), dir.filePath("QM2.def")};
    QTest::mouseClick(page.cmdSaveScripts, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "The local script could not be saved:\n" + dir.filePath("QM1.def") +
                               ": is a folder, not a regular file; it was left as it is");
    EXPECT_TRUE(QFileInfo(dir.filePath("QM1.def")).isDir());
    EXPECT_TRUE(Read(dir.filePath("QM2.def")).startsWith("DEFINE  QREMOTE('RQM1.KAVELIN') +\r\n"));
}

TEST_F(Page, ANameTypedWithoutExtensionGetsTst) {
    QTemporaryDir dir;
    Open(Stored("QM1", "QM2", "h1", "h2"));
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    // The real dialog this time: the name typed into it, Enter to confirm.
    int shown = 0;
    page.runSaveDialog = [&](QFileDialog& dialog) {
        ++shown;
        dialog.setDirectory(dir.path());
        dialog.show();
        // This is the object name Qt gives the name box in its own file dialog. A native dialog
        // would have no such child.
        auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
        // An ASSERT macro returns without a value and would not compile in a lambda returning
        // QString, hence the expectation followed by a separate return.
        EXPECT_NE(name, nullptr);
        if (!name)
            return QString();
        name->selectAll();
        // The first name has no extension and becomes mine.tst; the second brings its own, and
        // theirs.mqsc is kept unchanged.
        QTest::keyClicks(name, shown == 1 ? "mine" : "theirs.mqsc");
        QTest::keyClick(name, Qt::Key_Return);
        return dialog.result() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    QTest::mouseClick(page.cmdSaveScripts, Qt::LeftButton);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"mine.tst", "theirs.mqsc"}));
}

// An imported value with a line break would write MQSC commands of its own: Generate names the
// setting, leaves the scripts as they were and puts the cursor into the box.
TEST_F(Page, GenerateRefusesAValueThatIsNoNameOrHost) {
    Open(Stored("QM1", "QM2", "h1", "h2"));
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    // Kept to show later that a refused Generate leaves the earlier script in the box.
    const QString generated = page.txtScript[1]->toPlainText();
    ASSERT_FALSE(generated.isEmpty());
    // setText keeps the line break in the box's text, which typing Return would not insert. The
    // message shows it as \x0a.
    page.txtRemoteQM->setText("QM2\nDELETE QLOCAL(APP) PURGE");
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        "RemoteQueueManager \"QM2\\x0aDELETE QLOCAL(APP) PURGE\" is not a queue manager name"))
        << messages[0].toStdString();
    EXPECT_EQ(page.txtScript[1]->toPlainText(), generated);
    EXPECT_TRUE(page.txtRemoteQM->hasFocus());

    // The first value is repaired so that only LocalIP is at fault. Parentheses are refused there
    // because the script adds the port in that form itself.
    page.txtRemoteQM->setText("QM2");
    page.txtLocalIP->setText("h1(1414)");
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("LocalIP \"h1(1414)\" is not a host name"));
    EXPECT_TRUE(page.txtLocalIP->hasFocus());
}

TEST_F(Page, OkReadsTheBoxesAsTyped) {
    Open(Stored("QM1", "QM2", "h1", "h2"));
    Type(page.txtLocalQM, " QM9 ");
    Type(page.txtRemoteIP, "far.example.org");
    AppSettings working = NewSettings();
    // Marks a setting that the page has no box for; Read must leave it alone.
    working.ActiveProfile = "kept";
    page.Read(working);
    // The blanks typed around the name survive, unlike on opening. full() pads to the field's 48
    // characters: five typed plus 43 blanks.
    EXPECT_EQ(working.LocalQueueManager.full(), " QM9 " + QString(43, ' '));
    EXPECT_EQ(working.RemoteQueueManager.trimmed(), "QM2");
    EXPECT_EQ(working.LocalIP.trimmed(), "h1");
    EXPECT_EQ(working.RemoteIP.trimmed(), "far.example.org");
    EXPECT_EQ(working.ActiveProfile.trimmed(), "kept");
}

// --write-setup-scripts writes what the page saves, from the stored settings.
TEST_F(Page, TheLongOptionWritesTheSameBytesAsThePage) {
    CheckVersion();
    const AppSettings stored = Stored("QM1", "QUEUEMANAGER2", " 10.1.2.3 ", "mq2.example.org");
    // The program started below is a separate process and sees only what has been saved, so this
    // must come before it starts.
    SaveSettings(stored);
    QTemporaryDir pageDir, optionDir;
    Open(stored);
    QTest::mouseClick(page.cmdGenerateScript, Qt::LeftButton);
    answers = {pageDir.filePath("QM1.def"), pageDir.filePath("QUEUEMANAGER2.def")};
    QTest::mouseClick(page.cmdSaveScripts, Qt::LeftButton);

    QProcess kavelin;
    // The program is looked up below KAVELIN_BUILD_DIR, so that variable must be set in the test's
    // environment.
    kavelin.start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin",
                  {"--write-setup-scripts", optionDir.path()});
    ASSERT_TRUE(kavelin.waitForFinished(30000));
    EXPECT_EQ(kavelin.exitCode(), 0) << kavelin.readAllStandardError().toStdString();
    for (const char* name : {"QM1.def", "QUEUEMANAGER2.def"}) {
        EXPECT_EQ(Read(optionDir.filePath(name)), Read(pageDir.filePath(name))) << name;
        // Guards the comparison above: if both files were missing, Read would return "<missing>"
        // twice and they would count as equal.
        EXPECT_TRUE(Read(optionDir.filePath(name)).startsWith("DEFINE  Q")) << name;
    }
    EXPECT_TRUE(Read(optionDir.filePath("QM1.def")).contains("CONNAME('mq2.example.org(1414)')"));
}

}  // namespace
