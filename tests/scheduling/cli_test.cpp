// The long options of the real kavelin binary against a real cron daemon.
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

#include "scheduling/TaskFile.h"
#include "scheduling/TaskParameters.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/ProfileStore.h"
#include "tests/scheduling/CronTestSupport.h"

namespace {

struct Result {
    int exitCode = -1;
    QString out, err;
};

// The clock of every program the tests start: years ahead, so that a line
// that the cron daemon of a test happened to start would be before its
// trigger's begin day and end at once.
const QDateTime kNow(QDate(2036, 6, 17), QTime(10, 0));

// The program's wall clock starts at `at` in `zone` and runs on from there
// (libfaketime; each program starts its own clock).
QProcessEnvironment ClockAt(const QDateTime& at, const QString& zone = "UTC") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", "/usr/$LIB/faketime/libfaketime.so.1");
    env.insert("FAKETIME", "@" + at.toString("yyyy-MM-dd HH:mm:ss"));
    env.remove("FAKETIME_SHARED");
    // Only the wall clock is set: timed waits stay as they are.
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("FAKETIME_FORCE_MONOTONIC_FIX", "0");
    env.insert("TZ", zone);
    // The preloaded library comes before the sanitizer's runtime.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    return env;
}

Result Kavelin(const QStringList& args, const QProcessEnvironment& env = ClockAt(kNow)) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin", args);
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString TaskFile(const QString& name) {
    return DefaultTasksFolder() + "/" + name + ".job";
}

// Passes null for the definition, as only the run state is wanted. Each call reads the file anew,
// which lets WaitFor poll for changes made by another process.
TaskRunState RunState(const QString& name) {
    TaskRunState r;
    ReadTaskFile(TaskFile(name), nullptr, &r);
    return r;
}

class TaskOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        // No folder opened to others by a test that failed half-way.
        ::chmod(QFile::encodeName(DefaultTasksFolder()).constData(), 0700);
        ClearTasksAndCrontab();
        WriteCrontab(kForeign);
        QDir data(DataFolder());
        for (const QString& f : data.entryList({"KAVELIN Results *", "*_Autosave.txt"}))
            data.remove(f);
        CheckVersion();
        ProfileSettings p = NewProfile();
        p.ProfileName = "Loop";
        p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
        p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
        p.MessageDataSize = 64;
        p.MeasureWaitInterval = 100;
        ASSERT_TRUE(SaveProfile(p, "Loop"));
        ASSERT_TRUE(SaveProfile(p, "Night Shift"));
    }
    const QString kForeign = "# mine\n17 * * * * /usr/bin/true\n";
    const QString later = kNow.addSecs(1800).time().toString("HH:mm");
};

