// The Scheduling page through QTest on a real task folder and crontab.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>

#include "scheduling/TaskRunControl.h"
#include "settings/Paths.h"

#include "scheduling/SchedulerError.h"
#include "scheduling/TaskFile.h"
#include "scheduling/TaskParameters.h"
#include "tests/scheduling/PageTestSupport.h"

namespace {

// Fixture for the tests that drive the page. Each one starts with three saved profiles, and the
// helpers find a tree line by its text or make a task without any dialog. A dialog is steered by a
// driver set before the button is clicked; the driver runs inside that click, so what it records
// in local variables can be checked on the next line.
class PageTest : public PageFixture {
  protected:
    void SetUp() override {
        PageFixture::SetUp();
        // Saved out of alphabetical order, and one name holds a blank, which the command line has
        // to quote.
        for (const char* name : {"Test", "Night Shift", "Alpha"}) {
            ProfileSettings p = NewProfile();
            p.ProfileName = name;
            ASSERT_TRUE(SaveProfile(p, name));
        }
    }
    QTreeWidget* Tree(SchedulingPage& page) { return page.findChild<QTreeWidget*>("tvView"); }
    // The assertion in here ends this helper and not the calling test, so after a line is not
    // found the test goes on with the old selection.
    void Select(SchedulingPage& page, const QString& text) {
        QTreeWidgetItem* item = Entry(Tree(page), text);
        ASSERT_TRUE(item) << text.toStdString();
        Tree(page)->setCurrentItem(item);
    }
    // A task made straight through the object layer.
    void MakeTask(const QString& name, uint32_t flags, const QString& application = "/bin/true") {
        // The page is not told about this task: a test that wants to select it calls
        // RefreshList2() first.
        Schedule s;
        Job& job = s.CreateTask(name);
        job.setApplicationName(application);
        job.setCommandLine(ScheduledRunParameters("Test"));
        Trigger& t = job.TriggerList().Add();
        t.setTriggerType(kTriggerDaily);
        // A fixed date makes the trigger's text predictable; the properties test expects "starting
        // 2026-12-22".
        t.setBeginDay(QDate(2026, 12, 22));
        t.setStartTime(QTime(3, 17));
        // Flags 0 make an enabled task, which gets its crontab lines; kTaskDisabled keeps it out
        // of the crontab.
        job.setFlags(flags);
        job.Save();
    }
};

TEST_F(PageTest, AddNewMakesADisabledDailyTaskAndOpensItsEditor) {
    SchedulingPage page(nullptr);
    page.SetPageEnabled(true);
    bool asked = false;
    // Set before the click on cmdNew, which opens the dialog and returns after the driver is
    // through.
    frmNewTask::SetDriver([&](frmNewTask& d) {
        asked = true;
        d.show();
        EXPECT_EQ(d.windowTitle(), "New Task");
        auto* name = d.findChild<QLineEdit*>("txtTaskName");
        auto* list = d.findChild<QListWidget*>("lstProfiles");
        auto* ok = d.findChild<QPushButton*>("cmdOk");
        EXPECT_TRUE(name->text().isEmpty());
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        // List equality includes the order, so the dialog has to offer the profiles just as
        // ListProfiles() returns them.
        EXPECT_EQ(shown, ListProfiles());
        EXPECT_TRUE(list->selectedItems().isEmpty());
        // OK needs both a name and a selected profile. The steps below take away one of them at a
        // time, so that a check of just one half would be noticed.
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(name, "Daily");
        EXPECT_FALSE(ok->isEnabled()) << "no profile selected";
        ClickItem(list, "Test");
        EXPECT_TRUE(ok->isEnabled());
        name->clear();
        EXPECT_FALSE(ok->isEnabled()) << "no name";
        QTest::keyClicks(name, "Daily");
        // Clearing and retyping the name must not lose the selected profile.
        EXPECT_EQ(d.SelectedProfile(), "Test");
        Click(&d, "cmdOk");
    });
    bool edited = false;
    // The editor opens on the task that was just made. Cancelling it drops the edits but not the
    // task, which the checks below find on disk.
    frmTaskProperties::SetDriver([&](frmTaskProperties& e) {
        edited = true;
        EXPECT_FALSE(e.findChild<QCheckBox*>("ckEnabled")->isChecked());
        EXPECT_EQ(e.findChild<QComboBox*>("cbTriggerType")->currentText(), "Daily");
        EXPECT_EQ(e.findChild<QListWidget*>("lstTriggers")->count(), 1);
        Click(&e, "cmdCancel");
    });
    const QDateTime before = QDateTime::currentDateTime();
    Click(&page, "cmdNew");
    EXPECT_TRUE(asked);
    EXPECT_TRUE(edited);

    Schedule s;
    // A schedule of its own reads the task folder again, so the checks see what was stored and not
    // what the page holds in memory.
    s.Refresh();
    ASSERT_EQ(s.Count(), 1);
    Job& job = s.Item("Daily");
    EXPECT_EQ(job.FileName(), DefaultTasksFolder() + "/Daily.job");
    EXPECT_EQ(job.ApplicationName(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(job.CommandLine(), " -schedultask Test");
    // 4 is the Disabled flag, the same bit the tree shows as "Flags : Disabled" below.
    EXPECT_EQ(job.Flags(), 4u);
    EXPECT_EQ(job.Creator(), "kavelin");
    ASSERT_EQ(job.TriggerList().Count(), 1);
    // Triggers are counted from 1, so with a count of 1 this is the one trigger.
    Trigger& t = job.TriggerList().Item(1);
    EXPECT_EQ(t.TriggerType(), kTriggerDaily);
    EXPECT_EQ(t.BeginDay(), before.date());
    // The start time is the minute of the click, and the minute may turn between taking the time
    // and clicking. Taken at 10:14:59, the hour and minute give 10:14; a start of 10:14 is 0
    // seconds away and one of 10:15 is 60, and both pass.
    EXPECT_LE(QTime(before.time().hour(), before.time().minute()).secsTo(t.StartTime()), 60);
    EXPECT_GE(QTime(before.time().hour(), before.time().minute()).secsTo(t.StartTime()), 0);
    EXPECT_TRUE(ReadCrontab().isEmpty()) << "a disabled task has no crontab lines";

    QTreeWidgetItem* task = Entry(Tree(page), "Daily");
    ASSERT_TRUE(task);
    // A task line carries "r" and the task name as its key, and its groups add their own word:
    // rDaily, rDailyFlags, rDailySchedule.
    EXPECT_EQ(task->data(0, Qt::UserRole).toString(), "rDaily");
    // The two blanks after "Commandline :" are right: one belongs to the label, the other is the
    // blank that the stored parameters begin with.
    EXPECT_EQ(
        ChildTexts(task),
        (QStringList{"Application Name : " + QCoreApplication::applicationFilePath(),
                     "Commandline :  -schedultask Test", "Flags",
                     "Last Run Time : Never", "Next Run Time : None",
                     "Creator : kavelin", "Schedule"}));
    // The positions 2 and 6 used from here on follow from the list just checked, where Flags is
    // the third line and Schedule the seventh.
    QTreeWidgetItem* flags = task->child(2);
    EXPECT_EQ(flags->data(0, Qt::UserRole).toString(), "rDailyFlags");
    EXPECT_EQ(ChildTexts(flags), QStringList{"Flags : Disabled"});
    QTreeWidgetItem* schedule = task->child(6);
    EXPECT_EQ(schedule->data(0, Qt::UserRole).toString(), "rDailySchedule");
    EXPECT_EQ(ChildTexts(schedule), QStringList{t.Text()});
    EXPECT_FALSE(schedule->isExpanded());

    // Expanding shows the second picture, collapsing the first again.
    const QImage closed = schedule->icon(0).pixmap(16).toImage();
    schedule->setExpanded(true);
    // Icons have no equality operator, so the pictures are compared as rendered 16-pixel images.
    EXPECT_NE(schedule->icon(0).pixmap(16).toImage(), closed);
    schedule->setExpanded(false);
    EXPECT_EQ(schedule->icon(0).pixmap(16).toImage(), closed);
}

TEST_F(PageTest, AProfileNameWithABlankIsPassedWhole) {
    SchedulingPage page(nullptr);
    AnswerNewTask("Shift", "Night Shift");
    frmTaskProperties::SetDriver([](frmTaskProperties& e) { Click(&e, "cmdCancel"); });
    Click(&page, "cmdNew");
    Schedule s;
    s.Refresh();
    // Without the quotes the program would get Night and Shift as two arguments. The next line
    // goes the other way and takes the name out of the quotes again.
    EXPECT_EQ(s.Item("Shift").CommandLine(), " -schedultask \"Night Shift\"");
    EXPECT_EQ(ProfileOfParameters(s.Item("Shift").CommandLine()), "Night Shift");
}

TEST_F(PageTest, CancelCreatesNothing) {
    SchedulingPage page(nullptr);
    // Name and profile are both filled in before Cancel, so the empty results afterwards come from
    // cancelling and not from missing input.
    frmNewTask::SetDriver([](frmNewTask& d) {
        d.show();
        QTest::keyClicks(d.findChild<QWidget*>("txtTaskName"), "Never");
        ClickItem(d.findChild<QListWidget*>("lstProfiles"), "Alpha");
        Click(&d, "cmdCancel");
        EXPECT_TRUE(d.TaskName().isEmpty());
        EXPECT_TRUE(d.SelectedProfile().isEmpty());
    });
    bool edited = false;
    // This driver stays set for both clicks on cmdNew, so the one check at the end covers Cancel
    // and Escape.
    frmTaskProperties::SetDriver([&](frmTaskProperties&) { edited = true; });
    Click(&page, "cmdNew");
    // Escape and the close button give up the same way.
    frmNewTask::SetDriver([](frmNewTask& d) {
        d.show();
        QTest::keyClicks(d.findChild<QWidget*>("txtTaskName"), "Escaped");
        ClickItem(d.findChild<QListWidget*>("lstProfiles"), "Alpha");
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_TRUE(d.TaskName().isEmpty());
        EXPECT_TRUE(d.SelectedProfile().isEmpty());
        // The close button itself is not clicked; this checks that the window asks for one.
        EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
    });
    Click(&page, "cmdNew");
    EXPECT_FALSE(edited);
    EXPECT_TRUE(QDir(DefaultTasksFolder()).entryList({"*.job"}).isEmpty());
    EXPECT_EQ(Tree(page)->topLevelItemCount(), 0);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PageTest, DeleteAsksAboutTheSelectedLineAndDeletesTheWholeTask) {
    MakeTask("Nightly", 0);
    // The crontab must hold something now, or finding it empty after the delete would prove
    // nothing.
    ASSERT_FALSE(ReadCrontab().isEmpty());
    SchedulingPage page(nullptr);
    page.RefreshList2();

    // A freshly filled tree has no current line, so this click is answered with a message and no
    // question.
    Click(&page, "cmdDelete");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "You have to select a task first.");
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);

    // A line below the task is enough to choose it. The question quotes that line's text, while
    // the delete is about the task Nightly that it belongs to.
    Select(page, "Creator : kavelin");
    answer = QMessageBox::No;
    Click(&page, "cmdDelete");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text,
              "The operation can't be undone. Are you sure you want to delete \"Creator : "
              "kavelin\"?");
    EXPECT_EQ(boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(QFile::exists(DefaultTasksFolder() + "/Nightly.job"));

    // Selected once more so that the test does not depend on the selection outlasting the refused
    // delete.
    Select(page, "Creator : kavelin");
    answer = QMessageBox::Yes;
    Click(&page, "cmdDelete");
    EXPECT_FALSE(QFile::exists(DefaultTasksFolder() + "/Nightly.job"));
    EXPECT_TRUE(ReadCrontab().isEmpty());
    EXPECT_EQ(Tree(page)->topLevelItemCount(), 0);
}

TEST_F(PageTest, LinesTwoLevelsDownNameNoTask) {
    // A recorder as the task's program shows whether it ran.
    const QString folder = DefaultTasksFolder() + "/..";
    const QString record = folder + "/ran";
    const QString script = folder + "/record.sh";
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script adds the name of the task it was started for to the record, one line a run. The
    // record therefore tells which task ran and how often.
    f.write(("#!/bin/sh\necho \"$KAVELIN_TASK\" >> '" + record + "'\n").toUtf8());
    // Closing writes out the buffered text; the script has to be complete before a task can start
    // it.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MakeTask("Nightly", 0, script);
    // This task has the same name as the group that holds the trigger lines. Code that took the
    // parent line's text for the task name would run or delete this task by mistake.
    MakeTask("Schedule", kTaskDisabled, script);
    SchedulingPage page(nullptr);
    page.RefreshList2();

    QTreeWidgetItem* task = Entry(Tree(page), "Nightly");
    ASSERT_TRUE(task);
    // Schedule is the last group of a task, and its first child is a trigger, two levels below the
    // task line.
    QTreeWidgetItem* trigger = task->child(task->childCount() - 1)->child(0);
    Tree(page)->setCurrentItem(trigger);
    Click(&page, "cmdRun");
    // With Yes as the answer, a question that did come up would be agreed to, so the files still
    // being there is not owed to a No.
    answer = QMessageBox::Yes;
    Tree(page)->setCurrentItem(trigger);
    Click(&page, "cmdDelete");
    // That nothing starts cannot be waited for, so a wrongly started script gets half a second to
    // leave its record.
    QTest::qWait(500);
    EXPECT_FALSE(QFile::exists(record)) << "nothing ran";
    EXPECT_TRUE(QFile::exists(DefaultTasksFolder() + "/Schedule.job"))
        << "the task named like the group is not deleted";
    EXPECT_TRUE(QFile::exists(DefaultTasksFolder() + "/Nightly.job"));

    // The counterpart: the same script does write its record once the task line itself is
    // selected, so the missing record above was no fault of the script. The exact comparison also
    // shows that there was one run and not two.
    Select(page, "Nightly");
    Click(&page, "cmdRun");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record) == "Nightly\n"; }, 10000))
        << ReadFile(record).toStdString();
}

