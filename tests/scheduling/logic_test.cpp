// The object layer over the cron backend: task files, crontab lines, the
// trigger record, on the real crontab command in a private spool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "engine/CommandLine.h"
#include "scheduling/CronSchedule.h"
#include "scheduling/CronTable.h"
#include "scheduling/ProcessIdentity.h"
#include "scheduling/CrontabTaskLines.h"
#include "scheduling/Schedule.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/ShellQuote.h"
#include "scheduling/TaskFile.h"
#include "scheduling/TaskFolder.h"
#include "scheduling/TaskParameters.h"
#include "scheduling/TaskService.h"
#include "tests/scheduling/CronTestSupport.h"

namespace {

// The table mixes a comment, a variable, an escaped percent sign, a blank line and uneven spacing,
// and tests compare it character for character, so any tidying of foreign rows shows up. It ends
// in a line feed, so a block appended after it starts on a row of its own.
const QString kForeign = QStringLiteral(
    "# the user's own\n"
    "MAILTO=\"\"\n"
    "*/5 * * * * printf '\\%s' \"$HOME\" > /dev/null 2>&1\n"
    "\n"
    "@daily   /usr/bin/true   # spaced as typed\n");

// Tests start with no tasks and no crontab of their own, then drive Schedule objects over services
// that share one fixed clock. Several tests open a second Schedule on the same folder, so what it
// finds has come through the task files and not from objects in memory.
class ScheduleTest : public ::testing::Test {
  protected:
    void SetUp() override { ClearTasksAndCrontab(); }
    std::shared_ptr<TaskService> Service() const { return ServiceOn(clock); }
    QString Folder() const { return DefaultTasksFolder(); }
    QString TaskPath(const QString& name) const { return Folder() + "/" + name + ".job"; }

    // A task as the page makes one, with one trigger of the given type.
    Job& MakeTask(Schedule& s, const QString& name, int32_t type, uint32_t flags = 0) {
        // The schedule keeps the Job and the caller gets a reference to it. After Refresh, tests
        // fetch jobs again by name or index instead of going on with a reference taken before.
        Job& job = s.CreateTask(name);
        job.setApplicationName("/usr/bin/kavelin");
        job.setCommandLine(ScheduledRunParameters("Test"));
        Trigger& t = job.TriggerList().Add();
        t.setTriggerType(type);
        // The trigger starts on the clock's own day at 14:35, which is still ahead of the fixed
        // time, so even a once trigger made here gets a crontab line.
        t.setBeginDay(clock->Now().date());
        t.setStartTime(QTime(14, 35));
        // The flags go in before the first Save, so a task made with kTaskDisabled does not get
        // crontab lines even for a moment.
        job.setFlags(flags);
        job.Save();
        return job;
    }

    // The clock is shared by pointer, so a test can call Set after its jobs exist and those jobs
    // see the new time.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
};

// Runs f and hands back the SchedulerError it throws, so a test can check number and description
// together. If f returns normally, the test is marked failed but goes on with an error of number 0
// and empty text. An exception of another type is not caught here.
template <typename F>
SchedulerError Raised(F f) {
    try {
        f();
    } catch (const SchedulerError& e) {
        return e;
    }
    ADD_FAILURE() << "no SchedulerError";
    return SchedulerError(0, QString());
}

TEST_F(ScheduleTest, ServiceWithoutTasksGivesAnEmptyList) {
    Schedule s(Service());
    ASSERT_TRUE(s.TaskSchedulerInstalled());
    s.Refresh();
    EXPECT_EQ(s.Count(), 0);
    // The two lookups fail differently: an unknown name is an invalid call, while an index beyond
    // the list is a subscript error. Indexes start at 1, so in an empty list even 1 is out of
    // range.
    EXPECT_EQ(Raised([&] { s.Item("Nightly"); }).Number(), SchedulerErrors::kInvalidProcedureCall);
    EXPECT_EQ(Raised([&] { s.Item(1); }).Number(), SchedulerErrors::kSubscriptOutOfRange);
}

TEST_F(ScheduleTest, WorkItemNightlyIsTheJobNightlyAndDeleteRemovesItsFileAndLines) {
    WriteCrontab(kForeign);
    {
        // The inner scope ends this Schedule before the next one is opened, so the later checks
        // rest on the file and the crontab alone.
        Schedule s(Service());
        Job& created = MakeTask(s, "Nightly", kTriggerDaily);
        EXPECT_TRUE(created.Name().isEmpty()) << "named by the next Refresh";
        EXPECT_EQ(created.Creator(), "kavelin");
        EXPECT_EQ(s.Count(), 1);
    }
    EXPECT_TRUE(QFile::exists(TaskPath("Nightly")));
    EXPECT_TRUE(ReadCrontab().startsWith(kForeign));
    // The leading line feed in the pattern proves that the entry starts its row. Cron puts the
    // minute first, so 14:35 becomes "35 14".
    EXPECT_TRUE(ReadCrontab().contains("\n35 14 * * * KAVELIN_TASK='Nightly' "));

    Schedule s(Service());
    s.Refresh();
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Item(1).Name(), "Nightly");
    EXPECT_EQ(s.Item("NIGHTLY").Name(), "Nightly") << "keys ignore letter case";
    EXPECT_EQ(s.Item("nightly").FileName(), TaskPath("Nightly"));

    EXPECT_EQ(Raised([&] { s.Delete("Daily"); }).Number(), SchedulerErrors::kInvalidProcedureCall);
    EXPECT_TRUE(QFile::exists(TaskPath("Nightly"))) << "a name not in the list deletes nothing";
    s.Delete("nightly");
    EXPECT_EQ(s.Count(), 0);
    EXPECT_FALSE(QFile::exists(TaskPath("Nightly")));
    EXPECT_EQ(ReadCrontab(), kForeign) << "the user's lines stay exactly as they were";
}