TEST_F(TaskOptions, AddListRunEndAndDelete) {
    CronDaemon cron;
    ASSERT_TRUE(cron.Running());
    const QString future = kNow.addDays(2).toString("yyyy-MM-ddTHH:mm");
    const Result add =
        Kavelin({"--task-add", "Nightly", "Night Shift", "daily", later, "every", "3", "days",
                 "weekly", "mon,fri", later, "monthly", "1,15", later, "once", future, "reboot"});
    ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
    EXPECT_TRUE(add.err.isEmpty());

    const QString table = ReadCrontab();
    EXPECT_TRUE(table.startsWith(kForeign)) << table.toStdString();
    const QStringList lines = table.mid(kForeign.size()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7) << table.toStdString();
    const QString hm = QString::number(QTime::fromString(later, "HH:mm").minute()) + " " +
                       QString::number(QTime::fromString(later, "HH:mm").hour());
    EXPECT_TRUE(
        lines[1].startsWith(hm + " * * * KAVELIN_TASK='Nightly' KAVELIN_TASK_TRIGGER='1' "));
    EXPECT_TRUE(lines[2].startsWith(hm + " * * 1,5 "));
    EXPECT_TRUE(lines[3].startsWith(hm + " 1,15 1,2,3,4,5,6,7,8,9,10,11,12 * "));
    EXPECT_TRUE(lines[5].startsWith("@reboot "));
    EXPECT_TRUE(lines[1].endsWith(" '" + qEnvironmentVariable("KAVELIN_BUILD_DIR") +
                                  "/bin/kavelin' '-schedultask' 'Night Shift'"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("XDG_CONFIG_HOME='" + qEnvironmentVariable("XDG_CONFIG_HOME") +
                                  "' XDG_DATA_HOME='" + qEnvironmentVariable("XDG_DATA_HOME") +
                                  "'"));

    const Result list = Kavelin({"--task-list"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QStringList fields = list.out.trimmed().split('\t');
    ASSERT_EQ(fields.size(), 10) << list.out.toStdString();
    EXPECT_EQ(fields.mid(0, 3), (QStringList{"Nightly", "Night Shift", "enabled"}));
    EXPECT_EQ(fields[3], "next " + RunTimeText(kNow.addSecs(1800)));
    EXPECT_EQ(fields[4], "last Never");
    EXPECT_EQ(fields[5], "At " + later + " every 3 days, starting " +
                             kNow.date().toString("yyyy-MM-dd"));
    EXPECT_EQ(fields[9], "At system start");

    const Result run = Kavelin({"--task-run", "nightly"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(WaitFor([] { return RunState("Nightly").Pid != 0; }, 20000));
    EXPECT_TRUE(Kavelin({"--task-list"})
                    .out.contains("\tlast " + RunTimeText(RunState("Nightly").LastRunTime) + "\t"));
    const Result end = Kavelin({"--task-end", "Nightly"});
    EXPECT_EQ(end.exitCode, 0) << end.err.toStdString();
    ASSERT_TRUE(WaitFor([] { return RunState("Nightly").Pid == 0; }, 20000));
    EXPECT_EQ(RunState("Nightly").ExitCode, 0);
    EXPECT_EQ(QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}).size(), 1);
    const Result again = Kavelin({"--task-end", "Nightly"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("is not running")) << again.err.toStdString();

    const Result del = Kavelin({"--task-delete", "NIGHTLY"});
    EXPECT_EQ(del.exitCode, 0) << del.err.toStdString();
    EXPECT_FALSE(QFile::exists(TaskFile("Nightly")));
    EXPECT_EQ(ReadCrontab(), kForeign);
    EXPECT_TRUE(Kavelin({"--task-list"}).out.isEmpty());
    for (const char* option : {"--task-delete", "--task-run", "--task-end"}) {
        const Result missing = Kavelin({option, "Nightly"});
        EXPECT_EQ(missing.exitCode, 1) << option;
        EXPECT_TRUE(missing.err.startsWith("kavelin: task Nightly: ")) << missing.err.toStdString();
    }
}

TEST_F(TaskOptions, RefusalsSayWhyAndChangeNothing) {
    ASSERT_EQ(Kavelin({"--task-add", "Taken", "Loop", "daily", later}).exitCode, 0);
    const QString table = ReadCrontab();
    const QString tomorrow = kNow.addDays(1).toString("yyyy-MM-ddTHH:mm");
    const struct {
        QStringList args;
        const char* said;
    } refused[] = {
        {{"--task-add", "New", "Loop", "idle"},
         "cron cannot start a task when the computer is idle"},
        {{"--task-add", "New", "Loop", "logon"}, "cron cannot start a task at logon"},
        {{"--task-add", "taken", "Loop", "daily", "10:00"}, "exists already"},
        {{"--task-add", "New", "Nobody", "daily", "10:00"}, "no profile named \"Nobody\""},
        {{"--task-add", "New", "Loop"}, "needs NAME PROFILE TRIGGER"},
        {{"--task-add", "New", "Loop", "daily", "10:61"}, "no time of day"},
        {{"--task-add", "Two\nLines", "Loop", "once", tomorrow}, "line break"},
        {{"--task-add", "New", "Say \"hi\"", "daily", "10:00"}, "cannot be passed"},
        {{"--task-run"}, "needs exactly one task name"},
        {{"--task-list", "x"}, "takes no arguments"},
    };
    for (const auto& r : refused) {
        const Result result = Kavelin(r.args);
        EXPECT_EQ(result.exitCode, 1) << r.args.join(' ').toStdString();
        EXPECT_TRUE(result.err.startsWith("kavelin: ")) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(r.said)) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty());
    }
    EXPECT_EQ(QDir(DefaultTasksFolder()).entryList({"*.job"}), QStringList{"Taken.job"});
    EXPECT_EQ(ReadCrontab(), table);
    EXPECT_TRUE(Kavelin({"--help"}).out.contains("--task-add NAME PROFILE TRIGGER..."));
}

TEST_F(TaskOptions, AStartOnAnOffDayEndsAtOnceWithoutMeasuring) {
    ASSERT_EQ(
        Kavelin({"--task-add", "Third", "Loop", "daily", later, "every", "3", "days"}).exitCode, 0);
    // Begun yesterday, every third day: today cron's daily line starts it
    // for nothing.
    TaskDefinition d;
    TaskRunState r;
    ReadTaskFile(TaskFile("Third"), &d, &r);
    const QDate yesterday = kNow.date().addDays(-1);
    d.Triggers[0].BeginYear = static_cast<uint16_t>(yesterday.year());
    d.Triggers[0].BeginMonth = static_cast<uint16_t>(yesterday.month());
    d.Triggers[0].BeginDay = static_cast<uint16_t>(yesterday.day());
    WriteTaskFile(TaskFile("Third"), d, r);

    QProcessEnvironment env = ClockAt(kNow);
    env.insert("KAVELIN_TASK", "Third");
    env.insert("KAVELIN_TASK_TRIGGER", "1");
    const Result off = Kavelin({"-schedultask", "Loop"}, env);
    EXPECT_EQ(off.exitCode, 0) << off.err.toStdString();
    EXPECT_FALSE(RunState("Third").LastRunTime.isValid());
    EXPECT_TRUE(QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}).isEmpty())
        << "nothing was measured";
}