TEST_F(PageTest, PropertiesEditTheTriggersAndEnableTheTask) {
    MakeTask("Edit", kTaskDisabled);
    SchedulingPage page(nullptr);
    page.RefreshList2();
    // The whole file is kept, to show that the refused saves change not a single character of it.
    const QString file = ReadFile(DefaultTasksFolder() + "/Edit.job");
    QStringList said;

    // What cron cannot do is refused, and the task stays as it was.
    frmTaskProperties::SetDriver([&](frmTaskProperties& e) {
        auto* type = e.findChild<QComboBox*>("cbTriggerType");
        // Picked by its data, so that neither the order nor the wording of the box matters here.
        type->setCurrentIndex(type->findData(kTriggerOnIdle));
        e.findChild<QCheckBox*>("ckEnabled")->setChecked(true);
        Click(&e, "cmdOk");
        EXPECT_FALSE(e.Saved());
        // The dialog is still open after the refusal. The trigger goes back to daily so that the
        // folder is the one thing left to refuse.
        e.findChild<QLineEdit*>("txtWorkingDirectory")->setText("/no/such/folder");
        type->setCurrentIndex(type->findData(kTriggerDaily));
        Click(&e, "cmdOk");
        EXPECT_FALSE(e.Saved());
    });
    Select(page, "Edit");
    Click(&page, "cmdProps");
    // One message for each refused OK, in the order of the two attempts.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text,
              "The task was not saved: cron cannot start a task when the computer is idle");
    EXPECT_EQ(boxes[1].text, "The working directory /no/such/folder does not exist.");
    EXPECT_EQ(ReadFile(DefaultTasksFolder() + "/Edit.job"), file);

    frmTaskProperties::SetDriver([&](frmTaskProperties& e) {
        auto* type = e.findChild<QComboBox*>("cbTriggerType");
        type->setCurrentIndex(type->findData(kTriggerWeekly));
        // The day boxes are told from the other check boxes by their labels of three letters. The
        // remaining days are cleared on purpose, so the result does not depend on which ones were
        // ticked to begin with.
        for (QCheckBox* c : e.findChildren<QCheckBox*>()) {
            if (c->text() == "Mon" || c->text() == "Fri")
                c->setChecked(true);
            else if (c->text().size() == 3)
                c->setChecked(false);
        }
        e.findChild<QTimeEdit*>("tmStartTime")->setTime(QTime(8, 0));
        e.findChild<QCheckBox*>("ckEnabled")->setChecked(true);
        QTest::keyClicks(e.findChild<QLineEdit*>("txtComment"), "Weekdays");
        e.findChild<QLineEdit*>("txtWorkingDirectory")->setText(QDir::tempPath());
        // Read before OK is clicked: the list has to follow the fields while they are being
        // edited.
        said << e.findChild<QListWidget*>("lstTriggers")->item(0)->text();
        Click(&e, "cmdOk");
        EXPECT_TRUE(e.Saved());
    });
    Select(page, "Edit");
    Click(&page, "cmdProps");
    // Still the two messages from before, so this save was accepted without a word.
    EXPECT_EQ(boxes.size(), 2) << boxes.last().text.toStdString();
    EXPECT_EQ(said, QStringList{"At 08:00 every Mon, Fri, starting 2026-12-22"})
        << "the list shows the trigger as edited";
    const QString table = ReadCrontab();
    // 08:00 on Mon and Fri becomes "0 8 * * 1,5": minute 0, hour 8, any day of the month, any
    // month, weekdays 1 and 5. The newline in front makes sure that the entry begins its own line
    // and is not the tail of a comment.
    EXPECT_TRUE(
        table.contains("\n0 8 * * 1,5 cd '" + QDir::tempPath() + "' && KAVELIN_TASK='Edit'"))
        << table.toStdString();
    QTreeWidgetItem* task = Entry(Tree(page), "Edit");
    ASSERT_TRUE(task);
    EXPECT_TRUE(ChildTexts(task).contains("Comment : Weekdays"));
    EXPECT_FALSE(ChildTexts(task).contains("Flags")) << "flags 0: no Flags group";
    EXPECT_EQ(ChildTexts(task->child(task->childCount() - 1)),
              QStringList{"At 08:00 every Mon, Fri, starting 2026-12-22"});
}

