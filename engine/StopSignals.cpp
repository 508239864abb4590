/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal by way of a process-wide pipe. The handler
 * writes the signal number into it, the notifier wakes the event loop, and Drain reads it and
 * emits stopRequested. After InstallEarly, signals that come before an object exists wait in the
 * pipe.
 */
#include "engine/StopSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int g_pipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnStopSignal(int signo) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void StopSignals::InstallEarly() {
    if (g_pipe[0] >= 0)
        return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    InstallEarly();
    if (g_pipe[0] < 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::Drain);
}

StopSignals::~StopSignals() {
    // Default handling returns before the pipe closes, so the handler cannot write to a closed
    // descriptor.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void StopSignals::Drain() {
    if (g_pipe[0] < 0)
        return;
    unsigned char byte = 0;
    bool any = false;
    // Non-blocking, so an empty pipe ends the loop. Several waiting signals cause one
    // stopRequested, and the last number is kept.
    while (read(g_pipe[0], &byte, 1) == 1) {
        lastSignal_ = byte;
        any = true;
    }
    if (any)
        Q_EMIT stopRequested();
}
