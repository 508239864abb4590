// The object layer over the cron backend: task files, crontab lines, the
// trigger record, on the real crontab command in a private spool.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "engine/CommandLine.h"
#include "scheduling/CronSchedule.h"
#include "scheduling/CronTable.h"
#include "scheduling/Schedule.h"
#include "scheduling/SchedulerError.h"
#include "scheduling/ShellQuote.h"
#include "scheduling/TaskFile.h"
#include "scheduling/TaskFolder.h"
#include "scheduling/TaskParameters.h"
#include "scheduling/TaskService.h"
#include "tests/scheduling/CronTestSupport.h"

namespace {

// Odd on purpose: a blank line, an escaped percent sign, uneven spacing and an empty setting. The
// tests compare this text byte for byte after tasks come and go, so code that tidied up foreign
// lines would be caught. It ends with a line feed because an unfinished last line gets closed when
// a block is appended, and removing that block would then not give back the same text.
const QString kForeign = QStringLiteral(
    "# the user's own\n"
    "MAILTO=\"\"\n"
    "*/5 * * * * printf '\\%s' \"$HOME\" > /dev/null 2>&1\n"
    "\n"
    "@daily   /usr/bin/true   # spaced as typed\n");

class ScheduleTest : public ::testing::Test {
  protected:
    // Runs before the test body, so leftovers of an aborted test cannot reach the next one. The
    // comparisons of the whole crontab below depend on this empty start.
    void SetUp() override { ClearTasksAndCrontab(); }
    QString Folder() const { return DefaultTasksFolder(); }
    QString TaskPath(const QString& name) const { return Folder() + "/" + name + ".job"; }

    // A task as the page makes one, with one trigger of the given type.
    Job& MakeTask(Schedule& s, const QString& name, int32_t type, uint32_t flags = 0) {
        // The reference comes from the schedule passed in, so callers use it while that object is
        // still in scope.
        Job& job = s.CreateTask(name);
        job.setApplicationName("/usr/bin/kavelin");
        job.setCommandLine(ScheduledRunParameters("Test"));
        Trigger& t = job.TriggerList().Add();
        t.setTriggerType(type);
        // Starting today matters to the run time test: a daily trigger that began today has its
        // next run within 24 hours, whatever the hour of the test.
        t.setBeginDay(QDate::currentDate());
        // This time is the source of the "35 14" that the crontab checks look for: cron puts the
        // minute before the hour.
        t.setStartTime(QTime(14, 35));
        // Set before the one Save below, so a task made with kTaskDisabled reaches the disk
        // without ever having had crontab lines.
        job.setFlags(flags);
        job.Save();
        return job;
    }
};

// Runs the callable and hands the caught error back by value, so one test can look at both its
// number and its text. An exception of another type is not caught here and fails the test through
// gtest.
template <typename F>
SchedulerError Raised(F f) {
    try {
        f();
    } catch (const SchedulerError& e) {
        return e;
    }
    // A fatal ASSERT cannot be used in a function that returns a value, so the missing error is
    // recorded as a failure and a dummy with number 0 lets the caller carry on.
    ADD_FAILURE() << "no SchedulerError";
    return SchedulerError(0, QString());
}

TEST_F(ScheduleTest, ServiceWithoutTasksGivesAnEmptyList) {
    Schedule s;
    ASSERT_TRUE(s.TaskSchedulerInstalled());
    s.Refresh();
    EXPECT_EQ(s.Count(), 0);
    // The two lookups fail differently: an unknown name is an invalid call, while a position
    // outside the list is a subscript error. Positions count from 1, so even Item(1) is out of
    // range in an empty list.
    EXPECT_EQ(Raised([&] { s.Item("Nightly"); }).Number(), SchedulerErrors::kInvalidProcedureCall);
    EXPECT_EQ(Raised([&] { s.Item(1); }).Number(), SchedulerErrors::kSubscriptOutOfRange);
}

TEST_F(ScheduleTest, WorkItemNightlyIsTheJobNightlyAndDeleteRemovesItsFileAndLines) {
    // The user's lines are there first, so creating the task has to add to an existing table and
    // deleting it has to give that table back.
    WriteCrontab(kForeign);
    {
        Schedule s;
        // The inner scope ends this schedule before the second one is made. What the second one
        // lists can therefore come only from the saved file, not from memory shared with the
        // first.
        Job& created = MakeTask(s, "Nightly", kTriggerDaily);
        EXPECT_TRUE(created.Name().isEmpty()) << "named by the next Refresh";
        EXPECT_EQ(created.Creator(), "kavelin");
        // The new job counts at once, although it has no name before a Refresh.
        EXPECT_EQ(s.Count(), 1);
    }
    EXPECT_TRUE(QFile::exists(TaskPath("Nightly")));
    EXPECT_TRUE(ReadCrontab().startsWith(kForeign));
    // The leading line feed in the pattern proves that the entry starts a line of its own and is
    // not glued to the end of a foreign one.
    EXPECT_TRUE(ReadCrontab().contains("\n35 14 * * * KAVELIN_TASK='Nightly' "));

    Schedule s;
    s.Refresh();
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Item(1).Name(), "Nightly");
    // The key matches in any case, but Name gives the spelling of the file, not that of the
    // lookup.
    EXPECT_EQ(s.Item("NIGHTLY").Name(), "Nightly") << "keys ignore letter case";
    EXPECT_EQ(s.Item("nightly").FileName(), TaskPath("Nightly"));