// The crontab is one per user: adds from ten data folders at once keep all
// ten blocks, and each add finds its own block there.
TEST_F(TaskOptions, TenAddsAtOnceFromTenDataFoldersKeepTenBlocks) {
    const QString homes = qEnvironmentVariable("KAVELIN_TEST_ROOT") + "/homes";
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<QProcess>> adds;
        for (int i = 0; i < 10; ++i) {
            QProcessEnvironment env = ClockAt(kNow);
            env.insert("XDG_DATA_HOME", QStringLiteral("%1/%2").arg(homes).arg(i));
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin",
                     {"--task-add", QStringLiteral("R%1T%2").arg(round).arg(i), "Loop", "daily",
                      later});
            adds.push_back(std::move(p));
        }
        for (auto& p : adds) {
            ASSERT_TRUE(p->waitForFinished(60000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            EXPECT_TRUE(QString::fromUtf8(p->readAllStandardOutput()).contains("\tenabled\t"));
        }
        const QString table = ReadCrontab();
        EXPECT_EQ(table.count("# >>> kavelin task "), 10 * (round + 1)) << table.toStdString();
        for (int r = 0; r <= round; ++r) {
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(table.contains(QStringLiteral("KAVELIN_TASK='R%1T%2'").arg(r).arg(i)))
                    << r << " " << i;
        }
    }
}