TEST_F(ScheduleTest, RefreshLeavesOutTheSecondOfTwoNamesAndWhatCannotBeRead) {
    {
        Schedule s(Service());
        MakeTask(s, "Nightly", kTriggerDaily);
    }
    // The copy differs from the first file in letter case only, which needs a file system that
    // tells the two apart. Since keys ignore case, just one of them can be listed, and the test
    // expects NIGHTLY, which sorts before Nightly when case counts.
    QFile::copy(TaskPath("Nightly"), TaskPath("NIGHTLY"));
    QFile broken(TaskPath("Broken"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[Task]\nFlags=lots\n");
    broken.close();
    // A file with another suffix is passed over in silence: it adds neither to the count nor to
    // the problems.
    QFile::copy(TaskPath("Nightly"), Folder() + "/Nightly.txt");

    Schedule s(Service());
    s.Refresh();
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Item(1).Name(), "NIGHTLY");
    ASSERT_EQ(s.Problems().size(), 1u) << "what cannot be read is named with the reason";
    EXPECT_EQ(s.Problems()[0].name, "Broken");
    EXPECT_EQ(s.Problems()[0].reason, TaskPath("Broken") + " is not a task file");
    EXPECT_EQ(s.ProblemOf("broken")->name, "Broken");
    // The name that lost to its twin is not reported as a problem; problems are for files that
    // could not be read.
    EXPECT_FALSE(s.ProblemOf("Nightly"));
}

TEST_F(ScheduleTest, CreateTaskRefusesTakenAndUnusableNamesAndAddsNothing) {
    Schedule s(Service());
    MakeTask(s, "Nightly", kTriggerDaily);
    const int count = s.Count();
    const QString table = ReadCrontab();
    // "nightly" collides with the existing Nightly because names are compared without case. The
    // others cannot serve as one file name or one crontab row: line breaks, a path separator, an
    // empty name and the parent folder.
    const struct {
        QString name;
        int32_t number;
    } cases[] = {{"nightly", SchedulerErrors::kFileExists},
                 {"Night\nly", SchedulerErrors::kInvalidArgument},
                 {"Night\rly", SchedulerErrors::kInvalidArgument},
                 {"a/b", SchedulerErrors::kInvalidArgument},
                 {"", SchedulerErrors::kInvalidArgument},
                 {"..", SchedulerErrors::kInvalidArgument}};
    for (const auto& c : cases) {
        const SchedulerError e = Raised([&] { s.CreateTask(c.name); });
        EXPECT_EQ(e.Number(), c.number) << c.name.toStdString();
    }
    EXPECT_TRUE(Raised([&] { s.CreateTask("Night\nly"); }).Description().contains("line break"));
    EXPECT_EQ(s.Count(), count);
    // Count, folder and crontab are checked separately, since a refused name must leave no trace
    // in any of the three.
    EXPECT_EQ(QDir(Folder()).entryList({"*.job"}, QDir::Files), QStringList{"Nightly.job"});
    EXPECT_EQ(ReadCrontab(), table);
}

TEST_F(ScheduleTest, TriggerPropertiesKeepTheirTypeAndTheirPrecision) {
    Schedule s(Service());
    Job& job = MakeTask(s, "Weekly", kTriggerWeekly);
    Trigger& t = job.TriggerList().Item(1);
    // Bit 0 is Sunday, so 0x22 = 0x02 + 0x20 sets bits 1 and 5, Monday and Friday, which is what
    // Text spells out at the end of the test.
    t.setDaysOfTheWeek(0x22);
    EXPECT_EQ(t.DaysOfTheWeek(), 0x22u);

    // This snapshot is taken after the valid write, so comparing with it shows whether a refused
    // setter altered any field before it threw.
    const TaskTriggerRecord before = t.Record();
    const SchedulerError e = Raised([&] { t.DaysInterval(); });
    EXPECT_EQ(e.Number(), static_cast<int32_t>(0x80040001u));
    // This is the same 32-bit value read as signed: 0x80040001 is 2147745793, and less 4294967296
    // that gives -2147221503.
    EXPECT_EQ(e.Number(), -2147221503);
    EXPECT_EQ(e.Description(), "Invalid trigger type");
    // Each of these belongs to another trigger type: an interval in days to daily, a day of the
    // month to monthly by date, a week to monthly by weekday. On a weekly trigger they must throw
    // instead of storing a value that has no use.
    for (auto write : std::initializer_list<std::function<void()>>{
             [&] { t.setDaysInterval(3); }, [&] { t.setDay(1); }, [&] { t.setWeek(2); }}) {
        EXPECT_EQ(Raised(write).Description(), "Invalid trigger type");
    }
    EXPECT_EQ(t.Record(), before) << "a refused write changes nothing";
    EXPECT_EQ(Raised([&] { t.setMonths(1); }).Number(), SchedulerErrors::kInvalidTriggerType);
    EXPECT_EQ(t.Record(), before);

    // Start times are kept to the minute, so the 50 seconds are cut off and not rounded up to
    // 14:36.
    t.setStartTime(QTime(14, 35, 50));
    EXPECT_EQ(t.StartTime(), QTime(14, 35, 0));
    t.setBeginDay(QDate(2026, 12, 22));
    EXPECT_EQ(t.BeginDay(), QDate(2026, 12, 22));
    EXPECT_EQ(t.Record().cbTriggerSize, sizeof(TaskTriggerRecord));
    t.Update();
    EXPECT_EQ(t.Text(), "At 14:35 every Mon, Fri, starting 2026-12-22");
}

TEST_F(ScheduleTest, RunTimesAreZeroWhenThereAreNone) {
    Schedule s(Service());
    Job& job = MakeTask(s, "Never", kTriggerDaily, kTaskDisabled);
    // "No run" is a real date, 1899-12-30 at midnight, and not an invalid QDateTime. Code that
    // asks whether a task has run must compare with ZeroDate() instead of calling isValid().
    EXPECT_EQ(job.LastRunTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(RunTimeText(job.LastRunTime()), "00:00:00 30-Dec-1899");
    EXPECT_EQ(job.NextRunTime(), ZeroDate()) << "a disabled task has no next run";
    // Nothing is saved from here on, yet NextRunTime follows each change: it is worked out from
    // the job in memory and the clock, not from the file.
    job.setFlags(0);
    EXPECT_EQ(job.NextRunTime(), QDateTime(clock->Now().date(), QTime(14, 35)));
    // With the clock at exactly 14:35, today's start no longer counts and the next run is tomorrow
    // at 14:35. The next run is always later than now, not equal to it.
    clock->Set(QDateTime(clock->Now().date(), QTime(14, 35)));
    EXPECT_EQ(job.NextRunTime(), QDateTime(clock->Now().date().addDays(1), QTime(14, 35)))
        << "the minute of a start is past once it has come";
    job.TriggerList().Remove(1);
    EXPECT_EQ(job.NextRunTime(), ZeroDate());
}

TEST_F(ScheduleTest, SaveWritesItsOwnFileOrACopyElsewhere) {
    Schedule s(Service());
    Job& job = MakeTask(s, "Copy", kTriggerDaily);
    job.setComment("first");
    // An empty path means the same as no path: the task's own file is written.
    job.Save("");
    TaskDefinition stored;
    ReadTaskFile(TaskPath("Copy"), &stored, nullptr);
    EXPECT_EQ(stored.Comment, "first");

    QTemporaryDir elsewhere;
    const QString copy = elsewhere.path() + "/copy.job";
    job.setComment("second");
    // Saving a disabled task to its own file would take its lines out of the crontab. Setting the
    // flag here therefore shows that saving a copy does not touch the crontab.
    job.setFlags(kTaskDisabled);
    job.Save(copy);
    ReadTaskFile(copy, &stored, nullptr);
    EXPECT_EQ(stored.Comment, "second");
    ReadTaskFile(TaskPath("Copy"), &stored, nullptr);
    EXPECT_EQ(stored.Comment, "first") << "the task's own file is left alone";
    EXPECT_TRUE(ReadCrontab().contains("KAVELIN_TASK='Copy'")) << "and so are its crontab lines";
}

TEST_F(ScheduleTest, RemovingATriggerDeletesItsRecordAndKeepsTheOthers) {
    Schedule s(Service());
    Job& job = MakeTask(s, "Three", kTriggerDaily);
    Trigger& second = job.TriggerList().Add();
    second.setTriggerType(kTriggerWeekly);
    second.setStartTime(QTime(8, 0));
    Trigger& third = job.TriggerList().Add();
    third.setTriggerType(kTriggerMonthlyDate);
    third.setDay(1);
    third.setStartTime(QTime(6, 30));
    job.Save();

    // Positions close up after a removal: the weekly trigger moves from 2 to 1. Item and Remove
    // count from 1 while Index counts from 0, hence Item(1) has Index 0.
    job.TriggerList().Remove(1);
    ASSERT_EQ(job.TriggerList().Count(), 2);
    EXPECT_EQ(job.TriggerList().Item(1).Index(), 0);
    job.Save();
    TaskDefinition stored;
    ReadTaskFile(TaskPath("Three"), &stored, nullptr);
    ASSERT_EQ(stored.Triggers.size(), 2);
    EXPECT_EQ(stored.Triggers[0].TriggerType, kTriggerWeekly);
    EXPECT_EQ(stored.Triggers[1].TriggerType, kTriggerMonthlyDate);
    // The hour is checked as well as the type, to show that the whole record moved down and not
    // just its type.
    EXPECT_EQ(stored.Triggers[1].StartHour, 6);
    EXPECT_EQ(Raised([&] { job.TriggerList().Remove(3); }).Number(),
              SchedulerErrors::kSubscriptOutOfRange);
}

TEST_F(ScheduleTest, CrontabLinesForEveryTriggerType) {
    const QDateTime now(QDate(2026, 12, 22), QTime(10, 0));
    // Starts from a record for 22 December 2026 at 14:35, lets setup change it and asks for the
    // fields as of 10:00 that day. "(none)" stands for an empty result, meaning that the trigger
    // gets no line.
    const auto fields = [&](auto setup) {
        TaskTriggerRecord t = NewTriggerRecord(QDateTime(QDate(2026, 12, 22), QTime(14, 35)));
        setup(t);
        return CronTimeFields(t, now).value_or("(none)");
    };
    EXPECT_EQ(fields([](auto& t) { t.TriggerType = kTriggerOnce; }), "35 14 22 12 *");
    // With the hour set to 9 the start is 09:35, before the fixed 10:00. A date in cron fields
    // carries no year, so a line for it would come up again next December.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerOnce;
                  t.StartHour = 9;
              }),
              "(none)")
        << "a once trigger whose minute has passed needs no line";
    // The interval of three days does not appear in the fields: the line comes up every day. The
    // same goes for the two weeks in the weekly case below.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerDaily;
                  t.DaysInterval = 3;
              }),
              "35 14 * * *");
    // Bit n of the weekday mask is cron's weekday n, so 0x01, 0x02 and 0x40 give 0, 1 and 6.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerWeekly;
                  t.WeeksInterval = 2;
                  t.DaysOfTheWeek = 0x01 | 0x02 | 0x40;  // Sun, Mon, Sat
              }),
              "35 14 * * 0,1,6");
    // Days and months count from 1 while bits count from 0: bits 0, 14 and 30 become days 1, 15
    // and 31, and month bits 0 and 11 become 1 and 12.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerMonthlyDate;
                  t.Days = (1u << 0) | (1u << 14) | (1u << 30);
                  t.Months = 0x001 | 0x800;
              }),
              "35 14 1,15,31 1,12 *");
    // 0x20 is bit 5, Friday. The fields name each Friday of the month, as they have no place for
    // "the last one". The day of the month stays a star because cron runs a line when either day
    // field matches once both are restricted.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerMonthlyDow;
                  t.WhichWeek = kLastWeek;
                  t.DaysOfTheWeek = 0x20;
                  t.Months = kAllMonths;
              }),
              "35 14 * 1,2,3,4,5,6,7,8,9,10,11,12 5");
    EXPECT_EQ(fields([](auto& t) { t.TriggerType = kTriggerAtSystemStart; }), "@reboot");
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerDaily;
                  t.Flags = kTriggerDisabled;
              }),
              "(none)");
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerDaily;
                  t.Flags = kTriggerHasEndDate;
                  // The start is moved back to 1 December so that the end on the 21st still lies
                  // after it. What rules the trigger out is then just that now is the 22nd.
                  t.BeginDay = 1;
                  t.EndYear = 2026;
                  t.EndMonth = 12;
                  t.EndDay = 21;
              }),
              "(none)")
        << "a trigger whose last day has passed";
}

