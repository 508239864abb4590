/*
 * Finds the threads of this process through /proc/self/task and polls there until one of them is
 * gone.
 */
#include "metrics/ThreadExit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

QList<int> ThreadIds() {
    QList<int> ids;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks)
        ids << task.toInt();
    return ids;
}

QList<int> ThreadIdsNamed(const QByteArray& name) {
    QList<int> ids;
    for (int id : ThreadIds()) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        // The kernel keeps 15 bytes of a name and ends comm with a newline, hence the cut and the
        // trim. A thread that ended since the listing is skipped because its file does not open.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.left(15))
            ids << id;
    }
    return ids;
}

bool AwaitAnyThreadEnded(const QList<int>& ids, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        for (int id : ids) {
            if (!QFile::exists(QStringLiteral("/proc/self/task/%1").arg(id)))
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QThread::usleep(200);
    }
}
