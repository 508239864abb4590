#include "engine/PointSinks.h"

#include <algorithm>

void PointSinks::Add(IPointSink* sink) {
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
        sinks_.push_back(sink);
}

void PointSinks::Remove(IPointSink* sink) {
    Flush();
    std::erase(sinks_, sink);
}

void PointSinks::Flush() {
    if (!holding_)
        return;
    holding_ = false;
    for (IPointSink* sink : sinks_)
        sink->PointMeasured(held_);
}

void PointSinks::RunStarted(const RunEvent& run) {
    Flush();
    for (IPointSink* sink : sinks_)
        sink->RunStarted(run);
}

void PointSinks::RunEnded(const RunEvent& run) {
    Flush();
    for (IPointSink* sink : sinks_)
        sink->RunEnded(run);
}

void PointSinks::PointMeasured(const PointEvent& point, bool hold) {
    Flush();
    if (hold) {
        held_ = point;
        holding_ = true;
        return;
    }
    for (IPointSink* sink : sinks_)
        sink->PointMeasured(point);
}

void PointSinks::PointFailed(const FailureEvent& failure) {
    Flush();
    for (IPointSink* sink : sinks_)
        sink->PointFailed(failure);
}

void PointSinks::Notified(const NotificationEvent& notification) {
    Flush();
    for (IPointSink* sink : sinks_)
        sink->Notified(notification);
}

void PointSinks::Checkpoint() {
    Flush();
    for (IPointSink* sink : sinks_)
        sink->Checkpoint();
}

void PointSinks::Finish() {
    Flush();
    for (IPointSink* sink : sinks_)
        sink->Finish();
}