TEST_F(PageTest, FlagsShowTheirNamesInTheirOrder) {
    MakeTask("Two", kTaskDisabled | kTaskDeleteWhenDone);
    // 8 and 256 have no name to show. The flags are not zero, so the Flags group still appears,
    // but with nothing in it.
    MakeTask("Unnamed", 8 | 256);
    SchedulingPage page(nullptr);
    page.RefreshList2();
    QTreeWidgetItem* two = Entry(Tree(page), "Two");
    ASSERT_TRUE(two);
    EXPECT_EQ(ChildTexts(two->child(2)),
              (QStringList{"Flags : Delete When Done", "Flags : Disabled"}));
    // The separator follows each name, the last one included.
    EXPECT_EQ(FlagsText(2 | 4), "Delete When Done - Disabled - ");
    // 0x2FF sets nine bits, 1 to 128 and 512, yet eight names come out because 8 has none. The
    // names come in alphabetical order.
    EXPECT_EQ(FlagsText(0x2FF),
              "Delete When Done - Disabled - Don't Start If On Batteries - "
              "Hidden - Interactive - Kill If Going On Batteries - Kill On "
              "Idle End - Start Only If Idle - ");
    QTreeWidgetItem* unnamed = Entry(Tree(page), "Unnamed");
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->child(2)->text(0), "Flags");
    EXPECT_EQ(unnamed->child(2)->childCount(), 0);
}

