#pragma once

#include <cerrno>
#include <csignal>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

// For tests that run through own_netns.sh: the address where nothing answers.
inline QString SilentHost() {
    return qEnvironmentVariable("KAVELIN_SILENT_HOST");
}

// Runs the event loop until `done` or `ms` have passed.
template <typename F>
bool WaitFor(F done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

inline bool ProcessExists(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}
