// Cron really starts the task that the page made: a once trigger for the
// next minute, a scheduled run that records itself, Terminate, the results.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDirIterator>
#include <QTimeEdit>

#include "scheduling/TaskFile.h"
#include "scheduling/TaskParameters.h"
#include "settings/Paths.h"
#include "tests/scheduling/PageTestSupport.h"

namespace {

// Hostile on purpose: the crontab line must pass them through /bin/sh whole.
const QString kProfile = QStringLiteral("Night $(touch pwned-p); 'q' %p");
// The shell would run the commands in $( ) and backticks, and cron turns an unescaped % into a
// line break before the shell sees the line. A touch that gets through leaves a file that Pwned()
// finds.
const QString kTask = QStringLiteral("E2E \"q\" $(touch pwned-t); %t \\ `id`");

// Counts the lines after the rule of 40 hyphens, less one: with 10 lines and the rule at index 4,
// five follow and four are counted. A missing file reads as empty, has no rule and gives 0.
int ResultRows(const QString& file) {
    const QStringList lines = ReadFile(file).split("\r\n", Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf(QString(40, '-'));
    return header < 0 ? 0 : static_cast<int>(lines.size() - header - 2);
}

QStringList DataFiles(const QString& pattern) {
    return QDir(DataFolder()).entryList({pattern}, QDir::Files);
}

QStringList Pwned() {
    QStringList found;
    // Cron starts jobs in the home folder of the password database, which may differ from HOME, so
    // both are searched.
    const QString cronHome = QString::fromLocal8Bit(getpwuid(getuid())->pw_dir);
    for (const QString& dir : {cronHome, QDir::homePath(), DataFolder(), QDir::tempPath()}) {
        for (const QString& f : QDir(dir).entryList({"pwned*"}))
            found << dir + "/" + f;
    }
    return found;
}

class EndToEnd : public PageFixture {};

TEST_F(EndToEnd, CronStartsTheTaskMadeOnThePageAndTerminateEndsIt) {
    ProfileSettings p = NewProfile();
    p.ProfileName = kProfile;
    p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.MessageDataSize = 64;
    p.MeasureWaitInterval = 200;
    p.AutoSaveResult = true;
    p.AutoSaveNo = 1;
    ASSERT_TRUE(SaveProfile(p, kProfile));
    // Leftovers from an earlier run would make the same check at the end meaningless.
    ASSERT_TRUE(Pwned().isEmpty());

    // Starting the daemon takes more than a second, so it comes before the start minute is chosen.
    CronDaemon cron;
    ASSERT_TRUE(cron.Running());
    SchedulingPage page(nullptr);
    // The crontab line has to start the real program, not this test.
    page.setProgramPath(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin");
    page.StartupCheck();
    ASSERT_TRUE(boxes.isEmpty()) << boxes.first().text.toStdString();

    // The next minute, or the one after when this one is nearly over.
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime start(now.date(), QTime(now.time().hour(), now.time().minute()));
    // At 12:00:49 the start is 12:01, at 12:00:50 it is 12:02, which leaves at least ten seconds
    // to fill in the dialogs and for cron to notice the new line.
    start = start.addSecs(now.time().second() < 50 ? 60 : 120);

    AnswerNewTask(kTask, kProfile);
    frmTaskProperties::SetDriver([&](frmTaskProperties& e) {
        auto* type = e.findChild<QComboBox*>("cbTriggerType");
        type->setCurrentIndex(type->findData(kTriggerOnce));
        e.findChild<QDateEdit*>("dtBeginDay")->setDate(start.date());
        e.findChild<QTimeEdit*>("tmStartTime")->setTime(start.time());
        e.findChild<QCheckBox*>("ckEnabled")->setChecked(true);
        Click(&e, "cmdOk");
        EXPECT_TRUE(e.Saved());
    });
    Click(&page, "cmdNew");
    ASSERT_TRUE(boxes.isEmpty()) << boxes.first().text.toStdString();
    // Cron's order is minute, hour, day, month: 14:35 on 22 December gives "35 14 22 12 * ".
    const QString minute = QStringLiteral("%1 %2 %3 %4 * ")
                               .arg(start.time().minute())
                               .arg(start.time().hour())
                               .arg(start.date().day())
                               .arg(start.date().month());
    // The line break in front makes the minute match whole; without it "5 14" would be found
    // inside "35 14".
    ASSERT_TRUE(ReadCrontab().contains("\n" + minute)) << ReadCrontab().toStdString();

    const QString file = DefaultTasksFolder() + "/" + kTask + ".job";
    TaskRunState run;
    // Refreshes `run` on each call, so the checks after a WaitFor see the state that ended the
    // wait.
    const auto state = [&] {
        ReadTaskFile(file, nullptr, &run);
        return run;
    };
    // Allows 20 seconds beyond the planned minute for cron to wake and the run to record itself.
    const int toStart = static_cast<int>(QDateTime::currentDateTime().msecsTo(start)) + 20000;
    ASSERT_TRUE(WaitFor([&] { return state().LastRunTime.isValid(); }, toStart))
        << "cron did not start the task by " << start.toString().toStdString();
    ASSERT_NE(run.Pid, 0) << "the run ended at once with " << run.ExitCode;
    EXPECT_GE(run.LastRunTime, start);

    page.RefreshList2();
    QTreeWidgetItem* task = Entry(page.findChild<QTreeWidget*>("tvView"), kTask);
    ASSERT_TRUE(task);
    EXPECT_TRUE(ChildTexts(task).contains("Last Run Time : " + RunTimeText(run.LastRunTime)))
        << ChildTexts(task).join(" | ").toStdString();
    // Without this, the check above would also pass if both sides showed the zero date.
    EXPECT_NE(RunTimeText(run.LastRunTime), RunTimeText(ZeroDate()));
    EXPECT_FALSE(ReadCrontab().contains(minute)) << "a once trigger that ran loses its line";

    // A few points, then Terminate: the run writes its results and ends.
    ASSERT_TRUE(WaitFor(
        [&] {
            // The autosave file grows while the run goes on, so it tells when there are three
            // points to keep before ending it.
            const QStringList autosaves = DataFiles("*_Autosave.txt");
            return !autosaves.isEmpty() && ResultRows(DataFolder() + "/" + autosaves[0]) >= 3;
        },
        20000));
    page.Schedule1().Item(kTask).Terminate();
    ASSERT_TRUE(WaitFor([&] { return state().Pid == 0; }, 20000)) << "the run did not end";
    EXPECT_EQ(run.ExitCode, 0);
    const QStringList results = DataFiles("KAVELIN Results *.txt");
    ASSERT_EQ(results.size(), 1) << results.join(", ").toStdString();
    EXPECT_GE(ResultRows(DataFolder() + "/" + results[0]), 3);
    // The hostile profile name must have come through crontab and shell unchanged to be found
    // here.
    EXPECT_TRUE(ReadFile(DataFolder() + "/" + results[0]).contains("Active Profile : " + kProfile));
    EXPECT_TRUE(Pwned().isEmpty()) << Pwned().join(", ").toStdString();
}

}  // namespace
