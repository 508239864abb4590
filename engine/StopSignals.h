#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into the Qt signal stopRequested(),
// delivered by the event loop. The handler itself only writes one byte to
// a pipe, which is all that is safe to do there. One instance at a time.
class StopSignals : public QObject {
    Q_OBJECT
  public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

    // The signal number that arrived last (0 = none).
    int LastSignal() const { return lastSignal_; }

  Q_SIGNALS:
    void stopRequested();

  private:
    void Drain();

    QSocketNotifier* notifier_ = nullptr;
    int lastSignal_ = 0;
};