    EXPECT_EQ(Raised([&] { s.Delete("Daily"); }).Number(), SchedulerErrors::kInvalidProcedureCall);
    EXPECT_TRUE(QFile::exists(TaskPath("Nightly"))) << "a name not in the list deletes nothing";
    // The lower case key has to lead to Nightly.job with its capital N, since a path built from
    // the argument would miss the file where file names are case sensitive.
    s.Delete("nightly");
    EXPECT_EQ(s.Count(), 0);
    EXPECT_FALSE(QFile::exists(TaskPath("Nightly")));
    EXPECT_EQ(ReadCrontab(), kForeign) << "the user's lines stay exactly as they were";
}

TEST_F(ScheduleTest, RefreshLeavesOutTheSecondOfTwoNamesAndWhatCannotBeRead) {
    {
        Schedule s;
        MakeTask(s, "Nightly", kTriggerDaily);
    }
    // On a case-sensitive file system these are two valid files whose keys are equal once case is
    // ignored, so the list has room for one of them.
    QFile::copy(TaskPath("Nightly"), TaskPath("NIGHTLY"));
    QFile broken(TaskPath("Broken"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The section header is right but the flags are no number. Refresh has to pass over the file
    // without raising, or one damaged task would hide the rest.
    broken.write("[Task]\nFlags=lots\n");
    broken.close();
    // A readable task under another extension: it would parse, so only its file name can keep it
    // out of the list.
    QFile::copy(TaskPath("Nightly"), Folder() + "/Nightly.txt");

    Schedule s;
    s.Refresh();
    ASSERT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Item(1).Name(), "NIGHTLY");
}

TEST_F(ScheduleTest, CreateTaskRefusesTakenAndUnusableNamesAndAddsNothing) {
    Schedule s;
    MakeTask(s, "Nightly", kTriggerDaily);
    // Both snapshots are taken after the one good task exists, so the checks at the end show that
    // the refused calls left no list entry, file or crontab line behind.
    const int count = s.Count();
    const QString table = ReadCrontab();
    // The first name differs from the existing task by case alone and counts as taken. The others
    // fail as names: a line break would split a crontab line, a slash would point into a
    // subfolder, and two dots mean the parent folder.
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
        // The attempts share one schedule, so a half-made job from any of them would add up and
        // show in the count below.
        const SchedulerError e = Raised([&] { s.CreateTask(c.name); });
        EXPECT_EQ(e.Number(), c.number) << c.name.toStdString();
    }
    EXPECT_TRUE(Raised([&] { s.CreateTask("Night\nly"); }).Description().contains("line break"));
    EXPECT_EQ(s.Count(), count);
    EXPECT_EQ(QDir(Folder()).entryList({"*.job"}, QDir::Files), QStringList{"Nightly.job"});
    EXPECT_EQ(ReadCrontab(), table);
}

