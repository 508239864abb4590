#pragma once

#include <QObject>

class QSocketNotifier;

// How long, from a stop, the end of the program may still wait for a hive
// that another program holds locked: the results file is written first, and
// the program ends within two seconds of the stop.
inline constexpr int kHiveWaitAfterStopMs = 1000;

// Turns SIGTERM, SIGINT and SIGHUP into the Qt signal stopRequested(),
// delivered by the event loop. The handler itself only writes one byte to
// a pipe, which is all that is safe to do there. Once installed it stays for
// the life of the process: a second stop signal while the run ends (the
// results file written, the MQ thread being waited for) must not turn a
// completed run into a death by signal. One instance at a time.
class StopSignals : public QObject {
    Q_OBJECT
  public:
    // Catches the signals from now on, before any event loop or object
    // exists: one that comes this early waits in the pipe until an instance
    // delivers it. The first thing main() does for an unattended run.
    static void InstallEarly();

    // Unblocks the stop signals. The launcher (bin/kavelin) starts the
    // program with them blocked, so that one sent while the shared libraries
    // load waits; it is delivered here, to the handler when InstallEarly()
    // ran, else with its default action.
    static void Release();

    // Whether a stop signal has come since the handler was installed, for a
    // loop that processes no events meanwhile. Safe from any thread.
    static bool Arrived();

    // Installs the handler unless InstallEarly() did.
    explicit StopSignals(QObject* parent = nullptr);
    // Stops delivering; signals from now on are caught and dropped.
    ~StopSignals() override;

    // Emits stopRequested() at once for signals that came before the event
    // loop could see them.
    void DeliverPending() { Drain(); }

    // The signal number that arrived last (0 = none).
    int LastSignal() const { return lastSignal_; }

  Q_SIGNALS:
    void stopRequested();

  private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
    int lastSignal_ = 0;
};