TEST_F(PageTest, RefusedTaskNamesAreSaidAndCreateNothing) {
    MakeTask("Nightly", kTaskDisabled);
    SchedulingPage page(nullptr);
    // Should a refused name get as far as the editor, this closes it and the checks below can
    // report the failure.
    frmTaskProperties::SetDriver([](frmTaskProperties& e) { Click(&e, "cmdCancel"); });
    struct Case {
        QString name;
        QString said;
    };
    // A slash cannot be part of a file name, and 300 characters are more than the 255 bytes common
    // Linux file systems allow. NIGHTLY shows that names are compared without regard to case, with
    // the message quoting the existing spelling. A blank name gets a sentence of its own without
    // the usual beginning.
    const Case cases[] = {
        {"a/b", "The task \"a/b\" was not created: \"a/b\" cannot be the name of a task file."},
        {QString(300, 'x'), "The task \"" + QString(300, 'x') +
                                "\" was not created: The task name is too long."},
        {"NIGHTLY", "The task \"NIGHTLY\" was not created: A task named Nightly exists already."},
        {"   ", "A task name cannot be only blanks."},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count of 1 below belongs to this name alone.
        boxes.clear();
        AnswerNewTask(c.name, "Test");
        Click(&page, "cmdNew");
        ASSERT_EQ(boxes.size(), 1) << c.name.left(20).toStdString();
        EXPECT_EQ(boxes[0].text, c.said);
    }
    // The task from the start is still the one file there.
    EXPECT_EQ(QDir(DefaultTasksFolder()).entryList({"*.job"}), QStringList{"Nightly.job"});
}

