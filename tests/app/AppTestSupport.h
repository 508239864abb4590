#pragma once

// Runs the real kavelin binary without a display, on a hive with the profile
// "Loop" (the built-in queue manager's default queue, an autosave per point).
#include <csignal>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/ProfileSettings.h"
#include "settings/ProfileStore.h"
#include "tests/ResultsFileRows.h"

inline QString Kavelin() {
    return qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin";
}

struct Result {
    int exitCode = -1;
    QString out, err;
};

// `env` overrides variables of the test's environment ("XDG_DATA_HOME" ...).
inline QProcessEnvironment Environment(const QMap<QString, QString>& env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (auto it = env.begin(); it != env.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

inline Result RunKavelin(const QStringList& args, int timeoutMs = 60000,
                  const QMap<QString, QString>& env = {}) {
    QProcess p;
    p.setProcessEnvironment(Environment(env));
    p.start(Kavelin(), args);
    EXPECT_TRUE(p.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Until file holds rows rows, p has ended, or 30 s have passed.
inline void AwaitRows(QProcess& p, const QString& file, qsizetype rows) {
    QDeadlineTimer deadline(30000);
    while (ResultRows(file).size() < rows && !deadline.hasExpired() &&
           p.state() == QProcess::Running)
        p.waitForFinished(50);
}

// A profile on the default queue of the built-in queue manager: 64 generated
// bytes, 100 ms between points, every column, autosaved every autoSaveNo points.
inline ProfileSettings AutosavedLoopProfile(const QString& name, int16_t autoSaveNo) {
    ProfileSettings p = NewProfile();
    p.ProfileName = name;
    p.QueueManager = "";
    p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.MessageDataSize = 64;
    p.MessageDataDescr = "Generated";
    p.MeasureWaitInterval = 100;
    p.VisibleResultColumns = 1023;
    p.AutoSaveResult = true;
    p.AutoSaveNo = autoSaveNo;
    return p;
}

// That profile stored as "Loop". The stored tree is made current first, so
// that the program keeps it.
inline void StoreLoopProfile(int16_t autoSaveNo) {
    CheckVersion();
    ASSERT_TRUE(SaveProfile(AutosavedLoopProfile("Loop", autoSaveNo), "Loop"));
}

// The profile "Stuck": its get waits 60 s for a message that never comes, so
// the end of a stopped run waits for the MQ thread (MQWorker's grace).
inline void StoreStuckProfile() {
    QDir().mkpath(ConfigFolder() + "/qmgrs");
    QFile mqsc(ConfigFolder() + "/qmgrs/STUCKQM.mqsc");
    ASSERT_TRUE(mqsc.open(QIODevice::WriteOnly));
    mqsc.write("DEFINE QLOCAL(OUT)\nDEFINE QLOCAL(NEVER.BACK)\n");
    mqsc.close();
    ProfileSettings stuck = *LoadProfile("Loop");
    stuck.ProfileName = "Stuck";
    stuck.QueueManager = "STUCKQM";
    stuck.SenderQueue = "OUT";
    stuck.RecieverQueue = "NEVER.BACK";
    stuck.WaitInterval = 60;
    stuck.AutoSaveResult = false;
    ASSERT_TRUE(SaveProfile(stuck, "Stuck"));
}

// Removes the results files of earlier scheduled runs; returns their name pattern.
inline QStringList RemoveScheduledResults() {
    const QStringList filter = {"KAVELIN Results *.txt"};
    for (const QString& old : QDir(DataFolder()).entryList(filter, QDir::Files))
        QFile::remove(DataFolder() + "/" + old);
    return filter;
}

// Sends SIGTERM and waits for the end: the milliseconds that took, or -1
// when it did not come within 30 s.
inline qint64 StopAndAwaitEnd(QProcess& p) {
    QElapsedTimer since;
    since.start();
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    return p.waitForFinished(30000) ? since.elapsed() : -1;
}

// The signals the process catches, from its /proc status line SigCgt.
inline quint64 CaughtSignals(qint64 pid) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

class AppTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { StoreLoopProfile(1); }
    QString dir = QDir::tempPath();
};
