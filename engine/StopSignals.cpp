#include "engine/StopSignals.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "settings/Hive.h"

namespace {

int g_pipe[2] = {-1, -1};
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// For loops that process no events (a counted run at wait 0).
std::atomic<bool> g_arrived{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Stops that come while the run ends change nothing.
void DiscardPending() {
    unsigned char byte = 0;
    while (g_pipe[0] >= 0 && read(g_pipe[0], &byte, 1) == 1) {
    }
}

extern "C" void OnStopSignal(int signo) {
    const int saved = errno;
    // The main thread may be waiting for a hive that another program holds
    // locked, before the event loop could see the pipe.
    Hive::LimitWaits(kHiveWaitAfterStopMs);
    g_arrived.store(true, std::memory_order_relaxed);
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

bool StopSignals::Arrived() {
    return g_arrived.load(std::memory_order_relaxed);
}

void StopSignals::Release() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : kSignals)
        sigaddset(&stops, s);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    InstallEarly();
    if (g_pipe[0] < 0)
        return;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::Drain);
}

StopSignals::~StopSignals() {
    // The handler and its pipe stay: the default action would end the
    // process by the signal, and a closed pipe's number may be reused.
    delete notifier_;
    notifier_ = nullptr;
    DiscardPending();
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