TEST_F(PageTest, ThePageButtonsHaveAnAccessKeyEach) {
    SchedulingPage page(nullptr);
    QStringList keys;
    for (QAbstractButton* b : page.findChildren<QAbstractButton*>()) {
        // The letter after the ampersand gives the key, so "&New" would give Alt+N. A label
        // without an ampersand gives an empty string.
        const QString key = QKeySequence::mnemonic(b->text()).toString();
        ASSERT_FALSE(key.isEmpty()) << b->text().toStdString();
        // When two buttons share a key, Qt moves the focus between them and clicks neither.
        EXPECT_FALSE(keys.contains(key)) << b->text().toStdString() << " repeats " << key.toStdString();
        keys << key;
    }
    // The options dialog's own buttons.
    EXPECT_FALSE(keys.contains("Alt+O"));
    EXPECT_FALSE(keys.contains("Alt+C"));
}

TEST_F(PageTest, TheResultsFolderIsShownAndOpened) {
    SchedulingPage page(nullptr);
    EXPECT_EQ(page.findChild<QLineEdit*>("txtResultsFolder")->text(), DataFolder());
    const QString record = QDir::tempPath() + "/opened";
    const QString opener = QDir::tempPath() + "/opener.sh";
    QFile f(opener);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes its first argument without a newline, so the record must equal the folder
    // path exactly.
    f.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n").toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    page.setFolderOpener(opener);
    Click(&page, "cmdOpenResults");
    // The opener is a process of its own and may finish after the click has returned, hence the
    // waiting.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(record) == DataFolder(); }, 10000))
        << ReadFile(record).toStdString();
    EXPECT_TRUE(boxes.isEmpty());

    // Without a program that opens folders, the page says where they are.
    page.setFolderOpener(QDir::tempPath() + "/no-such-opener");
    Click(&page, "cmdOpenResults");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.endsWith("The results files are in:\n" + DataFolder()))
        << boxes[0].text.toStdString();
}

