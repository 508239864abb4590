// The started program's side: the run recorded in the task file, runs on
// days that are not the trigger's ending at once, Terminate and a reused pid.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>

#include "scheduling/ProcessIdentity.h"
#include "scheduling/Schedule.h"
#include "scheduling/ScheduledTaskRun.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/TaskCommand.h"
#include "scheduling/TaskFile.h"
#include "scheduling/TaskParameters.h"
#include "scheduling/TaskService.h"
#include "tests/scheduling/CronTestSupport.h"

namespace {

// Each test starts with one saved task, "Run", that has two triggers: number 1 runs every third
// day from today, number 2 runs once, an hour from now. The tests play cron's part by setting the
// task and trigger variables and calling RunAsTask, then look at the task file or the crontab.
class TaskRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearTasksAndCrontab();
        Schedule s;
        Job& job = s.CreateTask("Run");
        job.setApplicationName("/bin/sleep");
        job.setCommandLine(" 30");
        Trigger& t = job.TriggerList().Add();
        t.setTriggerType(kTriggerDaily);
        t.setDaysInterval(3);
        t.setBeginDay(QDate::currentDate());
        t.setStartTime(QTime(3, 0));
        Trigger& once = job.TriggerList().Add();
        once.setTriggerType(kTriggerOnce);
        const QDateTime soon = QDateTime::currentDateTime().addSecs(3600);
        once.setBeginDay(soon.date());
        once.setStartTime(soon.time());
        job.Save();
        path = DefaultTasksFolder() + "/Run.job";
        qputenv(kTaskVariable, "Run");
    }
    void TearDown() override {
        // The environment belongs to the whole test process, so variables left set would turn a
        // later test's start into a run of this task.
        qunsetenv(kTaskVariable);
        qunsetenv(kTriggerVariable);
    }
    // Reads the file anew on each call, so it shows what RunAsTask has put on disk and not what
    // some Job object remembers.
    TaskRunState State() const {
        TaskRunState r;
        ReadTaskFile(path, nullptr, &r);
        return r;
    }
    // Edits the task file behind the back of Schedule and Job. Definition and run state are
    // written together, so both are read first; otherwise changing one would reset the other.
    void Change(const std::function<void(TaskDefinition&, TaskRunState&)>& f) {
        TaskDefinition d;
        TaskRunState r;
        ReadTaskFile(path, &d, &r);
        f(d, r);
        WriteTaskFile(path, d, r);
    }
    QString path;
};

TEST_F(TaskRun, RecordsStartPidAndExitStatus) {
    qputenv(kTriggerVariable, "1");
    TaskRunState during;
    bool ran = false;
    // The second of slack lets a start time kept without milliseconds pass: a run at 12:00:05.7
    // stored as 12:00:05 is still later than 12:00:04.7.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const int status = RunAsTask({"-schedultask", "Test"}, [&] {
        ran = true;
        // Taken inside the callback, the only moment at which the file shows the run as under way.
        during = State();
        EXPECT_TRUE(qEnvironmentVariableIsEmpty(kTaskVariable)) << "children are no run of it";
        return 7;
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(during.Pid, ::getpid());
    EXPECT_TRUE(ProcessAlive(during.Pid, during.PidStart));
    EXPECT_GE(during.LastRunTime, before);
    const TaskRunState after = State();
    EXPECT_EQ(after.ExitCode, 7);
    // A pid of 0 means that no run is under way. The end of the run adds the exit code but leaves
    // the start time alone.
    EXPECT_EQ(after.Pid, 0);
    EXPECT_EQ(after.LastRunTime, during.LastRunTime);
    Schedule s;
    s.Refresh();
    EXPECT_EQ(s.Item("Run").LastRunTime(), after.LastRunTime);
    EXPECT_EQ(s.Item("Run").ExitCode(), 7);
}

