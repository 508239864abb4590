// Runs the real kavelin binary without a display.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include "engine/CommandLine.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/ProfileStore.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Starts the program as a child process with one command line after another and judges it from
// outside: by exit status, standard error and the rows of its results file. The tests expect
// status 0 for a finished or stopped run, 1 for one that could not do its work and 2 for a refused
// command line. The suite's setup stores the profile Loop, which autosaves after each point; the
// stop tests use that autosave to see how far a run has come before they send a signal. Files left
// by earlier runs are removed first wherever they could be mistaken for new ones.
TEST_F(AppTest, CountedRunWritesItsResultsAndEndsWithZero) {
    const QString file = dir + "/counted.txt";
    const Result r = RunKavelin({"-p", "Loop", "-n", "3", "-w", "0", "-f", file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << "no progress line without a terminal: " << r.err.toStdString();
    const QStringList rows = ResultRows(file);
    ASSERT_EQ(rows.size(), 3);
    for (const QString& row : rows)
        EXPECT_TRUE(row.contains(", Generated, No, ")) << row.toStdString();
}

TEST_F(AppTest, ProgressLineOnlyOnATerminal) {
    // script(1) gives the program a terminal as its standard error.
    const QString file = dir + "/progress.txt";
    QProcess p;
    // With -e script passes on the exit status of the command it ran, so the check of exitCode()
    // is about kavelin. The terminal's output arrives on script's standard output, and the
    // typescript itself goes to /dev/null.
    p.start("script", {"-qec", Kavelin() + " -p Loop -n 3 -w 0 -f " + file, "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString shown = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Point 3 of 3, failures 0, last ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(", average ")) << shown.toStdString();
    EXPECT_EQ(ResultRows(file).size(), 3);
}

TEST_F(AppTest, BadCommandLinesPrintTheUsageAndMeasureNothing) {
    const QString file = dir + "/never.txt";
    // The lines cover a count without a file, counts that are no number or below 1, a bad value
    // for -k, an option that does not go with -schedultask, and names with line breaks in them.
    const QList<QStringList> lines = {
        {"-p", "Loop", "-n", "5"},
        {"-p", "Loop", "-n", "abc", "-f", file},
        {"-p", "Loop", "-n", "-2", "-f", file},
        {"-p", "Loop", "-n", "0", "-f", file},
        {"-p", "Loop", "-n", "2", "-f", file, "-k", "yes"},
        {"-schedultask", "Loop", "-w"},
        {"-p", "line1\nline2", "-n", "1", "-f", file},
        {"-p", "Loop", "-n", "1", "-f", file, "-r", "R\r\nQ"},
    };
    for (const QStringList& args : lines) {
        const Result r = RunKavelin(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        // The text comes from the same UsageText() the test links in. The comparison is for
        // equality, so an additional message on standard error would fail it.
        EXPECT_EQ(r.err, UsageText("kavelin") + "\n") << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(AppTest, UnwritableResultsFileEndsWithOneAndSaysWhy) {
    // Nobody can create a directory under /proc, not even root, so the write fails whichever user
    // runs the tests.
    const QString file = "/proc/kavelin-no-such-dir/r.txt";
    const Result r = RunKavelin({"-p", "Loop", "-n", "1", "-w", "0", "-f", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("kavelin: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(file)) << r.err.toStdString();
}

TEST_F(AppTest, MessageDataThatCannotBeBuiltIsNamedOnStandardError) {
    // No row is added for it, so the reason must not end behind an empty file.
    const QString missing = dir + "/no-such-data.bin";
    const QString file = dir + "/nodata.txt";
    // Opening a FIFO for reading would wait for a writer for good.
    const QString fifo = dir + "/data-fifo";
    // mkfifo does not replace an existing file, so the path must still be free here.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo), 0600), 0);
    // Each value goes to -m, and said is the part of the error that names the cause. Where there
    // is no path to name, as with 0 and -5, the message has to say so.
    const struct {
        QString value, said;
    } cases[] = {{missing, missing},
                 {"0", "(no data file)"},
                 {"-5", "(no data file)"},
                 {fifo, fifo + ": is a FIFO, not a regular file"},
                 {"2147483647", "2147483647 bytes of message data are more than the largest"}};
    for (const auto& c : cases) {
        // Removed before each run, so that finding the file afterwards proves this run wrote it.
        QFile::remove(file);
        const Result r =
            RunKavelin({"-p", "Loop", "-n", "2", "-f", file, "-w", "0", "-m", c.value});
        // Nothing could be measured: the (empty) results file is written,
        // and the status says the run was of no use.
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("kavelin: Error while building message data : "))
            << c.value.toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(ResultRows(file).isEmpty());
    }
    // A run whose data builds says nothing.
    const Result ok = RunKavelin({"-p", "Loop", "-n", "1", "-f", file, "-w", "0", "-m", "7"});
    // The same options with a size that can be built, as a counter-check: the failures above come
    // from the -m value and not from the rest of the command line.
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_TRUE(ok.err.isEmpty()) << ok.err.toStdString();
}

TEST_F(AppTest, LongOptions) {
    const Result v = RunKavelin({"--version"});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_TRUE(v.out.startsWith("kavelin 2.2.145\n")) << v.out.toStdString();
    EXPECT_TRUE(v.out.contains("License Apache-2.0: Apache License, Version 2.0"));
    const Result h = RunKavelin({"--help"});
    EXPECT_EQ(h.exitCode, 0);
    // Help that was asked for goes to standard output with status 0, while the same usage text
    // after a bad command line goes to standard error with status 2.
    EXPECT_TRUE(h.out.startsWith(UsageText("kavelin")));
    EXPECT_TRUE(h.out.contains("--export-settings FILE"));
    EXPECT_EQ(RunKavelin({"--no-such-option"}).exitCode, 2);
    // A missing file is a failure of the work, status 1; the unknown option one line up is a bad
    // command line, status 2.
    EXPECT_EQ(RunKavelin({"--import-settings", dir + "/missing.reg"}).exitCode, 1);

    const QString reg = dir + "/all.reg";
    const Result e = RunKavelin({"--export-settings", reg});
    EXPECT_EQ(e.exitCode, 0) << e.err.toStdString();
    EXPECT_TRUE(QFile::exists(reg));
    EXPECT_EQ(RunKavelin({"--import-settings", reg}).exitCode, 0);
    // Read by the test process itself, which shows that the stored profile survives being exported
    // and imported again.
    EXPECT_TRUE(LoadProfile("Loop").has_value());
}

// Both runs get a configuration folder of their own, so the profile Imported can have come from
// nowhere but the import.
TEST_F(AppTest, ImportedProfileServesAnUnattendedRun) {
    const QString fresh = dir + "/fresh-config";
    const QString reg = dir + "/fresh.reg";
    {
        // The inner block closes the file, and so flushes it, before the program reads it.
        QFile f(reg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Names just the two queues. All other settings are absent, and the run has to manage
        // without them.
        f.write(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\Imported]\r\n"
            "\"SenderQueue\"=\"SYSTEM.DEFAULT.LOCAL.QUEUE\"\r\n"
            "\"RecieverQueue\"=\"SYSTEM.DEFAULT.LOCAL.QUEUE\"\r\n");
    }
    ASSERT_EQ(RunKavelin({"--import-settings", reg}, 60000, {{"XDG_CONFIG_HOME", fresh}}).exitCode, 0);
    const QString file = dir + "/imported.txt";
    const Result r = RunKavelin({"-p", "Imported", "-n", "2", "-w", "0", "-f", file}, 60000,
                                {{"XDG_CONFIG_HOME", fresh}});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList rows = ResultRows(file);
    ASSERT_EQ(rows.size(), 2);
    for (const QString& row : rows)
        EXPECT_TRUE(row.contains(" ms, ")) << row.toStdString();
}

// AppTest is already a gtest fixture, so the parameter comes from WithParamInterface, which does
// not bring in a second Test base. The int is the number of the signal to send.
class ScheduledRunTest : public AppTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScheduledRunTest, WritesEveryPointTakenWhenStopped) {
    const QString autosave = DataFolder() + "/Loop_Autosave.txt";
    // Rows of an earlier run would satisfy AwaitRows at once, and the signal would go out before
    // this run had measured anything.
    QFile::remove(autosave);
    const QStringList filter = RemoveScheduledResults();
    QProcess p;
    p.start(Kavelin(), {"-schedultask", "Loop"});
    ASSERT_TRUE(p.waitForStarted());
    // Every point autosaves; wait until a few points are in.
    AwaitRows(p, autosave, 3);
    // AwaitRows also returns when the program has ended or the time is up, so the number of rows
    // is checked again.
    ASSERT_GE(ResultRows(autosave).size(), 3) << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), GetParam());
    ASSERT_TRUE(p.waitForFinished(30000));
    // A process killed by the signal's default action would be reported as CrashExit; NormalExit
    // means that the program caught it and left by itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QStringList found = QDir(DataFolder()).entryList(filter, QDir::Files);
    // The name holds the time of the run and cannot be known beforehand. Since older matches were
    // removed, exactly one file must be there.
    ASSERT_EQ(found.size(), 1) << found.join(',').toStdString();
    EXPECT_TRUE(QRegularExpression("^KAVELIN Results \\d{4}-\\d\\d-\\d\\d \\d{6}\\.txt$")
                    .match(found.first())
                    .hasMatch())
        << found.first().toStdString();
    const QStringList rows = ResultRows(DataFolder() + "/" + found.first());
    // The last autosave followed the last point, so both hold the same rows.
    EXPECT_GE(rows.size(), 3);
    EXPECT_EQ(rows, ResultRows(autosave));
}

INSTANTIATE_TEST_SUITE_P(Signals, ScheduledRunTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST_F(AppTest, StopSignalEndsACountedRunWithThePointsSoFar) {
    const QString autosave = DataFolder() + "/Loop_Autosave.txt";
    QFile::remove(autosave);
    const QString file = dir + "/stopped-counted.txt";
    QProcess p;
    // At Loop's 100 ms between points, 30000 points would take 50 minutes, so the run cannot reach
    // its count before the signal.
    p.start(Kavelin(), {"-p", "Loop", "-n", "30000", "-f", file});
    ASSERT_TRUE(p.waitForStarted());
    AwaitRows(p, autosave, 2);
    ASSERT_GE(ResultRows(autosave).size(), 2) << p.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList rows = ResultRows(file);
    EXPECT_GE(rows.size(), 2);
    EXPECT_LT(rows.size(), 30000);
    // Loop autosaves after each point, so equal rows mean that the stop neither lost the last
    // point nor added one.
    EXPECT_EQ(rows, ResultRows(autosave));
}

TEST_F(AppTest, StopSignalInTheFirstMillisecondsStillGivesAResultsFile) {
    // The signal goes out as soon as the process catches it, which is the
    // first thing it does: long before the engine, the hive or the queue
    // manager exist.
    const QString file = dir + "/stopped-at-once.txt";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        QFile::remove(file);
        QProcess p;
        p.start(Kavelin(), {"-p", "Loop", "-n", "30000", "-f", file});
        ASSERT_TRUE(p.waitForStarted());
        QDeadlineTimer deadline(10000);
        // In the mask, signal n is bit n - 1: SIGTERM, 15, is bit 14 or 0x4000, and SIGHUP, 1, is
        // bit 0. Sending before the bit is set would kill the process by default action, and
        // NormalExit would fail.
        while (!(CaughtSignals(p.processId()) & (quint64(1) << (signal - 1))) &&
               !deadline.hasExpired())
            QThread::usleep(100);
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << signal;
        // The heading must be there even if no point was taken, which is why no least number of
        // rows is asked for.
        EXPECT_TRUE(f.readAll().startsWith("KAVELIN Log File , "));
        EXPECT_LT(ResultRows(file).size(), 30000);
    }
}

// A get inside IBM's library cannot be interrupted, so a stop never waits for it.
TEST_F(AppTest, StopSignalWhileAGetWaitsEndsAtOnceWithTheResults) {
    // Copies Loop, which the suite's setup has stored, and changes its queues so that nothing ever
    // arrives on the one it reads.
    StoreStuckProfile();
    const QStringList filter = RemoveScheduledResults();

    QProcess p;
    p.start(Kavelin(), {"-schedultask", "Stuck"});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(1500);  // the connection check's get is waiting by now
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    const qint64 took = StopAndAwaitEnd(p);
    // StopAndAwaitEnd gives -1 when the program has not ended after 30 s. That would pass the
    // upper limit below, so it is ruled out first.
    ASSERT_GE(took, 0);
    // Far less than the 60 s the get would wait; the program allows itself 2 s.
    EXPECT_LT(took, 5000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList found = QDir(DataFolder()).entryList(filter, QDir::Files);
    ASSERT_EQ(found.size(), 1);
    const QStringList rows = ResultRows(DataFolder() + "/" + found.first());
    // The get that was still waiting leaves one row with the reason, so the file tells of the
    // broken-off point and does not just end.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].endsWith(
        "Point discarded: the run was stopped while the MQ call was still out"))
        << rows[0].toStdString();
}

}  // namespace
