#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

#include "scheduling/CronTable.h"
#include "scheduling/TaskFolder.h"
#include "scheduling/clsService.h"

// A cron daemon of the test's own (the test runs in cron-namespace.sh, so it
// reads only the private spool). Stopped when it goes out of scope.
class CronDaemon {
  public:
    CronDaemon() {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(CronProgram(), {QStringLiteral("-f")});
        started_ = process_.waitForStarted(10000);
        QDeadlineTimer deadline(10000);
        while (started_ && !CronDaemonRunning() && !deadline.hasExpired())
            QThread::msleep(20);
        // Cron reloads a crontab when the spool's modification time differs
        // from the one it read at start, in whole seconds: a crontab written
        // in the second it started would go unnoticed.
        QThread::msleep(1100);
    }
    ~CronDaemon() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool Running() const { return started_ && process_.state() == QProcess::Running; }

  private:
    QProcess process_;
    bool started_ = false;
};

// Every test starts with an empty crontab and no tasks.
inline void ClearTasksAndCrontab() {
    WriteCrontab(QString());
    const QString folder = DefaultTasksFolder();
    QDir dir(folder);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(f);
}

inline QString ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Waits up to `ms` for `done` to hold, keeping events flowing.
template <typename Done>
bool WaitFor(Done done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}
