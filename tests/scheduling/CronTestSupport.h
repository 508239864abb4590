#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

#include "scheduling/CronTable.h"
#include "scheduling/SchedulingClock.h"
#include "scheduling/TaskFolder.h"
#include "scheduling/TaskService.h"
#include "scheduling/clsService.h"

// A clock that says what it is told. The fixed day is years ahead, so that a
// line of a test that a cron daemon happened to start would be before its
// trigger's begin day and end at once.
class FixedClock : public ISchedulingClock {
  public:
    explicit FixedClock(QDateTime now = QDateTime(QDate(2036, 6, 17), QTime(10, 0)))
        : now_(std::move(now)) {}
    QDateTime Now() const override { return now_; }
    void Set(const QDateTime& now) { now_ = now; }

  private:
    QDateTime now_;
};

// The default tasks folder on that clock.
inline std::shared_ptr<TaskService> ServiceOn(std::shared_ptr<FixedClock> clock) {
    return std::make_shared<TaskService>(QString(), std::move(clock));
}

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

// Every test starts with an empty crontab and no tasks. Only ever inside
// cron-namespace.sh: outside it this would be the user's own crontab.
inline void ClearTasksAndCrontab() {
    if (qEnvironmentVariable("KAVELIN_CRON_NAMESPACE") != QLatin1String("inside")) {
        std::fprintf(stderr, "run the scheduling tests inside cron-namespace.sh\n");
        std::abort();
    }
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
