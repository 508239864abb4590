#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into the Qt signal stopRequested(),
// delivered by the event loop. The handler itself only writes one byte to
// a pipe, which is all that is safe to do there. One instance at a time.
class StopSignals : public QObject {
    Q_OBJECT
  public:
    // Catches the signals from now on, before any event loop or object
    // exists: one that comes this early waits in the pipe until an instance
    // delivers it. The first thing main() does for an unattended run.
    static void InstallEarly();

    // Installs the handler unless InstallEarly() did.
    explicit StopSignals(QObject* parent = nullptr);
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
