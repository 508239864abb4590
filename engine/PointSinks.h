#pragma once

#include <vector>

#include "metrics/PointEvents.h"

// The sinks that hear of every run, point, failure and mail (JSON Lines,
// Prometheus), always in the order these happened. In a run of back-to-back
// points a point may be held back until the next one is out on the MQ
// thread, so that the caller's thread tells the sinks while that put and get
// run instead of before them; any other event, a Flush, or the end of the
// run tells them first.
class PointSinks {
  public:
    void Add(IPointSink* sink);
    void Remove(IPointSink* sink);
    bool Empty() const { return sinks_.empty(); }

    void RunStarted(const RunEvent& run);
    void RunEnded(const RunEvent& run);
    // Held back when `hold` until the next event or Flush().
    void PointMeasured(const PointEvent& point, bool hold);
    void PointFailed(const FailureEvent& failure);
    void Notified(const NotificationEvent& notification);
    void Checkpoint();
    void Finish();
    // Tells the sinks of a point held back.
    void Flush();

  private:
    std::vector<IPointSink*> sinks_;
    PointEvent held_;
    bool holding_ = false;
};