// Another user who may write the tasks folder or a task file rewrites what
// the task runs: nothing of it is run, or written into the crontab, and
// every way in names what is wrong.
TEST_F(TaskOptions, AnotherUsersRewriteOfATaskIsNeverRun) {
    ASSERT_EQ(Kavelin({"--task-add", "Shared", "Loop", "daily", later}).exitCode, 0);
    const QString table = ReadCrontab();
    const QString folder = DefaultTasksFolder();
    const QString file = TaskFile("Shared");
    // Let uid 65534 reach the folder, and write it and the file.
    for (QString dir = qEnvironmentVariable("KAVELIN_TEST_ROOT"); dir != folder;) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0711), 0) << dir.toStdString();
        dir += "/" + folder.mid(dir.size() + 1).section('/', 0, 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    const auto asNobody = [](const QString& script, const QString& path) {
        QProcess p;
        // Without the tests' own faketime, whose shared memory is not the other user's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("LD_PRELOAD");
        p.setProcessEnvironment(env);
        p.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
                            script, "sh", path});
        return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    ASSERT_EQ(asNobody("t=$(sed 's|^ApplicationName=.*|ApplicationName=/tmp/evil|' \"$1\") && "
                       "printf '%s\\n' \"$t\" > \"$1\"",
                       file),
              0);
    ASSERT_TRUE(ReadFile(file).contains("ApplicationName=/tmp/evil\n"));

    QProcessEnvironment cron = ClockAt(kNow.addSecs(1800));
    cron.insert("KAVELIN_TASK", "Shared");
    cron.insert("KAVELIN_TASK_TRIGGER", "1");
    const struct {
        QStringList args;
        const char* said;
    } refusals[] = {
        {{"-schedultask", "Loop"}, "task Shared: The tasks folder "},
        {{"--task-list"}, "kavelin: The tasks folder "},
        {{"--task-run", "Shared"}, "kavelin: The tasks folder "},
        {{"--task-add", "New", "Loop", "daily", "10:00"}, "The tasks folder "},
    };
    for (const auto& r : refusals) {
        const Result result = Kavelin(r.args, r.args[0] == "-schedultask" ? cron : ClockAt(kNow));
        EXPECT_EQ(result.exitCode, 1) << r.args.join(' ').toStdString();
        EXPECT_TRUE(result.err.contains(r.said + folder + " can be written by group or others "
                                                          "(mode 0777): refused"))
            << result.err.toStdString();
    }
    EXPECT_FALSE(ReadCrontab().contains("/tmp/evil")) << ReadCrontab().toStdString();
    EXPECT_EQ(ReadCrontab(), table) << "the crontab is not rebuilt from that file";

    // The folder mended, the file still the other user's to write; then
    // replaced by one of the other user's own.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const Result list = Kavelin({"--task-list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "Shared\tcannot be read: The task file " + file +
                            " can be written by group or others (mode 0666): refused; remove "
                            "their write permission (chmod go-w)\n");
    const Result run = Kavelin({"-schedultask", "Loop"}, cron);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("kavelin: task Shared: The task file " + file))
        << run.err.toStdString();
    EXPECT_EQ(Kavelin({"--task-run", "Shared"}).exitCode, 1);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(asNobody("sed -i 's|/tmp/evil|/tmp/evil2|' \"$1\"", file), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    EXPECT_TRUE(Kavelin({"-schedultask", "Loop"}, cron).err.contains(" belongs to user id 65534"));
    EXPECT_EQ(ReadCrontab(), table);
    EXPECT_TRUE(QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}).isEmpty())
        << "nothing was measured";

    // Deleting the task is how it is mended: that reads nothing from it.
    EXPECT_EQ(Kavelin({"--task-delete", "Shared"}).exitCode, 0);
    EXPECT_EQ(ReadCrontab(), kForeign);
}