TEST_F(ScheduleTest, TriggerPropertiesKeepTheirTypeAndTheirPrecision) {
    Schedule s;
    Job& job = MakeTask(s, "Weekly", kTriggerWeekly);
    Trigger& t = job.TriggerList().Item(1);
    // 0x22 is 0x02 plus 0x20, with Sunday as bit 0: Monday and Friday, as the text at the end of
    // the test spells out.
    t.setDaysOfTheWeek(0x22);
    EXPECT_EQ(t.DaysOfTheWeek(), 0x22u);

    // A copy of the whole record, so the comparisons after the refused writes cover the fields
    // that share storage or sit beside the one addressed.
    const TaskTriggerRecord before = t.Record();
    const SchedulerError e = Raised([&] { t.DaysInterval(); });
    // The same code in its two forms: 0x80040001 is 2147745793 unsigned, and less 4294967296 it is
    // -2147221503 as a signed 32-bit number.
    EXPECT_EQ(e.Number(), static_cast<int32_t>(0x80040001u));
    EXPECT_EQ(e.Number(), -2147221503);
    EXPECT_EQ(e.Description(), "Invalid trigger type");
    // These setters belong to daily, monthly by date and monthly by weekday triggers, so a weekly
    // one has to refuse them. std::function gives the three lambdas one common type for the list.
    for (auto write : std::initializer_list<std::function<void()>>{
             [&] { t.setDaysInterval(3); }, [&] { t.setDay(1); }, [&] { t.setWeek(2); }}) {
        EXPECT_EQ(Raised(write).Description(), "Invalid trigger type");
    }
    EXPECT_EQ(t.Record(), before) << "a refused write changes nothing";
    EXPECT_EQ(Raised([&] { t.setMonths(1); }).Number(), SchedulerErrors::kInvalidTriggerType);
    EXPECT_EQ(t.Record(), before);

    // Cron works in whole minutes, so the 50 seconds are cut off and not rounded up to 14:36.
    t.setStartTime(QTime(14, 35, 50));
    EXPECT_EQ(t.StartTime(), QTime(14, 35, 0));
    t.setBeginDay(QDate(2026, 12, 22));
    EXPECT_EQ(t.BeginDay(), QDate(2026, 12, 22));
    EXPECT_EQ(t.Record().cbTriggerSize, sizeof(TaskTriggerRecord));
    t.Update();
    EXPECT_EQ(t.Text(), "At 14:35 every Mon, Fri, starting 2026-12-22");
}