TEST_F(TaskRun, OffDaysAndRunsUnderWayEndAtOnce) {
    // Every third day from yesterday: today is no day of it.
    Change([](TaskDefinition& d, TaskRunState&) {
        // One day has passed since the begin day, and the interval is 3, so today is skipped. Year
        // and month are set too, because yesterday may lie in another month.
        const QDate y = QDate::currentDate().addDays(-1);
        d.Triggers[0].BeginYear = static_cast<uint16_t>(y.year());
        d.Triggers[0].BeginMonth = static_cast<uint16_t>(y.month());
        d.Triggers[0].BeginDay = static_cast<uint16_t>(y.day());
    });
    // Each start reads and then drops the variables, as a started program does.
    const auto runs = [](const QByteArray& trigger) {
        qputenv(kTaskVariable, "Run");
        qputenv(kTriggerVariable, trigger);
        bool ran = false;
        // The callback's 3 differs from the 0 of a skipped run, so the status tells which way
        // RunAsTask went. The option is spelled in another case here than in the other tests and
        // has to be recognised all the same.
        const int status = RunAsTask({"-SchedulTask", "Test"}, [&] {
            ran = true;
            return 3;
        });
        EXPECT_EQ(status, ran ? 3 : 0) << "an off day ends with 0";
        return ran;
    };
    // Trigger numbers count from 1, so "1" is Triggers[0], the daily one moved to yesterday.
    EXPECT_FALSE(runs("1"));
    EXPECT_FALSE(State().LastRunTime.isValid()) << "an off day is no run";
    EXPECT_FALSE(runs("9")) << "a trigger the task does not have";
    EXPECT_FALSE(runs("x"));
    EXPECT_TRUE(runs("2")) << "the once trigger is today";

    // Another run still under way (the process that started this test).
    Change([](TaskDefinition&, TaskRunState& r) {
        // The parent process is sure to be alive, and with its true start time on record it passes
        // for a run that has not ended.
        r.Pid = ::getppid();
        r.PidStart = ProcessStartTime(r.Pid);
    });
    EXPECT_FALSE(runs("2"));
    // Only the task variable is set, without a trigger number, which is how a start through
    // Job::Run looks.
    qputenv(kTaskVariable, "Run");
    bool ran = false;
    RunAsTask({"-schedultask", "Test"}, [&] {
        ran = true;
        return 0;
    });
    EXPECT_FALSE(ran) << "Run does not start a second run either";
    // A reused process id is not the run.
    Change([](TaskDefinition&, TaskRunState& r) { r.PidStart += 1; });
    // The pid is still that of a live process, but its start time no longer matches, so the
    // recorded run counts as over and a new one may begin.
    qputenv(kTaskVariable, "Run");
    RunAsTask({"-schedultask", "Test"}, [&] {
        ran = true;
        return 0;
    });
    EXPECT_TRUE(ran);
}

