// The started program's side: the run recorded in the task file, runs on
// days that are not the trigger's ending at once, Terminate and a reused pid.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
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

// Each test starts with one saved task, "Run", that has two triggers: number 1 fires every third
// day from today, number 2 once, an hour ahead. The trigger variable counts from 1 while the
// Triggers array counts from 0, so "2" means d.Triggers[1]. State() and Change() go straight to
// the task file, past a Schedule object, and so play the part of another process.
class TaskRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ClearTasksAndCrontab();
        Schedule s(ServiceOn(clock));
        Job& job = s.CreateTask("Run");
        job.setApplicationName("/bin/sleep");
        job.setCommandLine(" 30");
        Trigger& t = job.TriggerList().Add();
        t.setTriggerType(kTriggerDaily);
        t.setDaysInterval(3);
        // The interval starts today, so today is a day of trigger 1. Tests that need an off day
        // have to move the begin date.
        t.setBeginDay(clock->Now().date());
        t.setStartTime(QTime(3, 0));
        Trigger& once = job.TriggerList().Add();
        once.setTriggerType(kTriggerOnce);
        // Day and time are both taken from the one sum, so an hour that passes midnight moves the
        // begin day as well.
        const QDateTime soon = clock->Now().addSecs(3600);
        once.setBeginDay(soon.date());
        once.setStartTime(soon.time());
        job.Save();
        path = DefaultTasksFolder() + "/Run.job";
        qputenv(kTaskVariable, "Run");
    }
    // Hands back what RunAsTask returns: the status of run if it was called, 0 when the start is
    // an off day or a run is already under way, and 1 when the task file is missing or refused.
    int RunTask(const QStringList& args, const std::function<int()>& run) {
        return RunAsTask(args, run, clock);
    }
    void TearDown() override {
        // The environment belongs to the whole test process, so variables left behind would turn a
        // later test's calls into runs of this task.
        qunsetenv(kTaskVariable);
        qunsetenv(kTriggerVariable);
    }
    TaskRunState State() const {
        TaskRunState r;
        // Read anew at each call, which lets a test look at the record from inside the run
        // callback as well as after it.
        ReadTaskFile(path, nullptr, &r);
        return r;
    }
    void Change(const std::function<void(TaskDefinition&, TaskRunState&)>& f) {
        TaskDefinition d;
        TaskRunState r;
        // Definition and state are written together, so both have to be read first; otherwise
        // changing one would reset the other to its defaults.
        ReadTaskFile(path, &d, &r);
        f(d, r);
        WriteTaskFile(path, d, r);
    }
    QString path;
    // The time stands still until a test calls Set, so recorded run times can be compared for
    // equality.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
};