TEST_F(ScheduleTest, RunTimesAreZeroWhenThereAreNone) {
    Schedule s;
    Job& job = MakeTask(s, "Never", kTriggerDaily, kTaskDisabled);
    // 30 December 1899 at midnight is day zero of the OLE date format. It serves as "no time", so
    // callers must compare with it and not test for an invalid date.
    EXPECT_EQ(job.LastRunTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(RunTimeText(job.LastRunTime()), "00:00:00 30-Dec-1899");
    EXPECT_EQ(job.NextRunTime(), ZeroDate()) << "a disabled task has no next run";
    // Not saved on purpose: the next run is worked out from the job in memory, so the change
    // counts at once.
    job.setFlags(0);
    const QDateTime next = job.NextRunTime();
    EXPECT_EQ(next.time(), QTime(14, 35));
    EXPECT_GT(next, QDateTime::currentDateTime());
    // Run at 10:00 the next start is today at 14:35, run at 20:00 it is tomorrow at 14:35. Both
    // lie within one day of now.
    EXPECT_LE(next, QDateTime::currentDateTime().addDays(1));
    // This was the only trigger, so an enabled task without triggers reports the same zero date as
    // a disabled one.
    job.TriggerList().Remove(1);
    EXPECT_EQ(job.NextRunTime(), ZeroDate());
}

TEST_F(ScheduleTest, SaveWritesItsOwnFileOrACopyElsewhere) {
    Schedule s;
    Job& job = MakeTask(s, "Copy", kTriggerDaily);
    job.setComment("first");
    // An empty path means the task's own file, the same as calling Save without an argument.
    job.Save("");
    TaskDefinition stored;
    // The null third argument leaves out the run state, which this test does not look at.
    ReadTaskFile(TaskPath("Copy"), &stored, nullptr);
    EXPECT_EQ(stored.Comment, "first");

    QTemporaryDir elsewhere;
    const QString copy = elsewhere.path() + "/copy.job";
    job.setComment("second");
    // Disabling would normally remove the crontab lines. Setting it before saving the copy makes a
    // wrongly updated crontab visible at the end.
    job.setFlags(kTaskDisabled);
    job.Save(copy);
    ReadTaskFile(copy, &stored, nullptr);
    EXPECT_EQ(stored.Comment, "second");
    ReadTaskFile(TaskPath("Copy"), &stored, nullptr);
    EXPECT_EQ(stored.Comment, "first") << "the task's own file is left alone";
    EXPECT_TRUE(ReadCrontab().contains("KAVELIN_TASK='Copy'")) << "and so are its crontab lines";
}

TEST_F(ScheduleTest, RemovingATriggerDeletesItsRecordAndKeepsTheOthers) {
    Schedule s;
    Job& job = MakeTask(s, "Three", kTriggerDaily);
    Trigger& second = job.TriggerList().Add();
    second.setTriggerType(kTriggerWeekly);
    second.setStartTime(QTime(8, 0));
    Trigger& third = job.TriggerList().Add();
    third.setTriggerType(kTriggerMonthlyDate);
    // The type comes first because setDay is refused on a trigger of another type, such as weekly.
    third.setDay(1);
    third.setStartTime(QTime(6, 30));
    job.Save();

    job.TriggerList().Remove(1);
    ASSERT_EQ(job.TriggerList().Count(), 2);
    // Index counts from 0 while Item counts from 1. After the removal the former second trigger
    // has moved up and its index has gone from 1 to 0.
    EXPECT_EQ(job.TriggerList().Item(1).Index(), 0);
    job.Save();
    TaskDefinition stored;
    ReadTaskFile(TaskPath("Three"), &stored, nullptr);
    ASSERT_EQ(stored.Triggers.size(), 2);
    EXPECT_EQ(stored.Triggers[0].TriggerType, kTriggerWeekly);
    EXPECT_EQ(stored.Triggers[1].TriggerType, kTriggerMonthlyDate);
    // The start time follows its trigger too: 6 belongs to the third one, set to 06:30, so records
    // were moved whole and not mixed.
    EXPECT_EQ(stored.Triggers[1].StartHour, 6);
    // Two triggers are left, so position 3, valid before the removal, is now outside the list.
    EXPECT_EQ(Raised([&] { job.TriggerList().Remove(3); }).Number(),
              SchedulerErrors::kSubscriptOutOfRange);
}

TEST_F(ScheduleTest, CrontabLinesForEveryTriggerType) {
    // A fixed clock keeps the results independent of the day of the test. The records start at
    // 14:35 on the same day, four and a half hours later, unless a case changes that.
    const QDateTime now(QDate(2026, 12, 22), QTime(10, 0));
    const auto fields = [&](auto setup) {
        TaskTriggerRecord t = NewTriggerRecord(QDateTime(QDate(2026, 12, 22), QTime(14, 35)));
        setup(t);
        // An empty optional means that the trigger needs no crontab line. The placeholder text
        // lets both outcomes be compared as strings.
        return CronTimeFields(t, now).value_or("(none)");
    };
    // Cron has no field for the year, so the line names 22 December but cannot say 2026.
    EXPECT_EQ(fields([](auto& t) { t.TriggerType = kTriggerOnce; }), "35 14 22 12 *");
    // The hour changes but the minute stays 35, so the start is 09:35, before the fixed 10:00.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerOnce;
                  t.StartHour = 9;
              }),
              "(none)")
        << "a once trigger whose minute has passed needs no line";
    // The interval of 3 leaves no trace in the fields: they match on each day, and the line alone
    // does not express the gap.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerDaily;
                  t.DaysInterval = 3;
              }),
              "35 14 * * *");
    // The bits 0, 1 and 6 become cron's weekday numbers 0, 1 and 6. As with days, the interval of
    // two weeks does not show in the fields.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerWeekly;
                  t.WeeksInterval = 2;
                  t.DaysOfTheWeek = 0x01 | 0x02 | 0x40;  // Sun, Mon, Sat
              }),
              "35 14 * * 0,1,6");
    // Bit n stands for day n + 1, so bits 0, 14 and 30 give 1, 15 and 31. Months work alike: 0x800
    // is bit 11 and gives 12.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerMonthlyDate;
                  t.Days = (1u << 0) | (1u << 14) | (1u << 30);
                  t.Months = 0x001 | 0x800;
              }),
              "35 14 1,15,31 1,12 *");
    // 0x20 is bit 5, Friday. The fields match each Friday, not just the last one of the month. The
    // day of the month stays a star because cron, given both day fields, runs when either matches.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerMonthlyDow;
                  t.WhichWeek = kLastWeek;
                  t.DaysOfTheWeek = 0x20;
                  t.Months = kAllMonths;
              }),
              "35 14 * 1,2,3,4,5,6,7,8,9,10,11,12 5");
    // The keyword replaces the five time fields altogether, so the start time of the record plays
    // no part.
    EXPECT_EQ(fields([](auto& t) { t.TriggerType = kTriggerAtSystemStart; }), "@reboot");
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerDaily;
                  t.Flags = kTriggerDisabled;
              }),
              "(none)");
    // The end, 21 December, is the day before the fixed clock. Moving the first day to the 1st
    // keeps the start ahead of the end, so the passed end date is what rules the line out.
    EXPECT_EQ(fields([](auto& t) {
                  t.TriggerType = kTriggerDaily;
                  t.Flags = kTriggerHasEndDate;
                  t.BeginDay = 1;
                  t.EndYear = 2026;
                  t.EndMonth = 12;
                  t.EndDay = 21;
              }),
              "(none)")
        << "a trigger whose last day has passed";
}