TEST_F(ScheduleTest, TriggersCronCannotServeAreRefusedAndTheTaskStaysAsItWas) {
    // Each setup changes a good daily record in one respect, and said is a piece of the message
    // that the refusal must contain.
    const struct {
        void (*setup)(TaskTriggerRecord&);
        const char* said;
    } cases[] = {
        {[](TaskTriggerRecord& t) { t.TriggerType = kTriggerOnIdle; },
         "cron cannot start a task when the computer is idle"},
        {[](TaskTriggerRecord& t) { t.TriggerType = kTriggerAtLogon; },
         "cron cannot start a task at logon"},
        {[](TaskTriggerRecord& t) { t.MinutesInterval = 10; }, "cron cannot repeat"},
        {[](TaskTriggerRecord& t) { t.RandomMinutesInterval = 5; }, "cron cannot delay"},
        {[](TaskTriggerRecord& t) { t.TriggerType = 9; }, "Unknown trigger type 9"},
        {[](TaskTriggerRecord& t) {
             t.TriggerType = kTriggerWeekly;
             t.DaysOfTheWeek = 0;
         },
         "days of the week"},
        {[](TaskTriggerRecord& t) {
             t.TriggerType = kTriggerMonthlyDate;
             t.Months = 0;
         },
         "months"},
        {[](TaskTriggerRecord& t) {
             t.TriggerType = kTriggerDaily;
             t.DaysInterval = 0;
         },
         "at least one day"},
    };
    Schedule s(Service());
    MakeTask(s, "Kept", kTriggerDaily);
    const QString file = ReadFile(TaskPath("Kept"));
    const QString table = ReadCrontab();
    // A new task gets its name with the next Refresh, and the loop below looks it up by name.
    s.Refresh();
    for (const auto& c : cases) {
        Job& job = s.Item("Kept");
        // The record is copied and changed on the side, then carried over through the setters, so
        // that the trigger is altered by the same route as in normal use.
        TaskTriggerRecord r = job.TriggerList().Item(1).Record();
        c.setup(r);
        Trigger& t = job.TriggerList().Item(1);
        // The type goes first because the setters after it check it. They are guarded by type,
        // since one that threw here, outside Raised, would end the test. The setter takes even the
        // unknown type 9; the refusal comes from Save.
        t.setTriggerType(r.TriggerType);
        t.setInterval(r.MinutesInterval);
        t.setRandomInterval(r.RandomMinutesInterval);
        if (r.TriggerType == kTriggerWeekly)
            t.setDaysOfTheWeek(r.DaysOfTheWeek);
        if (r.TriggerType == kTriggerMonthlyDate)
            t.setMonths(r.Months);
        if (r.TriggerType == kTriggerDaily)
            t.setDaysInterval(r.DaysInterval);
        const SchedulerError e = Raised([&] { job.Save(); });
        EXPECT_TRUE(e.Description().contains(c.said)) << e.Description().toStdString();
        EXPECT_EQ(ReadFile(TaskPath("Kept")), file);
        EXPECT_EQ(ReadCrontab(), table);
        // Reading the tasks again drops the refused changes, so the next case starts from the
        // stored daily trigger.
        s.Refresh();
    }
}