// What a hand edit of the crontab or of the tasks folder leaves: a task
// without its lines, lines without their markers or their task, a task file
// that is none. Each is shown for what it is, and can be deleted.
TEST_F(TaskOptions, HandEditsAreShownForWhatTheyAreAndCanBeUndone) {
    ASSERT_EQ(Kavelin({"--task-add", "Gone", "Loop", "daily", later}).exitCode, 0);
    ASSERT_EQ(QProcess::execute("crontab", {"-r"}), 0);
    QStringList fields = Kavelin({"--task-list"}).out.trimmed().split('\t');
    ASSERT_GE(fields.size(), 4);
    EXPECT_EQ(fields.mid(0, 4), (QStringList{"Gone", "Loop", "not scheduled",
                                             "next None"}));
    EXPECT_EQ(Kavelin({"--task-delete", "Gone"}).exitCode, 0);

    // Begin marker removed, a line of the user's between the markers, CR LF.
    const QString mine = "7 7 * * * /usr/bin/true # mine too";
    WriteCrontab(kForeign);
    ASSERT_EQ(Kavelin({"--task-add", "Edited", "Loop", "daily", later}).exitCode, 0);
    QStringList rows = ReadCrontab().split('\n');
    ASSERT_TRUE(rows[2].startsWith("# >>> kavelin task 'Edited'"));
    rows[2] = mine;
    rows[3] += '\r';
    rows[4] += '\r';
    WriteCrontab(rows.join('\n'));
    const Result del = Kavelin({"--task-delete", "Edited"});
    EXPECT_EQ(del.exitCode, 0) << del.err.toStdString();
    EXPECT_EQ(ReadCrontab(), kForeign + mine + "\n");

    // A task file that is none is listed with the reason, and can go.
    QFile broken(TaskFile("Broken"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[Task]\nFlags=lots\n");
    broken.close();
    const Result list = Kavelin({"--task-list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "Broken\tcannot be read: " + TaskFile("Broken") + " is not a task file\n");
    EXPECT_TRUE(Kavelin({"--task-run", "broken"}).err.contains(" is not a task file"));
    EXPECT_EQ(Kavelin({"--task-delete", "broken"}).exitCode, 0);
    EXPECT_FALSE(QFile::exists(TaskFile("Broken")));

    // Lines whose task file is gone: what they start ends at once, and
    // deleting the task removes them.
    ASSERT_EQ(Kavelin({"--task-add", "Orphan", "Loop", "daily", later}).exitCode, 0);
    ASSERT_TRUE(QFile::remove(TaskFile("Orphan")));
    QProcessEnvironment cron = ClockAt(kNow.addSecs(1800));
    cron.insert("KAVELIN_TASK", "Orphan");
    cron.insert("KAVELIN_TASK_TRIGGER", "1");
    const Result run = Kavelin({"-schedultask", "Loop"}, cron);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kavelin: task Orphan: The task file " + TaskFile("Orphan") +
                           " does not exist; the run ends without measuring\n");
    EXPECT_TRUE(QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}).isEmpty());
    EXPECT_EQ(Kavelin({"--task-delete", "Orphan"}).out, "Task Orphan deleted\n");
    EXPECT_EQ(ReadCrontab(), kForeign + mine + "\n");
    EXPECT_EQ(Kavelin({"--task-delete", "Orphan"}).exitCode, 1);
}

// Tasks added a moment before midnight, on 29 February and just before the
// clock skips an hour for summer time.
TEST_F(TaskOptions, TheNextRunAtTheEdgesOfTheClock) {
    const struct {
        const char* zone;
        QDateTime now;
        QStringList triggers;
        QString next;
        QStringList fields;
    } cases[] = {
        {"UTC", {{2036, 12, 31}, {23, 59, 30}}, {"once", "2037-01-01T00:05"},
         "next 00:05:00 01-Jan-2037", {"5 0 1 1 *"}},
        {"UTC", {{2036, 2, 29}, {23, 59, 30}}, {"daily", "00:05", "monthly", "29", "23:59"},
         "next 00:05:00 01-Mar-2036",
         {"5 0 * * *", "59 23 29 1,2,3,4,5,6,7,8,9,10,11,12 *"}},
        {"Europe/Berlin", {{2036, 3, 30}, {1, 59, 30}}, {"daily", "02:30"},
         "next 03:00:00 30-Mar-2036", {"30 2 * * *"}},
    };
    for (const auto& c : cases) {
        WriteCrontab(QString());
        const Result add =
            Kavelin(QStringList{"--task-add", "Edge", "Loop"} + c.triggers, ClockAt(c.now, c.zone));
        ASSERT_EQ(add.exitCode, 0) << add.err.toStdString();
        const QStringList fields = add.out.split('\t');
        ASSERT_GE(fields.size(), 5);
        EXPECT_EQ(fields[3], c.next) << c.now.toString().toStdString();
        const QStringList lines = ReadCrontab().split('\n', Qt::SkipEmptyParts).mid(1);
        ASSERT_EQ(lines.size(), c.fields.size() + 1);
        for (qsizetype i = 0; i < c.fields.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.fields[i] + " KAVELIN_TASK='Edge' "))
                << lines[i].toStdString();
        ASSERT_EQ(Kavelin({"--task-delete", "Edge"}).exitCode, 0);
    }
}

}  // namespace

namespace {

// A task file that is a FIFO or a device is refused unread: a FIFO without a
// writer would hold a cron-started run in its open for good, and /dev/zero
// would make --task-list read without end.
TEST_F(TaskOptions, ATaskFileThatIsNoRegularFileIsRefusedWithoutWaitingOrGrowing) {
    for (const QString name : {"Fifo", "Zero"})
        ASSERT_EQ(Kavelin({"--task-add", name, "Loop", "daily", later}).exitCode, 0);
    ASSERT_TRUE(QFile::remove(TaskFile("Fifo")));
    ASSERT_EQ(mkfifo(QFile::encodeName(TaskFile("Fifo")), 0600), 0);
    ASSERT_TRUE(QFile::remove(TaskFile("Zero")));
    ASSERT_EQ(symlink("/dev/zero", QFile::encodeName(TaskFile("Zero"))), 0);

    // Each is refused at once; the list ends (and the others' reasons are
    // the list's own business).
    const Result list = Kavelin({"--task-list"});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();

    // A run that cron starts for the FIFO's task gets past it without
    // waiting, says why, and ends at once: a task it cannot read is not one
    // it may measure for.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVELIN_TASK", "Fifo");
    env.insert("KAVELIN_TASK_TRIGGER", "1");
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin", {"-schedultask", "Loop"});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_TRUE(err.contains(TaskFile("Fifo") + ": is a FIFO, not a regular file"))
        << err.toStdString();
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 1) << err.toStdString();
    EXPECT_EQ(QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}).size(), 0);
}

}  // namespace