TEST_F(PageTest, TaskPropertiesKeepOneLayoutAndTakeTypedTimes) {
    MakeTask("Layout", kTaskDisabled);
    SchedulingPage page(nullptr);
    page.RefreshList2();
    // Without this flag the test would pass its layout checks if the dialog did not open at all.
    bool ran = false;
    frmTaskProperties::SetDriver([&](frmTaskProperties& e) {
        ran = true;
        e.show();
        // Sizes and positions are settled once the window is really on screen; measured earlier
        // they could still change.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
        auto* type = e.findChild<QComboBox*>("cbTriggerType");
        auto* list = e.findChild<QListWidget*>("lstTriggers");
        // A widget's own position is relative to its parent. Mapping it to the dialog also catches
        // a move of a container around it.
        const auto where = [&](QWidget* w) { return QRect(w->mapTo(&e, QPoint()), w->size()); };
        const QSize size = e.size();
        const QRect typeAt = where(type), listAt = where(list);
        for (int i = 0; i < type->count(); ++i) {
            type->setCurrentIndex(i);
            // Layout changes are posted as events; without handling them the old geometry would be
            // measured.
            QCoreApplication::processEvents();
            EXPECT_EQ(e.size(), size) << type->currentText().toStdString();
            EXPECT_EQ(where(type), typeAt) << type->currentText().toStdString();
            EXPECT_EQ(where(list), listAt) << type->currentText().toStdString();
        }
        // The loop ends on the last trigger type, so a type with a plain start time is chosen
        // again.
        type->setCurrentIndex(type->findData(kTriggerDaily));
        auto* time = e.findChild<QTimeEdit*>("tmStartTime");
        // A click at the end of the box, as a user puts the cursor there.
        QTest::mouseClick(time, Qt::LeftButton, {}, QPoint(time->width() - 30, time->height() / 2));
        QCoreApplication::processEvents();
        // Four digits without the colon: 09 has to land in the hours and 45 in the minutes, even
        // though the click put the cursor at the end.
        QTest::keyClicks(time, "0945");
        EXPECT_EQ(time->time(), QTime(9, 45));
        Click(&e, "cmdOk");
    });
    Select(page, "Layout");
    Click(&page, "cmdProps");
    ASSERT_TRUE(ran);
    Schedule s;
    // Read back from the task folder, which shows that the typed time was saved and not just
    // displayed.
    s.Refresh();
    EXPECT_EQ(s.Item("Layout").TriggerList().Item(1).StartTime(), QTime(9, 45));
}