TEST_F(ScheduleTest, EnablingAndDisablingWritesAndRemovesTheLinesOnly) {
    WriteCrontab(kForeign);
    Schedule s(Service());
    Job& job = MakeTask(s, "Toggle", kTriggerDaily, kTaskDisabled);
    EXPECT_EQ(ReadCrontab(), kForeign) << "a disabled task has no lines";
    job.setFlags(0);
    job.Save();
    const QString enabled = ReadCrontab();
    EXPECT_TRUE(enabled.startsWith(kForeign));
    // The block is appended behind the foreign rows, so cutting off their length leaves the task's
    // own three rows: begin marker, one line for the one trigger, end marker.
    const QStringList added = enabled.mid(kForeign.size()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added[0], CronBeginMarker("Toggle", Folder()));
    EXPECT_TRUE(added[1].startsWith("35 14 * * * KAVELIN_TASK='Toggle' KAVELIN_TASK_TRIGGER='1' "))
        << added[1].toStdString();
    EXPECT_EQ(added[2], CronEndMarker("Toggle", Folder()));
    job.Save();
    EXPECT_EQ(ReadCrontab(), enabled) << "saving again replaces the block, never adds one";
    job.setFlags(kTaskDisabled);
    job.Save();
    EXPECT_EQ(ReadCrontab(), kForeign);
}