TEST_F(TaskRun, RecordsStartPidAndExitStatus) {
    qputenv(kTriggerVariable, "1");
    TaskRunState during;
    bool ran = false;
    const int status = RunTask({"-schedultask", "Test"}, [&] {
        ran = true;
        // The pid can be seen only while the callback is running: at the end of the run the file
        // gets Pid 0 and the exit status.
        during = State();
        EXPECT_TRUE(qEnvironmentVariableIsEmpty(kTaskVariable)) << "children are no run of it";
        return 7;
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(during.Pid, ::getpid());
    // Pid and start time together name the process. The pid alone could belong to a later process
    // that was given the same number.
    EXPECT_TRUE(ProcessAlive(during.Pid, during.PidStart));
    EXPECT_EQ(during.LastRunTime, clock->Now());
    const TaskRunState after = State();
    EXPECT_EQ(after.ExitCode, 7);
    EXPECT_EQ(after.Pid, 0);
    EXPECT_EQ(after.LastRunTime, during.LastRunTime);
    // A schedule made after the run has to show the same record, as its only source is what the
    // run left in the task file.
    Schedule s(ServiceOn(clock));
    s.Refresh();
    EXPECT_EQ(s.Item("Run").LastRunTime(), after.LastRunTime);
    EXPECT_EQ(s.Item("Run").ExitCode(), 7);
}

TEST_F(TaskRun, OffDaysAndRunsUnderWayEndAtOnce) {
    // Every third day from yesterday: today is no day of it.
    Change([&](TaskDefinition& d, TaskRunState&) {
        // With an interval of 3 and yesterday as first day, the trigger's days are yesterday, the
        // day after tomorrow and so on. Today is one day after the first, and 1 is no multiple of
        // 3.
        const QDate y = clock->Now().date().addDays(-1);
        d.Triggers[0].BeginYear = static_cast<uint16_t>(y.year());
        d.Triggers[0].BeginMonth = static_cast<uint16_t>(y.month());
        d.Triggers[0].BeginDay = static_cast<uint16_t>(y.day());
    });
    // Each start reads and then drops the variables, as a started program does.
    const auto runs = [&](const QByteArray& trigger) {
        qputenv(kTaskVariable, "Run");
        qputenv(kTriggerVariable, trigger);
        bool ran = false;
        // The switch is written in another case than in the other tests and has to be recognised
        // all the same. The callback's 3 tells a real run from the 0 of a start that ends at once.
        const int status = RunTask({"-SchedulTask", "Test"}, [&] {
            ran = true;
            return 3;
        });
        EXPECT_EQ(status, ran ? 3 : 0) << "an off day ends with 0";
        return ran;
    };
    // This has to come before the start with "2": that one records a run, after which LastRunTime
    // could no longer show that an off day leaves no trace.
    EXPECT_FALSE(runs("1"));
    EXPECT_FALSE(State().LastRunTime.isValid()) << "an off day is no run";
    EXPECT_FALSE(runs("9")) << "a trigger the task does not have";
    EXPECT_FALSE(runs("x"));
    EXPECT_TRUE(runs("2")) << "the once trigger is today";

    // Another run still under way (the process that started this test).
    Change([](TaskDefinition&, TaskRunState& r) {
        // The parent outlives this test and is not the test's own process, so with its true start
        // time it passes for a run that is still going.
        r.Pid = ::getppid();
        r.PidStart = ProcessStartTime(r.Pid);
    });
    EXPECT_FALSE(runs("2"));
    // Only the task variable is set again, as the start before dropped both. This is what a
    // program started by Job::Run sees: a task name and no trigger number.
    qputenv(kTaskVariable, "Run");
    bool ran = false;
    RunTask({"-schedultask", "Test"}, [&] {
        ran = true;
        return 0;
    });
    EXPECT_FALSE(ran) << "Run does not start a second run either";
    // A reused process id is not the run.
    Change([](TaskDefinition&, TaskRunState& r) { r.PidStart += 1; });
    // The start time in the file is now one off, so the living parent no longer matches the record
    // and cannot hold up the new run. ran is still false from the check above.
    qputenv(kTaskVariable, "Run");
    RunTask({"-schedultask", "Test"}, [&] {
        ran = true;
        return 0;
    });
    EXPECT_TRUE(ran);
}

// A start counts as a run of the task only with both the switch and the task variable. Each half
// of the test leaves one of them out: the callback still runs, and nothing is written to the task
// file.
TEST_F(TaskRun, OtherCommandLinesAreNoRunOfTheTask) {
    bool ran = false;
    EXPECT_EQ(RunTask({"-p", "Test", "-n", "1", "-f", "x"},
                        [&] {
                            ran = true;
                            return 5;
                        }),
              5);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(State().LastRunTime.isValid());
    // Now the other way round: the switch is there but no task is named.
    qunsetenv(kTaskVariable);
    ran = false;
    RunTask({"-schedultask", "Test"}, [&] {
        ran = true;
        return 0;
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(State().LastRunTime.isValid());
}

TEST_F(TaskRun, AOnceTriggerThatRanLosesItsLine) {
    // Without this check the test could pass on a crontab that never had the line.
    ASSERT_TRUE(ReadCrontab().contains("KAVELIN_TASK_TRIGGER='2'"));
    // Its minute has come: cron starts it.
    Change([&](TaskDefinition& d, TaskRunState&) {
        // The file keeps hours and minutes only. Half a minute back gives a minute that has
        // already begun: at 10:00:00 it is 09:59:30, stored as 09:59. The date comes from the same
        // moment, so a step back over midnight stays consistent.
        const QDateTime now = clock->Now().addSecs(-30);
        d.Triggers[1].StartHour = static_cast<uint16_t>(now.time().hour());
        d.Triggers[1].StartMinute = static_cast<uint16_t>(now.time().minute());
        d.Triggers[1].BeginDay = static_cast<uint16_t>(now.date().day());
        d.Triggers[1].BeginMonth = static_cast<uint16_t>(now.date().month());
        d.Triggers[1].BeginYear = static_cast<uint16_t>(now.date().year());
    });
    qputenv(kTriggerVariable, "2");
    RunTask({"-schedultask", "Test"}, [] { return 0; });
    EXPECT_FALSE(ReadCrontab().contains("KAVELIN_TASK_TRIGGER='2'")) << ReadCrontab().toStdString();
    // The daily trigger still has days to come, so its line must survive the removal of the other.
    EXPECT_TRUE(ReadCrontab().contains("KAVELIN_TASK_TRIGGER='1'"));
}

// Goes through three records in turn: no run at all, a living pid with the wrong start time, and
// the true pair. Only the last may lead to a signal.
TEST_F(TaskRun, TerminateSignalsOnlyTheRecordedRun) {
    Schedule s(ServiceOn(clock));
    s.Refresh();
    Job& job = s.Item("Run");
    EXPECT_EQ(job.Status(), kStatusHasNotRun);
    // Starts with number 0, so a Terminate that does not throw fails the comparison below.
    SchedulerError none(0, {});
    try {
        job.Terminate();
    } catch (const SchedulerError& e) {
        none = e;
    }
    EXPECT_EQ(none.Number(), SchedulerErrors::kTaskNotRunning);

    // A child of the test that can be killed without harm and sleeps far longer than the checks
    // take.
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
    // Running into the 300 ms limit is the wanted result: the process got no signal.
    EXPECT_FALSE(sleeper.waitForFinished(300));
    // The job object is not refreshed after this change, so the Status and Terminate calls below
    // have to look at the task file themselves.
    Change([&](TaskDefinition&, TaskRunState& r) { r.PidStart = ProcessStartTime(pid); });
    EXPECT_EQ(job.Status(), kStatusRunning);
    job.Terminate();
    ASSERT_TRUE(sleeper.waitForFinished(5000));
    // QProcess reports death by a signal as CrashExit; a sleep that ran to its end would give
    // NormalExit.
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    EXPECT_NE(job.Status(), kStatusRunning);
}

// The program is detached, so the test learns what it was given only from the file that the script
// writes.
TEST_F(TaskRun, RunStartsTheApplicationDetachedWithItsArguments) {
    Schedule s(ServiceOn(clock));
    s.Refresh();
    Job& job = s.Item("Run");
    const QString folder = DefaultTasksFolder() + "/..";
    const QString script = folder + "/record.sh";
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // printf repeats its format for each argument, giving four fields that each end in a bar. The
    // output is renamed into place when complete, so the waiting test cannot read half of it. The
    // file names are relative, which also proves that the working directory was set.
    f.write(
        "#!/bin/sh\nprintf '%s|' \"$KAVELIN_TASK\" \"$KAVELIN_TASK_TRIGGER\" \"$1\" \"$2\" "
        "> ran.tmp && mv ran.tmp ran.txt\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    job.setApplicationName(script);
    job.setCommandLine(" \"two words\" -x");
    job.setWorkingDirectory(folder);
    // A trigger number in the caller's own environment must not reach the program. The empty
    // second field in the expected text shows that it was cleared.
    qputenv(kTriggerVariable, "stale");
    job.Run();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder + "/ran.txt"); }, 10000));
    EXPECT_EQ(ReadFile(folder + "/ran.txt"), "Run||two words|-x|");

    job.setApplicationName("/no/such/program");
    EXPECT_THROW(job.Run(), SchedulerError);
}

TEST_F(TaskRun, ARunForATaskThatIsGoneOrUntrustedEndsAtOnce) {
    const QString table = ReadCrontab();
    const struct {
        // A lambda without a result, because the ASSERT macros may only be used in functions that
        // return void.
        std::function<void()> spoil;
        const char* said;
    } cases[] = {
        {[&] { ASSERT_TRUE(QFile::remove(path)); }, "does not exist"},
        {[&] { ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0); },
         "can be written by group or others"},
        {[&] {
             ASSERT_EQ(::chmod(QFile::encodeName(DefaultTasksFolder()).constData(), 0777), 0);
         },
         "The tasks folder"},
    };
    for (const auto& c : cases) {
        // Kept because the first case deletes the file; the end of the loop puts it back for the
        // next one.
        const QString file = ReadFile(path);
        c.spoil();
        qputenv(kTaskVariable, "Run");
        // Trigger 1 is due today, so it is the spoiled file or folder that stops the run and not
        // the calendar.
        qputenv(kTriggerVariable, "1");
        bool ran = false;
        ::testing::internal::CaptureStderr();
        const int status = RunTask({"-schedultask", "Test"}, [&] {
            ran = true;
            return 0;
        });
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_FALSE(ran) << "nothing could record the run or end it";
        EXPECT_NE(said.find("kavelin: task Run: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("the run ends without measuring"), std::string::npos) << said;
        EXPECT_EQ(ReadCrontab(), table) << "no line is written from such a file";
        // The folder's mode is restored before the file is written back, so the next case has only
        // its own fault.
        ASSERT_EQ(::chmod(QFile::encodeName(DefaultTasksFolder()).constData(), 0700), 0);
        WriteFileAtomically(path, file.toUtf8());
    }
}

// Starts at the edges of a day, a month, a year and of daylight saving time:
// the task is made a moment before, cron starts it at its minute.
TEST_F(TaskRun, StartsAtTheEdgesOfTheClock) {
    const struct {
        const char* zone;
        QDate day;
        // start is what the trigger asks for, cronStarts the moment cron really starts it. They
        // differ only in the skipped hour, where 2:30 does not exist and the start comes at 3:00.
        QTime made, start, cronStarts;
        const char* fields;
        const char* why;
    } cases[] = {
        {"UTC", {2036, 12, 31}, {23, 59, 30}, {0, 5}, {0, 5}, "5 0 1 1 *", "a new year"},
        {"UTC", {2036, 2, 28}, {23, 59, 30}, {0, 5}, {0, 5}, "5 0 29 2 *", "into 29 February"},
        {"UTC", {2036, 2, 29}, {23, 59, 30}, {0, 5}, {0, 5}, "5 0 1 3 *", "out of 29 February"},
        {"Europe/Berlin", {2036, 3, 30}, {1, 59, 30}, {2, 30}, {3, 0}, "30 2 30 3 *",
         "in the hour that the change to summer time skips: cron starts it after the skip"},
        {"Europe/Berlin", {2036, 10, 26}, {1, 59, 30}, {3, 30}, {3, 30}, "30 3 26 10 *",
         "after the hour that the change to winter time repeats"},
    };
    const QByteArray zone = qgetenv("TZ");
    for (const auto& c : cases) {
        qputenv("TZ", c.zone);
        ::tzset();
        const QDateTime made(c.day, c.made);
        // A start earlier in the day than the making belongs to the next day: 0:05 is before
        // 23:59:30, so 31 December becomes 1 January. In the Berlin cases the start is later and
        // the day stays.
        const QDate startDay = c.start < c.made ? c.day.addDays(1) : c.day;
        const QDateTime cronStarts(startDay, c.cronStarts);
        ASSERT_TRUE(made.isValid() && cronStarts.isValid()) << c.why;
        clock->Set(made);
        {
            Schedule s(ServiceOn(clock));
            Job& job = s.CreateTask("Edge");
            job.setApplicationName("/bin/true");
            Trigger& once = job.TriggerList().Add();
            once.setTriggerType(kTriggerOnce);
            once.setBeginDay(startDay);
            once.setStartTime(c.start);
            // Every second day from the day it was made: on the next day it is
            // not a day of the trigger.
            Trigger& daily = job.TriggerList().Add();
            daily.setTriggerType(kTriggerDaily);
            daily.setDaysInterval(2);
            daily.setBeginDay(c.day);
            daily.setStartTime(c.start);
            job.Save();
            EXPECT_EQ(job.NextRunTime(), cronStarts) << c.why;
        }
        const QString time = QStringLiteral("%1 %2 ").arg(c.start.minute()).arg(c.start.hour());
        // The leading line break ties the match to the start of a line; without it "5 0 1 1 *"
        // would also be found inside "15 0 1 1 *".
        EXPECT_TRUE(ReadCrontab().contains(
            QStringLiteral("\n%1 KAVELIN_TASK='Edge' KAVELIN_TASK_TRIGGER='1' ").arg(c.fields)))
            << c.why << "\n" << ReadCrontab().toStdString();
        // The five crontab fields cannot say "every second day from a given date", so the line
        // fires daily and the started program decides whether the day counts.
        EXPECT_TRUE(ReadCrontab().contains("\n" + time + "* * * KAVELIN_TASK='Edge' "
                                           "KAVELIN_TASK_TRIGGER='2' "))
            << c.why;

        clock->Set(cronStarts);
        const QString edge = DefaultTasksFolder() + "/Edge.job";
        for (const char* trigger : {"1", "2"}) {
            qputenv(kTaskVariable, "Edge");
            qputenv(kTriggerVariable, trigger);
            bool ran = false;
            EXPECT_EQ(RunTask({"-schedultask", "Test"}, [&] {
                          ran = true;
                          return 0;
                      }),
                      0);
            const bool today = startDay == c.day;
            // The daily trigger's first day is the day of making. The UTC cases start one day
            // later, which is no multiple of 2, so trigger 2 ends at once; the Berlin cases start
            // on the first day itself and it runs.
            EXPECT_EQ(ran, trigger[0] == '1' || today) << c.why << ", trigger " << trigger;
        }
        TaskRunState run;
        ReadTaskFile(edge, nullptr, &run);
        EXPECT_EQ(run.LastRunTime, cronStarts) << c.why;
        EXPECT_FALSE(ReadCrontab().contains("KAVELIN_TASK='Edge' KAVELIN_TASK_TRIGGER='1'"))
            << c.why;
        EXPECT_TRUE(ReadCrontab().contains("KAVELIN_TASK='Edge' KAVELIN_TASK_TRIGGER='2'"));
        // The next case makes a task of the same name, and lines left from this one could satisfy
        // its crontab checks.
        ServiceOn(clock)->Delete("Edge");
    }
    // A null value means TZ was not set at all. Setting it to an empty text instead would select
    // UTC rather than the system's zone.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    ::tzset();
}

}  // namespace