TEST_F(ScheduleTest, TriggersCronCannotServeAreRefusedAndTheTaskStaysAsItWas) {
    const struct {
        // A plain function pointer is enough since these lambdas capture nothing. The text beside
        // it is a fragment of the expected message, not the whole of it.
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
             // The type has to be set along with the empty mask, because the loop below copies the
             // mask for weekly triggers only. The monthly and daily cases pair up in the same way.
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
    Schedule s;
    MakeTask(s, "Kept", kTriggerDaily);
    const QString file = ReadFile(TaskPath("Kept"));
    const QString table = ReadCrontab();
    // A new job gets its name at the next Refresh, and the loop looks the task up by name.
    s.Refresh();
    for (const auto& c : cases) {
        Job& job = s.Item("Kept");
        // The case changes a copy of the record. The setters below then carry the values over to
        // the live trigger, as an editor would.
        TaskTriggerRecord r = job.TriggerList().Item(1).Record();
        c.setup(r);
        Trigger& t = job.TriggerList().Item(1);
        t.setTriggerType(r.TriggerType);
        t.setInterval(r.MinutesInterval);
        t.setRandomInterval(r.RandomMinutesInterval);
        // The guards are needed because a setter of the wrong type raises, and here that would
        // happen outside Raised and end the test.
        if (r.TriggerType == kTriggerWeekly)
            t.setDaysOfTheWeek(r.DaysOfTheWeek);
        if (r.TriggerType == kTriggerMonthlyDate)
            t.setMonths(r.Months);
        if (r.TriggerType == kTriggerDaily)
            t.setDaysInterval(r.DaysInterval);
        // The setters take the bad values without complaint and Save is what refuses them, before
        // the file or the crontab has changed.
        const SchedulerError e = Raised([&] { job.Save(); });
        EXPECT_TRUE(e.Description().contains(c.said)) << e.Description().toStdString();
        EXPECT_EQ(ReadFile(TaskPath("Kept")), file);
        EXPECT_EQ(ReadCrontab(), table);
        // Reads the stored task again and drops the refused edits. Otherwise an interval of 10
        // from one case would still be set in the next and bring up the wrong message.
        s.Refresh();
    }
}

TEST_F(ScheduleTest, EnablingAndDisablingWritesAndRemovesTheLinesOnly) {
    WriteCrontab(kForeign);
    Schedule s;
    Job& job = MakeTask(s, "Toggle", kTriggerDaily, kTaskDisabled);
    EXPECT_EQ(ReadCrontab(), kForeign) << "a disabled task has no lines";
    job.setFlags(0);
    job.Save();
    const QString enabled = ReadCrontab();
    EXPECT_TRUE(enabled.startsWith(kForeign));
    // Cuts off the foreign text and splits the rest. Skipping empty parts drops the piece after
    // the final line feed, so one trigger gives exactly three lines: begin marker, entry, end
    // marker.
    const QStringList added = enabled.mid(kForeign.size()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added[0], CronBeginMarker("Toggle", Folder()));
    // The trigger number in the entry counts from 1, like Item.
    EXPECT_TRUE(added[1].startsWith("35 14 * * * KAVELIN_TASK='Toggle' KAVELIN_TASK_TRIGGER='1' "))
        << added[1].toStdString();
    EXPECT_EQ(added[2], CronEndMarker("Toggle", Folder()));
    job.Save();
    EXPECT_EQ(ReadCrontab(), enabled) << "saving again replaces the block, never adds one";
    job.setFlags(kTaskDisabled);
    job.Save();
    EXPECT_EQ(ReadCrontab(), kForeign);
}

TEST_F(ScheduleTest, NoCrontabCommandMeansTheOldFileStays) {
    Schedule s;
    Job& job = MakeTask(s, "Stays", kTriggerDaily);
    const QString file = ReadFile(TaskPath("Stays"));
    // The search path belongs to the whole process. It is put back before the checks, and Raised
    // catches the expected error on the way, so later tests find the crontab command again.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    // An empty folder as the whole search path hides the crontab command without touching the
    // system.
    qputenv("PATH", empty.path().toUtf8());
    job.setComment("changed");
    const SchedulerError e = Raised([&] { job.Save(); });
    qputenv("PATH", path);
    EXPECT_TRUE(e.Description().contains("crontab")) << e.Description().toStdString();
    // The comment was changed in memory, so an equal file proves that a failed crontab update does
    // not leave a new task file beside old lines.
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
    // The shell works in an empty folder: if one of the touch words were executed, a file named x
    // would appear there.
    QTemporaryDir dir;
    QProcess sh;
    sh.setWorkingDirectory(dir.path());
    // printf repeats its format until the arguments run out, so each word lands on its own line. A
    // word that was split in two would add a line, and a lost empty word would remove one.
    sh.start("/bin/sh", {"-c", "printf '%s\\n' " + quoted.join(' ')});
    ASSERT_TRUE(sh.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), words.join('\n') + '\n');
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "nothing ran";
    // Cron itself turns a bare percent sign into a line break before the shell sees the command,
    // so shell quotes are no help and a backslash must go in front. Backslashes are doubled as
    // well: a%b\c becomes a\%b\\c.
    EXPECT_EQ(CronEscape("a%b\\c"), "a\\%b\\\\c");
}