// A task whose program is the real kavelin: Run Task starts a scheduled run
// on the built-in queue manager, which records itself in the task file.
class RunningTaskTest : public PageTest {
  protected:
    // Results left by an earlier test are removed because the tests count them exactly: none while
    // the first run lasts, then one, then two.
    void SetUp() override {
        PageTest::SetUp();
        for (const QString& f : Results())
            QFile::remove(DataFolder() + "/" + f);
        ProfileSettings p = NewProfile();
        p.ProfileName = "Loop";
        // Sending and receiving use the same queue, so the run needs no second program to answer
        // it.
        p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
        p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
        p.MessageDataSize = 64;
        p.MeasureWaitInterval = 100;
        ASSERT_TRUE(SaveProfile(p, "Loop"));
        Schedule s;
        Job& job = s.CreateTask("Looping");
        // The environment variable has to be set by whoever starts the tests. Unset it reads as
        // empty, and the program would be looked for at /bin/kavelin.
        job.setApplicationName(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin");
        job.setCommandLine(ScheduledRunParameters("Loop"));
        // Disabled keeps cron from starting the task in the middle of a test; Run Task starts it
        // all the same.
        job.setFlags(kTaskDisabled);
        job.Save();
    }
    // The tree has to list Looping already, so RefreshList2() comes before this.
    void StartRun(SchedulingPage& page) {
        Select(page, "Looping");
        Click(&page, "cmdRun");
        ASSERT_TRUE(WaitFor(
            [] {
                // The run is another process that notes itself in the task file, so each try reads
                // the file anew. A schedule kept from before the start would go on saying that
                // nothing runs.
                Schedule s;
                s.Refresh();
                return RunViewOf(s.Item("Looping")).running;
            },
            20000))
            << "the run did not start";
    }
    static QStringList Results() {
        return QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}, QDir::Files);
    }
};

TEST_F(RunningTaskTest, ARunIsShownWithItsStartAndEndTaskEndsItWithItsResults) {
    SchedulingPage page(nullptr);
    page.show();
    page.RefreshList2();
    Select(page, "Looping");
    auto* end = page.findChild<QPushButton*>("cmdEnd");
    // Selecting a task is not enough for End Task; it also has to be running.
    EXPECT_FALSE(end->isEnabled()) << "nothing runs yet";
    StartRun(page);
    // The page sees the run by itself.
    ASSERT_TRUE(WaitFor([&] { return end->isEnabled(); }, 5000));
    Schedule s;
    s.Refresh();
    // Kept as a copy: after the run has ended, its start time is compared with the Last Run Time
    // line.
    const TaskRunView run = RunViewOf(s.Item("Looping"));
    QTreeWidgetItem* task = Entry(Tree(page), "Looping");
    ASSERT_TRUE(task);
    // While a task runs, the status is its first line and moves the others down by one, so fixed
    // positions like those of the first test do not hold here.
    EXPECT_EQ(ChildTexts(task).value(0), "Status : Running since " + RunTimeText(run.started));
    EXPECT_TRUE(task->font(0).bold());
    EXPECT_TRUE(Tree(page)->currentItem() && Tree(page)->currentItem()->text(0) == "Looping")
        << "the selection stays through the rebuild";

    // Task Properties say the same and end the run as well; here only look.
    frmTaskProperties::SetDriver([&](frmTaskProperties& e) {
        EXPECT_EQ(e.findChild<QLabel*>("lblRunState")->text(),
                  "Running since " + RunTimeText(run.started));
        EXPECT_TRUE(e.findChild<QPushButton*>("cmdEndTask")->isEnabled());
        Click(&e, "cmdCancel");
    });
    Click(&page, "cmdProps");

    // The results are written when a run ends, so there must be none yet.
    ASSERT_TRUE(Results().isEmpty());
    Select(page, "Looping");
    Click(&page, "cmdEnd");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
    ASSERT_EQ(Results().size(), 1) << "End Task returns once the run has written its results";
    // The schedule still holds the state from during the run and has to be read again.
    s.Refresh();
    EXPECT_FALSE(RunViewOf(s.Item("Looping")).running);
    // Looked up again, since rebuilding the tree may have deleted the item the old pointer refers
    // to.
    task = Entry(Tree(page), "Looping");
    ASSERT_TRUE(task);
    EXPECT_FALSE(ChildTexts(task).value(0).startsWith("Status"));
    EXPECT_TRUE(ChildTexts(task).contains("Last Run Time : " + RunTimeText(run.started)));
    EXPECT_FALSE(end->isEnabled());

    // Task Properties end a run the same way.
    StartRun(page);
    page.RefreshList2();
    frmTaskProperties::SetDriver([&](frmTaskProperties& e) {
        Click(&e, "cmdEndTask");
        // Checked right after the click, with the dialog still open: ending the run is finished by
        // the time the click returns.
        EXPECT_FALSE(e.findChild<QPushButton*>("cmdEndTask")->isEnabled());
        EXPECT_TRUE(e.findChild<QLabel*>("lblRunState")->text().startsWith("Not running"));
        Click(&e, "cmdCancel");
    });
    Select(page, "Looping");
    Click(&page, "cmdProps");
    EXPECT_EQ(Results().size(), 2);
}

