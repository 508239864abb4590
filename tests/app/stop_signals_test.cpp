// Stop signals at the edges of an unattended run: while the program's shared
// libraries load, again and again while the run ends, and while another
// program holds the hive locked.
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>

#include "settings/AppSettings.h"
#include "settings/Hive.h"
#include "settings/ProfileStore.h"
#include "settings/modRegistry.h"
#include "tests/HiveLock.h"
#include "tests/app/AppTestSupport.h"

namespace {

constexpr quint64 kTerm = quint64(1) << (SIGTERM - 1);

// Whether a program file is dynamically linked: it names the loader.
bool Dynamic(const QString& exe) {
    static QMap<QString, bool> known;
    if (!known.contains(exe)) {
        QFile f(exe);
        known[exe] = f.open(QIODevice::ReadOnly) && f.read(4096).contains("/ld-linux");
    }
    return known[exe];
}

// The dynamic loader is at work (or the static initialisers after it): the
// process runs a dynamically linked file and has no handler for SIGTERM yet.
bool LoadingLibraries(qint64 pid) {
    const QString exe = QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid));
    return !exe.isEmpty() && Dynamic(exe) && !(CaughtSignals(pid) & kTerm);
}

void ExpectWholeResultsFile(QProcess& p, const QString& file) {
    ASSERT_TRUE(p.waitForFinished(30000)) << "the stop was not honoured";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by the signal";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_TRUE(f.readAll().startsWith("KAVELIN Log File , "));
}

// Until `file` holds a line with `text`, p has ended, or 30 s have passed.
void AwaitLine(QProcess& p, const QString& file, const QByteArray& text) {
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && p.state() == QProcess::Running) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return;
        p.waitForFinished(20);
    }
}

// bin/kavelin holds the stop signals blocked until the program has its
// handler; a signal that comes while the libraries load waits for it.
TEST_F(AppTest, StopWhileTheLibrariesLoadStillEndsTheRunWithItsResults) {
    const QString file = dir + "/stopped-loading.txt";
    int inWindow = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        QFile::remove(file);
        QProcess p;
        p.start(Kavelin(), {"-p", "Loop", "-n", "30000", "-f", file});
        ASSERT_TRUE(p.waitForStarted());
        QDeadlineTimer deadline(10000);
        bool loading = false;
        while (!deadline.hasExpired() && !(CaughtSignals(p.processId()) & kTerm)) {
            if ((loading = LoadingLibraries(p.processId())))
                break;
        }
        inWindow += loading ? 1 : 0;
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        ExpectWholeResultsFile(p, file);
        EXPECT_LT(ResultRows(file).size(), 30000);
        if (HasFailure())
            break;
    }
    // Loading takes milliseconds: many attempts must have hit it.
    EXPECT_GE(inWindow, 5);
}

// At wait 0 one point follows the next without a look at the event loop: a
// stop must still end the run at the point under way, with the points
// measured so far (before, the run went on to its last point).
TEST_F(AppTest, AStopEndsACountedRunWithoutAWaitAtThePointUnderWay) {
    const QString file = dir + "/stopped-at-wait-0.txt";
    const QString jsonl = dir + "/stopped-at-wait-0.jsonl";
    QProcess p;
    p.start(Kavelin(), {"--jsonl", jsonl, "-p", "Loop", "-n", "32767", "-w", "0", "-f", file});
    ASSERT_TRUE(p.waitForStarted());
    AwaitLine(p, jsonl, "\"event\":\"point\"");
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    QFile lines(jsonl);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const qsizetype measured = lines.readAll().count('\n');
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ExpectWholeResultsFile(p, file);
    const qsizetype rows = ResultRows(file).size();
    EXPECT_GE(rows, 1);
    // What came between the look at the file and the signal, with room for a
    // busy machine; far from the 32767 of a run that did not stop.
    EXPECT_LE(rows, measured + 1000) << "measured before the stop: " << measured;
}

// A second (third ...) stop while the run ends, after its results file is
// written, must not turn a completed run into a death by signal.
TEST_F(AppTest, StopSignalsWhileTheRunEndsKeepTheExitStatusZero) {
    StoreStuckProfile();
    const QString counted = dir + "/again-counted.txt";
    QFile::remove(counted);
    const QStringList filter = RemoveScheduledResults();
    struct Case {
        const char* name;
        QStringList args;
        std::function<bool()> resultsWritten;
    };
    const Case cases[] = {
        {"counted run",
         {"-p", "Loop", "-n", "30000", "-f", counted},
         [&] { return QFile::exists(counted); }},
        {"scheduled run whose get never returns",
         {"-schedultask", "Stuck"},
         [&] { return QDir(DataFolder()).entryList(filter, QDir::Files).size() == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Once this has a line, the run has begun its first point.
        const QString jsonl = dir + "/again.jsonl";
        QFile::remove(jsonl);
        QProcess p;
        p.start(Kavelin(), QStringList{"--jsonl", jsonl} + c.args);
        ASSERT_TRUE(p.waitForStarted());
        AwaitLine(p, jsonl, "\"event\":\"run_start\"");
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
        // Stop signals every 2 ms until the process has gone.
        while (!p.waitForFinished(2))
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "ended by a stop signal";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(c.resultsWritten());
    }
}

// Another program holds the hive in an exclusive transaction from before the
// start to after the end: the run reads its settings, measures, and a stop
// still ends it at once with its results; the settings it could not store
// are named.
TEST_F(AppTest, AHiveThatAnotherProgramHoldsLockedDoesNotDelayAStop) {
    SaveRegValue(QLatin1String(kRootKey), "ActiveProfile", "Other", REG_SZ);
    const QString autosave = DataFolder() + "/Loop_Autosave.txt";
    QFile::remove(autosave);
    const QStringList filter = RemoveScheduledResults();
    Hive::Close();
    HiveLock lock(Hive::FileName());
    ASSERT_TRUE(lock.Locked());

    QProcess p;
    p.start(Kavelin(), {"-schedultask", "Loop"});
    ASSERT_TRUE(p.waitForStarted());
    AwaitRows(p, autosave, 2);
    ASSERT_GE(ResultRows(autosave).size(), 2) << p.readAllStandardError().toStdString();
    const qint64 took = StopAndAwaitEnd(p);
    ASSERT_GE(took, 0);
    // Far less than the 10 s a write waits for the hive otherwise; the
    // program allows itself 2 s.
    EXPECT_LT(took, 5000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(
        err.contains("kavelin: The application settings were not saved: the settings "
                     "store " +
                     Hive::FileName() +
                     " is busy: another program holds it locked, and a program that "
                     "was stopped waits no longer\n"))
        << err.toStdString();
    const QStringList found = QDir(DataFolder()).entryList(filter, QDir::Files);
    ASSERT_EQ(found.size(), 1);
    EXPECT_GE(ResultRows(DataFolder() + "/" + found.first()).size(), 2);
}

}  // namespace