// Hand edits of the crontab: the task's lines are found by their command as
// well as by the markers, and nothing of the user's goes with them.
TEST_F(ScheduleTest, DeleteFindsTheTasksLinesWhateverBecameOfItsMarkers) {
    const QString mine = "7 7 * * * /usr/bin/true # the user's, between the markers";
    // Drops the rows equal to the marker and keeps the rest. Splitting and joining on the line
    // feed preserves the final one, which comes through as an empty last row.
    const auto without = [](const QString& table, const QString& marker) {
        QStringList rows = table.split('\n');
        rows.removeAll(marker);
        return rows.join('\n');
    };
    const struct {
        const char* why;
        std::function<QString(const QString&)> edit;
    } edits[] = {
        {"begin marker removed", [&](const QString& t) { return without(t, CronBeginMarker("A", Folder())); }},
        {"both markers removed",
         [&](const QString& t) {
             return without(without(t, CronBeginMarker("A", Folder())), CronEndMarker("A", Folder()));
         }},
        // Every line that ends in a quote: the markers and the task's lines.
        {"CR LF line ends", [](QString t) { return t.replace("'\n", "'\r\n"); }},
        {"a user line between the markers",
         [&](QString t) {
             return t.replace(CronBeginMarker("A", Folder()) + "\n",
                              CronBeginMarker("A", Folder()) + "\n" + mine + "\n");
         }},
    };
    for (const auto& e : edits) {
        WriteCrontab(kForeign);
        Schedule s(Service());
        MakeTask(s, "A", kTriggerDaily);
        MakeTask(s, "B", kTriggerDaily);
        // The expected table is worked out from the unedited crontab by taking A's block out, so
        // it holds the foreign rows and B's block just as the program wrote them.
        const QString b = ReplaceTaskCrontabBlock(ReadCrontab(), {"A", Folder()}, {});
        WriteCrontab(e.edit(ReadCrontab()));
        s.Refresh();
        s.Delete("A");
        QString after = ReadCrontab();
        // In the CR LF case the remaining rows may keep their carriage returns; both sides are
        // compared without them, since the point is which rows are left.
        after.remove('\r');
        EXPECT_FALSE(after.contains("KAVELIN_TASK='A'")) << e.why << "\n" << after.toStdString();
        EXPECT_FALSE(after.contains("kavelin task 'A'")) << e.why << after.toStdString();
        QString expected = QString(b).remove('\r');
        // The user's row sat inside A's block. Once the block is gone it stands where A was,
        // directly in front of B's begin marker.
        if (QString(e.why).contains("user line"))
            expected.replace(CronBeginMarker("B", Folder()), mine + "\n" + CronBeginMarker("B", Folder()));
        EXPECT_EQ(after, expected) << e.why;
        EXPECT_FALSE(QFile::exists(TaskPath("A")));
        // B's file would otherwise outlive the round, and making B again in the next one would be
        // refused as a name already taken.
        s.Delete("B");
    }

    // Lines without a task file: deleting the task removes them, then there is none.
    Schedule s(Service());
    MakeTask(s, "Orphan", kTriggerDaily);
    ASSERT_TRUE(QFile::remove(TaskPath("Orphan")));
    // The delete goes to the service by name, not through the list. Having lines is enough for it
    // to succeed; the second call finds neither file nor lines and reports a missing file.
    Service()->Delete("Orphan");
    EXPECT_FALSE(ReadCrontab().contains("KAVELIN_TASK='Orphan'"));
    EXPECT_EQ(Raised([&] { Service()->Delete("Orphan"); }).Number(), SchedulerErrors::kFileNotFound);
}