TEST_F(RunningTaskTest, DeletingARunningTaskEndsTheRunFirst) {
    SchedulingPage page(nullptr);
    page.RefreshList2();
    StartRun(page);
    page.RefreshList2();

    // Yes to the delete, No to ending the run: nothing changes.
    QList<QMessageBox::StandardButton> answers = {QMessageBox::Yes, QMessageBox::No};
    DialogMessages::SetAnswerer([&](const DialogMessages::Box& box) {
        // This answerer takes the place of the fixture's own, so it has to record the boxes
        // itself.
        boxes.append(box);
        return answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
    });
    Select(page, "Looping");
    Click(&page, "cmdDelete");
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].text.startsWith("The task \"Looping\" is running since "))
        << boxes[1].text.toStdString();
    EXPECT_EQ(boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
    Schedule s;
    s.Refresh();
    EXPECT_TRUE(RunViewOf(s.Item("Looping")).running);

    // Both questions are asked again from the start, which brings the count of boxes from two to
    // four.
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    Select(page, "Looping");
    Click(&page, "cmdDelete");
    EXPECT_EQ(boxes.size(), 4);
    EXPECT_FALSE(QFile::exists(DefaultTasksFolder() + "/Looping.job"));
    EXPECT_EQ(Results().size(), 1) << "the run was ended and wrote its results";
    EXPECT_EQ(Tree(page)->topLevelItemCount(), 0);
}

TEST_F(PageTest, StartupCheckDisablesThePageWhileCronIsStopped) {
    // An enabled task exists, so the empty tree below means that the page did not load the list
    // and not that there was nothing to load.
    MakeTask("Nightly", 0);
    SchedulingPage page(nullptr);
    page.StartupCheck();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              "Task Scheduler is not running! Start Service to enable Task Scheduling...");
    EXPECT_EQ(boxes[0].title, "KAVELIN");
    EXPECT_FALSE(Tree(page)->isEnabled());
    EXPECT_FALSE(page.findChild<QGroupBox*>("frScheduleTask")->isEnabled());
    for (const char* b : {"cmdNew", "cmdDelete", "cmdProps", "cmdRefresh", "cmdRun"})
        EXPECT_FALSE(page.findChild<QPushButton*>(b)->isEnabled()) << b;
    EXPECT_EQ(Tree(page)->topLevelItemCount(), 0);

    // Cron runs for as long as this object lives, here to the end of the test.
    CronDaemon cron;
    ASSERT_TRUE(cron.Running());
    // A second page makes the same check with cron running. It fills its tree without
    // RefreshList2() and adds no message to the one from before.
    SchedulingPage running(nullptr);
    running.StartupCheck();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(running.findChild<QPushButton*>("cmdRun")->isEnabled());
    EXPECT_TRUE(Entry(running.findChild<QTreeWidget*>("tvView"), "Nightly"));
}

// Run with the cron program hidden.
class PageWithoutCron : public PageFixture {};

// Passes where the cron program cannot be found, so it needs the surroundings described above the
// class. The message differs from the one for a cron that is installed but stopped.
TEST_F(PageWithoutCron, StartupCheckSaysCronIsNotInstalled) {
    SchedulingPage page(nullptr);
    page.StartupCheck();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Task Scheduler not installed! Disabling Task Scheduling...");
    EXPECT_FALSE(page.findChild<QTreeWidget*>("tvView")->isEnabled());
    EXPECT_FALSE(page.findChild<QPushButton*>("cmdNew")->isEnabled());
}

}  // namespace