// A run is recorded only when both signs are there: the -schedultask option and the task variable.
// The first half has the variable from SetUp but other arguments, the second the option without
// the variable; the callback runs in both, and neither leaves a LastRunTime.
TEST_F(TaskRun, OtherCommandLinesAreNoRunOfTheTask) {
    bool ran = false;
    EXPECT_EQ(RunAsTask({"-p", "Test", "-n", "1", "-f", "x"},
                        [&] {
                            ran = true;
                            return 5;
                        }),
              5);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(State().LastRunTime.isValid());
    qunsetenv(kTaskVariable);
    ran = false;
    RunAsTask({"-schedultask", "Test"}, [&] {
        ran = true;
        return 0;
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(State().LastRunTime.isValid());
}

TEST_F(TaskRun, AOnceTriggerThatRanLosesItsLine) {
    ASSERT_TRUE(ReadCrontab().contains("KAVELIN_TASK_TRIGGER='2'"));
    // Its minute has come: cron starts it.
    Change([](TaskDefinition& d, TaskRunState&) {
        // Only hour and minute are stored, so this gives the present minute or the one before:
        // 12:00:40 becomes 12:00, and 12:00:10 becomes 11:59. The date is taken from the same
        // moment, as the step back may cross midnight.
        const QDateTime now = QDateTime::currentDateTime().addSecs(-30);
        d.Triggers[1].StartHour = static_cast<uint16_t>(now.time().hour());
        d.Triggers[1].StartMinute = static_cast<uint16_t>(now.time().minute());
        d.Triggers[1].BeginDay = static_cast<uint16_t>(now.date().day());
        d.Triggers[1].BeginMonth = static_cast<uint16_t>(now.date().month());
        d.Triggers[1].BeginYear = static_cast<uint16_t>(now.date().year());
    });
    qputenv(kTriggerVariable, "2");
    RunAsTask({"-schedultask", "Test"}, [] { return 0; });
    EXPECT_FALSE(ReadCrontab().contains("KAVELIN_TASK_TRIGGER='2'")) << ReadCrontab().toStdString();
    EXPECT_TRUE(ReadCrontab().contains("KAVELIN_TASK_TRIGGER='1'"));
}

TEST_F(TaskRun, TerminateSignalsOnlyTheRecordedRun) {
    Schedule s;
    s.Refresh();
    Job& job = s.Item("Run");
    EXPECT_EQ(job.Status(), kStatusHasNotRun);
    // Starts with number 0, so a Terminate that throws nothing fails the comparison below.
    SchedulerError none(0, {});
    try {
        job.Terminate();
    } catch (const SchedulerError& e) {
        none = e;
    }
    EXPECT_EQ(none.Number(), SchedulerErrors::kTaskNotRunning);

    QProcess sleeper;
    sleeper.start("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const int64_t pid = sleeper.processId();
    // Recorded with another start time: a reused process id, left alone.
    Change([&](TaskDefinition&, TaskRunState& r) {
        r.Pid = pid;
        r.PidStart = ProcessStartTime(pid) + 1;
    });
    EXPECT_THROW(job.Terminate(), SchedulerError);
    // The wait has to time out: a sleeper still there after 300 ms has not been ended by the
    // refused Terminate.
    EXPECT_FALSE(sleeper.waitForFinished(300));
    // With the true start time the same Job object reports a running task, though it was loaded
    // before the change, so Status looks at the file each time.
    Change([&](TaskDefinition&, TaskRunState& r) { r.PidStart = ProcessStartTime(pid); });
    EXPECT_EQ(job.Status(), kStatusRunning);
    job.Terminate();
    ASSERT_TRUE(sleeper.waitForFinished(5000));
    // QProcess reports CrashExit for a process ended by a signal; a sleep that ran its full time
    // would give a normal exit.
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    EXPECT_NE(job.Status(), kStatusRunning);
}

TEST_F(TaskRun, RunStartsTheApplicationDetachedWithItsArguments) {
    Schedule s;
    s.Refresh();
    Job& job = s.Item("Run");
    const QString folder = DefaultTasksFolder() + "/..";
    const QString script = folder + "/record.sh";
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes under a temporary name and then renames, so the waiting test cannot read a
    // half-written ran.txt. The names are relative, which also shows that the working directory
    // was applied.
    f.write(
        "#!/bin/sh\nprintf '%s|' \"$KAVELIN_TASK\" \"$KAVELIN_TASK_TRIGGER\" \"$1\" \"$2\" "
        "> ran.tmp && mv ran.tmp ran.txt\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    job.setApplicationName(script);
    job.setCommandLine(" \"two words\" -x");
    job.setWorkingDirectory(folder);
    // The empty second field expected below shows that this value is not handed on to the started
    // program.
    qputenv(kTriggerVariable, "stale");
    job.Run();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder + "/ran.txt"); }, 10000));
    EXPECT_EQ(ReadFile(folder + "/ran.txt"), "Run||two words|-x|");

    job.setApplicationName("/no/such/program");
    EXPECT_THROW(job.Run(), SchedulerError);
}

}  // namespace