TEST(TaskCommand, LinesSplitTheParametersAsTheCommandLineDoesAndRefuseLineBreaks) {
    TaskDefinition d;
    d.ApplicationName = "/opt/my apps/kavelin";
    d.Parameters = ScheduledRunParameters("Night Shift");
    EXPECT_EQ(d.Parameters, " -schedultask \"Night Shift\"");
    // The way back: the double quotes are gone and the name is one argument. Names without a
    // blank, like Test below, get no quotes at all.
    EXPECT_EQ(GetCommandLineArgs(d.Parameters), (QStringList{"-schedultask", "Night Shift"}));
    EXPECT_EQ(ScheduledRunParameters("Test"), " -schedultask Test");
    EXPECT_EQ(ProfileOfParameters(d.Parameters), "Night Shift");
    // Without the -schedultask switch there is no profile, even though Test appears among the
    // parameters.
    EXPECT_EQ(ProfileOfParameters(" -p Test -n 5"), "");
    d.DataHome = "/data home";
    d.WorkingDirectory = "/tmp";
    // 01:02 gives "2 1" in the expected line.
    TaskTriggerRecord t = NewTriggerRecord(QDateTime(QDate(2026, 1, 1), QTime(1, 2)));
    t.TriggerType = kTriggerDaily;
    d.Triggers = {t};
    const QStringList lines = TaskCrontabLines("N", d, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    ASSERT_EQ(lines.size(), 1);
    // The && keeps the program from starting when the folder cannot be entered. The variables are
    // set for this one command, and the parameters are split first and then quoted one by one, so
    // Night Shift reaches the program as a single argument.
    EXPECT_EQ(lines[0],
              "2 1 * * * cd '/tmp' && KAVELIN_TASK='N' KAVELIN_TASK_TRIGGER='1' "
              "XDG_DATA_HOME='/data home' '/opt/my apps/kavelin' '-schedultask' 'Night Shift'");

    for (auto breakIt : std::initializer_list<std::function<void(TaskDefinition&)>>{
             [](TaskDefinition& x) { x.Parameters = " -schedultask \"a\nb\""; },
             [](TaskDefinition& x) { x.WorkingDirectory = "/tmp/a\rb"; },
             [](TaskDefinition& x) { x.DataHome = "/a\nb"; },
             [](TaskDefinition& x) { x.ApplicationName = "/bin/\nsh"; }}) {
        // A fresh copy per round, so exactly one field holds a line break and the refusal can be
        // traced to it. A line break would end the crontab entry in the middle of the command.
        TaskDefinition bad = d;
        breakIt(bad);
        EXPECT_TRUE(Raised([&] { TaskCrontabLines("N", bad, QDateTime()); })
                        .Description()
                        .contains("line break"));
    }
    // A double quote would end the quoted name early in the parameters. Dollar signs, semicolons
    // and single quotes may pass, since shell quoting covers them later.
    EXPECT_FALSE(ProfileNamePassable("say \"hi\""));
    EXPECT_TRUE(ProfileNamePassable("Night $(x); 'q'"));
}

TEST(TaskFile, RoundTripsEveryFieldAndRefusesWhatIsNoTaskFile) {
    TaskDefinition d;
    d.ApplicationName = "/usr/bin/kavelin";
    d.Parameters = " -schedultask \"a\\b\"";
    // Holds a real line feed, a real carriage return and a backslash followed by the letter n. The
    // format must tell the last from a line feed, so backslashes need escaping too.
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
    // The second trigger keeps the defaults of a new record, so the comparison covers both a
    // filled and a plain one, and their order.
    d.Triggers = {t, NewTriggerRecord(QDateTime(QDate(2026, 1, 2), QTime(3, 4)))};
    TaskRunState run;
    run.LastRunTime = QDateTime(QDate(2026, 12, 22), QTime(14, 35, 2));
    // Negative on purpose: the sign has to survive the text form.
    run.ExitCode = -3;
    run.Pid = 4242;
    run.PidStart = 123456789;

    TaskDefinition d2;
    TaskRunState run2;
    ASSERT_TRUE(ParseTaskFile(TaskFileText(d, run), &d2, &run2));
    EXPECT_EQ(d2, d);
    EXPECT_EQ(run2, run);
    // Each text breaks one rule: no content, a key before the section, a flag that is no number, a
    // negative day, hour 25, a line without an equals sign, and a run time that is no date.
    for (const char* bad : {"", "Flags=1\n", "[Task]\nFlags=x\n", "[Task]\n[Trigger]\nDay=-1\n",
                            "[Task]\n[Trigger]\nStartTime=25:00\n", "[Task]\nno equals sign\n",
                            "[Task]\n[Run]\nLastRunTime=yesterday\n"})
        EXPECT_FALSE(ParseTaskFile(bad, &d2, &run2)) << bad;
}

TEST(CrontabBlock, ReplacesOnlyItsOwnBlock) {
    const QString b = "# >>> x", e = "# <<< x";
    EXPECT_EQ(ReplaceCrontabBlock("", b, e, {"1 * * * * a"}), "# >>> x\n1 * * * * a\n# <<< x\n");
    EXPECT_EQ(ReplaceCrontabBlock("f1\nf2", b, e, {"L"}), "f1\nf2\n# >>> x\nL\n# <<< x\n")
        << "a last line without its line feed is closed first";
    // Two lines replace one between the same markers and f2 still follows, so the block may grow
    // without moving.
    EXPECT_EQ(ReplaceCrontabBlock("f1\n# >>> x\nold\n# <<< x\nf2\n", b, e, {"new", "new2"}),
              "f1\n# >>> x\nnew\nnew2\n# <<< x\nf2\n")
        << "the block stays in its place";
    // With no lines to write the markers go as well, and a second block with the same markers is
    // removed in the same pass.
    EXPECT_EQ(ReplaceCrontabBlock("f1\n# >>> x\nold\n# <<< x\nf2\n# >>> x\n# <<< x\n", b, e, {}),
              "f1\nf2\n");
    // Markers are compared as whole lines. Matching the beginning alone would take this line for
    // the start of a block and swallow what follows.
    EXPECT_EQ(ReplaceCrontabBlock("# >>> x y\nf\n", b, e, {}), "# >>> x y\nf\n")
        << "another task's marker is no marker of this one";
    EXPECT_EQ(ReplaceCrontabBlock("# >>> x\n# <<< x\n", b, e, {}), "");
}

}  // namespace
