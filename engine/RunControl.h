#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include <QObject>
#include <QTimer>

class IMainView;
class QEventLoop;
class SettingsSession;
class TelemetryFeed;

// Start, pause and halt of a run, the interval timer that starts its points,
// the wait between points and the requests to stop. It starts the points
// through `Points` and knows nothing else of them; the toolbar follows the
// run, and the sinks hear of every start and end.
class RunControl : public QObject {
    Q_OBJECT
  public:
    // What a run asks of the point cycle.
    struct Points {
        std::function<void()> measure;      // one point; returns when it has ended
        std::function<bool()> out;          // a point is out
        std::function<bool()> prepare;      // a Start after a reconnect; false: no run
        std::function<void()> stopWaiting;  // the point out stops waiting for its get
    };
    RunControl(IMainView& view, const SettingsSession& session, TelemetryFeed& feed, Points points);

    // False when the run did not start (no profile, no queues, no data).
    bool Start();
    // Pauses a run, or resumes one at the wait interval.
    void Pause();
    void Halt();
    // A Clear ends a run whose timer is armed or resting: a timer that measures
    // on while Running says False would leave the toolbar and the graph out of step.
    void HaltIfArmed();
    // The run is over without a halt (the end of a Clear).
    void NoteEnded() { SetRunning(false); }
    // The start sequence: no run, no points.
    void Reset();
    // Waits whole steps of 100 ms (WholeSteps), events flowing.
    void DoWait(int32_t iMilliSeconds);
    // Halves to the even neighbour: 50 -> 0, 150 -> 200, 250 -> 200.
    static int32_t WholeSteps(int32_t iMilliSeconds);
    // One tick of the interval timer; never re-entered.
    void OnIntervalTimer();
    // NoOfPUT_GET points, each followed by the wait; see MeasurementEngine.
    void RunCounted(const std::function<void(int64_t point)>& progress,
                    const std::function<bool()>& goOn);
    // Ends the run as soon as no point is out: halts and emits stopped().
    void RequestStop();
    // The program ends: the run halts, a point out stops waiting, no wait begins.
    void Close();
    // Ends the wait between points now.
    void EndWait();
    // A point of the current run succeeded (the count limit counts these).
    void CountPoint() { ++pointCount_; }
    // The sleep waits the whole of one DoWait keeping events flowing.
    void setSleep(std::function<void(int iMilliSeconds)> sleep) { sleep_ = std::move(sleep); }

    bool Running() const { return running_; }
    bool StopRequested() const { return stopRequested_; }
    bool Closing() const { return closing_; }
    int64_t PointCount() const { return pointCount_; }
    // Changed by every Start or resume: a point compares it to learn whether
    // its run was started anew while it was out.
    uint64_t Serial() const { return runSerial_; }
    bool TimerActive() const { return timer_.isActive(); }
    int TimerInterval() const { return timer_.interval(); }

  Q_SIGNALS:
    void runStateChanged(bool running);
    // RequestStop has taken effect.
    void stopped();

  private:
    void SetRunning(bool running);
    void SetRunToolbar();
    void SetIdleToolbar();
    bool QueuesGiven() const;
    void CheckStop();

    IMainView& view_;
    const SettingsSession& session_;
    TelemetryFeed& feed_;
    Points points_;
    std::function<void(int)> sleep_;
    QEventLoop* waitLoop_ = nullptr;  // the default sleep's, while it waits
    QTimer timer_;
    bool running_ = false;
    int64_t pointCount_ = 0;
    uint64_t runSerial_ = 0;
    bool inTimerHandler_ = false;
    // The interval timer is stopped while its point is out and starts again after it.
    bool timerResting_ = false;
    int runInterval_ = 1;  // the timer's period before the wait after each point
    bool resuming_ = false;
    bool stopRequested_ = false;
    bool stopEmitted_ = false;
    bool closing_ = false;
};
