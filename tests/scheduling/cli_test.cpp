// The long options of the real kavelin binary against a real cron daemon.
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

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

Result Kavelin(const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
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

TaskRunState RunState(const QString& name) {
    TaskRunState r;
    ReadTaskFile(TaskFile(name), nullptr, &r);
    return r;
}

class TaskOptions : public ::testing::Test {
  protected:
    void SetUp() override {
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
        // Half an hour away, so that cron starts nothing while the test runs.
        later = QDateTime::currentDateTime().addSecs(1800).time().toString("HH:mm");
    }
    const QString kForeign = "# mine\n17 * * * * /usr/bin/true\n";
    QString later;
};

TEST_F(TaskOptions, AddListRunEndAndDelete) {
    CronDaemon cron;
    ASSERT_TRUE(cron.Running());
    const QString future = QDateTime::currentDateTime().addDays(2).toString("yyyy-MM-ddTHH:mm");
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
    EXPECT_TRUE(fields[3].startsWith("next " + later + ":00 ")) << fields[3].toStdString();
    EXPECT_EQ(fields[4], "last 00:00:00 30-Dec-1899");
    EXPECT_EQ(fields[5], "At " + later + " every 3 days, starting " +
                             QDate::currentDate().toString("yyyy-MM-dd"));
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
    const QString tomorrow = QDateTime::currentDateTime().addDays(1).toString("yyyy-MM-ddTHH:mm");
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
    const QDate yesterday = QDate::currentDate().addDays(-1);
    d.Triggers[0].BeginYear = static_cast<uint16_t>(yesterday.year());
    d.Triggers[0].BeginMonth = static_cast<uint16_t>(yesterday.month());
    d.Triggers[0].BeginDay = static_cast<uint16_t>(yesterday.day());
    WriteTaskFile(TaskFile("Third"), d, r);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVELIN_TASK", "Third");
    env.insert("KAVELIN_TASK_TRIGGER", "1");
    const Result off = Kavelin({"-schedultask", "Loop"}, env);
    EXPECT_EQ(off.exitCode, 0) << off.err.toStdString();
    EXPECT_FALSE(RunState("Third").LastRunTime.isValid());
    EXPECT_TRUE(QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}).isEmpty())
        << "nothing was measured";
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

    // A run that cron starts for the FIFO's task gets past it, says why, and
    // ends on SIGTERM with its results like any run.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVELIN_TASK", "Fifo");
    env.insert("KAVELIN_TASK_TRIGGER", "1");
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin", {"-schedultask", "Loop"});
    ASSERT_TRUE(run.waitForStarted());
    run.setReadChannel(QProcess::StandardError);
    QByteArray err;
    while (!err.contains("\n") && run.waitForReadyRead(20000))
        err += run.readAllStandardError();
    EXPECT_EQ(QString::fromUtf8(err), "kavelin: Cannot read " + TaskFile("Fifo") +
                                          ": is a FIFO, not a regular file; the run is not "
                                          "recorded\n");
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}).size(), 1);
}

}  // namespace