// A crontab command that takes a table and keeps the old one: what was
// written is read back, and a change that did not arrive is no success.
TEST_F(ScheduleTest, ACrontabThatKeepsItsOldTableIsNoSuccess) {
    Schedule s(Service());
    Job& job = MakeTask(s, "Kept", kTriggerDaily);
    const QString file = ReadFile(TaskPath("Kept"));
    QTemporaryDir fake;
    QFile table(fake.filePath("table"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(ReadCrontab().toUtf8());
    table.close();
    QFile crontab(fake.filePath("crontab"));
    ASSERT_TRUE(crontab.open(QIODevice::WriteOnly));
    // With -l the script prints the saved table. Otherwise it swallows its input and exits with
    // success, so the exit code alone cannot reveal that nothing was stored.
    crontab.write("#!/bin/sh\n[ \"$1\" = -l ] && exec cat \"$(dirname \"$0\")/table\"\ncat >/dev/null\n");
    crontab.close();
    crontab.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The folder is put in front of the old PATH and does not replace it, because the script
    // itself needs cat and dirname.
    qputenv("PATH", fake.path().toUtf8() + ":" + path);
    // The new start gives a line beginning "0 15" where the table keeps "35 14". Without a change,
    // the old table would already hold what Save looks for.
    job.TriggerList().Item(1).setStartTime(QTime(15, 0));
    const SchedulerError saved = Raised([&] { job.Save(); });
    s.Refresh();
    const SchedulerError deleted = Raised([&] { s.Delete("Kept"); });
    qputenv("PATH", path);
    EXPECT_EQ(saved.Description(),
              "The crontab does not hold the lines of task Kept after writing them");
    EXPECT_EQ(ReadFile(TaskPath("Kept")), file) << "the old file stays";
    EXPECT_TRUE(deleted.Description().startsWith("The crontab still holds a line of task Kept: "))
        << deleted.Description().toStdString();
    EXPECT_TRUE(QFile::exists(TaskPath("Kept"))) << "a task whose line stays is not deleted";
}

TEST_F(ScheduleTest, ATaskWhoseLinesAreGoneIsNotScheduled) {
    Schedule s(Service());
    Job& on = MakeTask(s, "On", kTriggerDaily);
    Job& off = MakeTask(s, "Off", kTriggerDaily, kTaskDisabled);
    Job& once = MakeTask(s, "Once", kTriggerOnce);  // today at 14:35, four hours ahead
    for (Job* job : {&on, &off, &once})
        EXPECT_FALSE(job->CronLinesMissing());
    // Removes the user's whole crontab behind the program's back while the three task files stay,
    // so the answers below must come from comparing the tasks with the actual table.
    ASSERT_EQ(QProcess::execute("crontab", {"-r"}), 0);
    EXPECT_TRUE(on.CronLinesMissing());
    EXPECT_TRUE(once.CronLinesMissing());
    EXPECT_FALSE(off.CronLinesMissing()) << "a disabled task needs no line";
    clock->Set(QDateTime(clock->Now().date(), QTime(14, 35)));
    EXPECT_FALSE(once.CronLinesMissing()) << "a once trigger whose minute has come needs none";
    on.Save();
    EXPECT_FALSE(on.CronLinesMissing()) << "saving writes them again";
}

// Another user who may change the tasks folder or a task file could make
// the program run anything as this user: such a folder or file is refused,
// named, and nothing is read from it, whoever asks.
TEST_F(ScheduleTest, TasksThatOthersCouldChangeAreRefusedAndNamed) {
    // This mask leaves group write permission on new files, so the 0600 found below must have been
    // set by the program. The old mask is put back at once because it applies to the whole
    // process.
    const mode_t umask = ::umask(002);
    Schedule maker(Service());
    Job& job = MakeTask(maker, "Mine", kTriggerDaily);
    ::umask(umask);
    const QByteArray file = QFile::encodeName(TaskPath("Mine"));
    const QByteArray folder = QFile::encodeName(Folder());
    struct stat st {};
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "owner-only whatever the umask";

    QProcess sleeper;
    sleeper.start("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());
    TaskDefinition d;
    TaskRunState r;
    // The file is read and written back with its own definition, so that just the run state
    // changes: a live process now passes for this task's run. The start time is stored with the
    // process id because ids are reused.
    ReadTaskFile(TaskPath("Mine"), &d, &r);
    r.Pid = sleeper.processId();
    r.PidStart = ProcessStartTime(r.Pid);
    WriteTaskFile(TaskPath("Mine"), d, r);
    ASSERT_EQ(job.Status(), kStatusRunning);

    const QString table = ReadCrontab();
    const QString fileText = ReadFile(TaskPath("Mine"));
    // Each spoil changes one thing and returns the result of the system call. Giving the file to
    // another user needs the right to do so, and the test stops at the assertion if that is
    // lacking.
    const struct {
        std::function<int()> spoil;
        QString named;
        const char* said;
    } cases[] = {
        {[&] { return ::chmod(file.constData(), 0620); }, "The task file " + TaskPath("Mine"),
         " can be written by group or others (mode 0620): refused"},
        {[&] { return ::chmod(file.constData(), 0602); }, "The task file " + TaskPath("Mine"),
         "(mode 0602)"},
        {[&] { return ::chown(file.constData(), 65534, 65534); },
         "The task file " + TaskPath("Mine"), " belongs to user id 65534, not to this user"},
        {[&] { return ::chmod(folder.constData(), 0730); }, "The tasks folder " + Folder(),
         "(mode 0730)"},
        {[&] { return ::chmod(folder.constData(), 0707); }, "The tasks folder " + Folder(),
         "(mode 0707)"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.spoil(), 0);
        const auto refused = [&](const SchedulerError& e) {
            EXPECT_TRUE(e.Description().startsWith(c.named)) << e.Description().toStdString();
            EXPECT_TRUE(e.Description().contains(c.said)) << e.Description().toStdString();
        };
        Schedule s(Service());
        s.Refresh();
        EXPECT_EQ(s.Count(), 0);
        ASSERT_EQ(s.Problems().size(), 1u);
        // The reason in the list is wrapped in an error so that one check serves both the list and
        // the calls that throw.
        refused(SchedulerError(0, s.Problems()[0].reason));
        refused(Raised([&] { Service()->Activate("Mine.job"); }));
        refused(Raised([&] { Service()->SyncCrontab("Mine"); }));
        // This job was loaded while the file was still in order, so a refusal here shows that Save
        // checks the file and folder again and does not rely on the earlier read.
        job.setComment("changed");
        refused(Raised([&] { job.Save(); }));
        EXPECT_EQ(Raised([&] { job.Terminate(); }).Number(), SchedulerErrors::kTaskNotRunning)
            << "a process id from such a file is never signalled";
        EXPECT_NE(job.Status(), kStatusRunning);
        EXPECT_EQ(ReadCrontab(), table);
        EXPECT_EQ(ReadFile(TaskPath("Mine")), fileText);
        // Owner and modes are put back after each case, so that the next refusal has a single
        // cause and names the right path.
        ASSERT_EQ(::chown(file.constData(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(file.constData(), 0600), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    }
    EXPECT_FALSE(sleeper.waitForFinished(100)) << "the run was left alone";
    Schedule s(Service());
    s.Refresh();
    EXPECT_EQ(s.Count(), 1);
    EXPECT_TRUE(s.Problems().empty());
    // The same job counts as running again once the permissions are right, so the refusals did not
    // wipe the process id from the file.
    EXPECT_EQ(job.Status(), kStatusRunning);
}

TEST_F(ScheduleTest, NoCrontabCommandMeansTheOldFileStays) {
    Schedule s(Service());
    Job& job = MakeTask(s, "Stays", kTriggerDaily);
    const QString file = ReadFile(TaskPath("Stays"));
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    // PATH holds nothing but an empty folder, so the command cannot even be started. This differs
    // from the test above, where it runs and reports success.
    qputenv("PATH", empty.path().toUtf8());
    job.setComment("changed");
    const SchedulerError e = Raised([&] { job.Save(); });
    qputenv("PATH", path);
    EXPECT_TRUE(e.Description().contains("crontab")) << e.Description().toStdString();
    EXPECT_EQ(ReadFile(TaskPath("Stays")), file);
}

// Each hostile word comes out of /bin/sh unchanged.
TEST(ShellQuote, HostileWordsStayOneWordForTheShell) {
    const QStringList words = {
        "plain",         "two words",  "it's",         "$(touch x)", "`touch x`",
        "a;b && c | d",  "\"quoted\"", "back\\slash",  "100% %s",    "'' ''",
        "$HOME ${PATH}", "*",          "-schedultask", "tab\there",  ""};
    QStringList quoted;
    for (const QString& w : words)
        quoted << ShellQuote(w);
    QTemporaryDir dir;
    QProcess sh;
    // The words run in an empty folder of their own: had the shell carried out one of the touch
    // commands, a file x would be lying there.
    sh.setWorkingDirectory(dir.path());
    // printf repeats its format for each argument, so every word gives exactly one "%s" and one
    // line feed. A word that split would show as an extra line, and the empty word at the end must
    // still yield an empty line.
    sh.start("/bin/sh", {"-c", "printf '%s\\n' " + quoted.join(' ')});
    ASSERT_TRUE(sh.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), words.join('\n') + '\n');
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "nothing ran";
    // Cron ends the command at a bare percent sign and feeds the rest to it as input, so quoting
    // for the shell is not enough and the sign needs a backslash as well.
    EXPECT_EQ(CronEscape("a%b\\c"), "a\\%b\\\\c");
}

TEST(TaskCommand, LinesSplitTheParametersAsTheCommandLineDoesAndRefuseLineBreaks) {
    TaskDefinition d;
    d.ApplicationName = "/opt/my apps/kavelin";
    d.Parameters = ScheduledRunParameters("Night Shift");
    // The parameters begin with a blank, and the profile name is quoted only when it needs it:
    // Night Shift is, Test is not.
    EXPECT_EQ(d.Parameters, " -schedultask \"Night Shift\"");
    EXPECT_EQ(GetCommandLineArgs(d.Parameters), (QStringList{"-schedultask", "Night Shift"}));
    EXPECT_EQ(ScheduledRunParameters("Test"), " -schedultask Test");
    EXPECT_EQ(ProfileOfParameters(d.Parameters), "Night Shift");
    EXPECT_EQ(ProfileOfParameters(" -p Test -n 5"), "");
    d.DataHome = "/data home";
    d.WorkingDirectory = "/tmp";
    TaskTriggerRecord t = NewTriggerRecord(QDateTime(QDate(2026, 1, 1), QTime(1, 2)));
    t.TriggerType = kTriggerDaily;
    d.Triggers = {t};
    const QStringList lines = TaskCrontabLines("N", d, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    ASSERT_EQ(lines.size(), 1);
    // 01:02 gives "2 1". The quoted parameters were split into words first, and each word was then
    // quoted for the shell, so Night Shift arrives as one argument. The trigger number counts from
    // 1.
    EXPECT_EQ(lines[0],
              "2 1 * * * cd '/tmp' && KAVELIN_TASK='N' KAVELIN_TASK_TRIGGER='1' "
              "XDG_DATA_HOME='/data home' '/opt/my apps/kavelin' '-schedultask' 'Night Shift'");

    // A crontab entry is one row, so a line break in any of these four fields would end it early
    // and turn the remainder into a row of its own. Both line feed and carriage return are
    // refused.
    for (auto breakIt : std::initializer_list<std::function<void(TaskDefinition&)>>{
             [](TaskDefinition& x) { x.Parameters = " -schedultask \"a\nb\""; },
             [](TaskDefinition& x) { x.WorkingDirectory = "/tmp/a\rb"; },
             [](TaskDefinition& x) { x.DataHome = "/a\nb"; },
             [](TaskDefinition& x) { x.ApplicationName = "/bin/\nsh"; }}) {
        TaskDefinition bad = d;
        breakIt(bad);
        EXPECT_TRUE(Raised([&] { TaskCrontabLines("N", bad, QDateTime()); })
                        .Description()
                        .contains("line break"));
    }
    // A double quote is what delimits the name in the parameters, so a name containing one cannot
    // be passed. Blanks, apostrophes and dollar signs can.
    EXPECT_FALSE(ProfileNamePassable("say \"hi\""));
    EXPECT_TRUE(ProfileNamePassable("Night $(x); 'q'"));
}

TEST(TaskFile, RoundTripsEveryFieldAndRefusesWhatIsNoTaskFile) {
    TaskDefinition d;
    d.ApplicationName = "/usr/bin/kavelin";
    d.Parameters = " -schedultask \"a\\b\"";
    // The comment holds a real line feed, a real carriage return and a backslash followed by the
    // letter n. The file format must keep the last apart from a line feed, or reading back would
    // add a line.
    d.Comment = "line one\nline two\r\\n stays";
    d.Flags = 4 | 512;
    d.MaxRunTime = 3600000;
    d.ConfigHome = "/c";
    TaskTriggerRecord t = NewTriggerRecord(QDateTime(QDate(2026, 12, 22), QTime(14, 35)));
    t.TriggerType = kTriggerMonthlyDow;
    t.Flags = kTriggerHasEndDate;
    t.EndYear = 2027;
    t.EndMonth = 1;
    t.EndDay = 31;
    d.Triggers = {t, NewTriggerRecord(QDateTime(QDate(2026, 1, 2), QTime(3, 4)))};
    TaskRunState run;
    run.LastRunTime = QDateTime(QDate(2026, 12, 22), QTime(14, 35, 2));
    run.ExitCode = -3;
    run.Pid = 4242;
    run.PidStart = 123456789;

    TaskDefinition d2;
    TaskRunState run2;
    // The definition and the run state share one text but come back as two objects. The negative
    // exit code and the seconds of the last run must survive, although trigger times stop at the
    // minute.
    ASSERT_TRUE(ParseTaskFile(TaskFileText(d, run), &d2, &run2));
    EXPECT_EQ(d2, d);
    EXPECT_EQ(run2, run);
    for (const char* bad : {"", "Flags=1\n", "[Task]\nFlags=x\n", "[Task]\n[Trigger]\nDay=-1\n",
                            "[Task]\n[Trigger]\nStartTime=25:00\n", "[Task]\nno equals sign\n",
                            "[Task]\n[Run]\nLastRunTime=yesterday\n"})
        EXPECT_FALSE(ParseTaskFile(bad, &d2, &run2)) << bad;
}

// A task's rows are its markers and the lines that start it, whatever a hand
// edit did to the markers; every other line stays where it was.
TEST(CrontabBlock, ReplacesOnlyTheTasksOwnRows) {
    // The key is a name plus a tasks folder. This folder lies under the data home /d, and a row is
    // tied to it by its XDG_DATA_HOME, so a task A under /other is a different task.
    const CronTaskKey a{"A", "/d/Brondel/KAVELIN/tasks"};
    const QString b = CronBeginMarker("A", a.folder) + "\n";
    const QString e = CronEndMarker("A", a.folder) + "\n";
    const QString line = "35 14 * * * KAVELIN_TASK='A' KAVELIN_TASK_TRIGGER='1' "
                         "XDG_DATA_HOME='/d' '/usr/bin/kavelin' '-schedultask' 'T'";
    const QString l = line + "\n";
    const QString mine = "5 * * * * /usr/bin/true\n";
    // An empty list of lines means removal. In the third case the row "old" between the markers
    // does not start the task, so the new block takes the place of the begin marker and "old"
    // follows it, ahead of f2.
    const struct {
        QString table;
        QStringList lines;
        QString expected;
        const char* why;
    } cases[] = {
        {"", {line}, b + l + e, "a new block"},
        {"f1\nf2", {line}, "f1\nf2\n" + b + l + e, "a last line without its line feed"},
        {"f1\n" + b + "old\n" + e + "f2\n", {line, line}, "f1\n" + b + l + l + e + "old\nf2\n",
         "a line of the user's between the markers is no line of the task"},
        {"f1\n" + b + l + mine + e + "f2\n", {}, "f1\n" + mine + "f2\n", "and stays when it goes"},
        {"f1\n" + l + e + "f2\n", {}, "f1\nf2\n", "a begin marker removed by hand"},
        {"f1\n" + b + l, {}, "f1\n", "an end marker removed by hand"},
        {"f1\n" + l, {line}, "f1\n" + b + l + e, "no markers at all: the line is found by its command"},
        {"f1\r\n" + QString(b).replace("\n", "\r\n") + QString(l).replace("\n", "\r\n") +
             QString(e).replace("\n", "\r\n") + "f2\r\n",
         {}, "f1\r\nf2\r\n", "CR LF line ends"},
        {"  " + b.trimmed() + " \n" + l + e, {}, "", "blanks around a marker"},
        {"#" + l + "@reboot KAVELIN_TASK='AB' x\n" +
             "35 14 * * * KAVELIN_TASK='A' XDG_DATA_HOME='/other' x\nKAVELIN_TASK=A\n",
         {}, "#" + l + "@reboot KAVELIN_TASK='AB' x\n" +
                 "35 14 * * * KAVELIN_TASK='A' XDG_DATA_HOME='/other' x\nKAVELIN_TASK=A\n",
         "a comment, another task, task A of another folder, a variable"},
        {"@reboot\tKAVELIN_TASK=\"A\" XDG_DATA_HOME=/d/ x\n", {}, "", "typed by hand"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceTaskCrontabBlock(c.table, a, c.lines), c.expected) << c.why;

    // Lines the program wrote are found by their command, hostile names too.
    TaskDefinition d;
    d.ApplicationName = "/usr/bin/kavelin";
    // The name carries a percent sign and shell characters, so the row written is escaped twice,
    // for the shell and for cron, and the search must still recognise it.
    d.Parameters = ScheduledRunParameters("Night $(x) %p");
    d.DataHome = "/data home";
    d.Triggers = {NewTriggerRecord(QDateTime(QDate(2036, 1, 1), QTime(1, 2)))};
    d.Triggers[0].TriggerType = kTriggerDaily;
    for (const QString& name : {QString("E2E \"q\" $(touch p); %t \\ `id`"), QString("it's")}) {
        // The folder is derived from the same data home that goes into the line; a key with
        // another folder would not find it.
        const CronTaskKey key{name, TasksFolderFor(d.DataHome)};
        const QStringList lines = TaskCrontabLines(name, d, QDateTime(QDate(2036, 1, 1), QTime()));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(TaskCrontabRows(mine + lines[0] + "\n", key), lines) << name.toStdString();
        EXPECT_EQ(ReplaceTaskCrontabBlock(mine + lines[0] + "\n", key, {}), mine);
        // The name must match as a whole: a task whose name is longer by one letter finds nothing
        // in this row.
        EXPECT_TRUE(TaskCrontabRows(lines[0] + "\n", {name + "x", key.folder}).isEmpty());
    }
}

}  // namespace
