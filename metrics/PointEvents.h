#pragma once

#include <cstdint>

#include <QString>

#include "metrics/ResponseStatistics.h"

// The labels of one probe: every figure belongs to the profile and the queue
// path it was measured on.
struct ProbeLabels {
    QString profile;
    QString qmgr;
    QString senderQueue;
    QString receiverQueue;

    bool operator==(const ProbeLabels&) const = default;
    auto operator<=>(const ProbeLabels& o) const {
        if (const auto c = profile.compare(o.profile); c != 0)
            return c <=> 0;
        if (const auto c = qmgr.compare(o.qmgr); c != 0)
            return c <=> 0;
        if (const auto c = senderQueue.compare(o.senderQueue); c != 0)
            return c <=> 0;
        return receiverQueue.compare(o.receiverQueue) <=> 0;
    }
};

// Which MQI library served the last connect.
enum class ServingLibrary { Unknown, IbmMq, BuiltIn };

struct PingFigures {
    QString host;
    bool replied = false;
    int32_t bytes = 0;
    int64_t rttUs = 0;
    int32_t ttl = 0;
    QString failure;  // the library's text when there was no reply
};

// A successful measurement point.
struct PointEvent {
    ProbeLabels probe;
    int64_t utcMicros = 0;  // wall-clock time of the start of the point
    uint32_t responseMs = 0;
    int64_t responseUs = 0;
    int64_t bytes = 0;
    bool persistent = false;
    bool pinged = false;
    PingFigures ping;
    ServingLibrary library = ServingLibrary::Unknown;
};

// A point that ended on a failure: the connection check, the put, the get,
// or the message data that could not be built.
struct FailureEvent {
    ProbeLabels probe;
    int64_t utcMicros = 0;
    QString stage;  // "check", "put", "get" or "data"
    int32_t reason = 0;
    QString reasonName;
    QString queue;
    QString error;  // a fault outside the MQI, or why the data could not be built
    ServingLibrary library = ServingLibrary::Unknown;
};

// What became of a notification mail (never who it went to).
struct NotificationEvent {
    ProbeLabels probe;
    int64_t utcMicros = 0;
    // "sent" (handed to the sender), "refused", "dropped" (the waiting-mail
    // limit left it out), "failed", or "given_up" (the sender gave a
    // handed-over mail up)
    QString result;
    uint32_t responseMs = 0;
    QString error;
};

struct RunEvent {
    ProbeLabels probe;
    int64_t utcMicros = 0;
    bool resumed = false;       // a stopped run going on (not a new Start)
    int64_t plannedPoints = 0;  // NoOfPUT_GET; 0 = until stopped
    int32_t waitMs = 0;
    int64_t responseLimitMs = -1;  // ResponseLimit when notification is on, else -1
    QString pingHost;              // the host every point pings; empty without ping
    int64_t points = 0;          // successful points of the run (at its end)
    int64_t failures = 0;        // failed points of the run (at its end)
    ResponseFigures statistics;  // since the last Clear (at its end)
};

// Receives what the measurement engine learns, on the engine's thread, after
// the timed section of each point.
class IPointSink {
  public:
    virtual ~IPointSink() = default;
    virtual void RunStarted(const RunEvent& run) = 0;
    virtual void RunEnded(const RunEvent& run) = 0;
    virtual void PointMeasured(const PointEvent& point) = 0;
    virtual void PointFailed(const FailureEvent& failure) = 0;
    virtual void Notified(const NotificationEvent& notification) = 0;
    // The results were autosaved.
    virtual void Checkpoint() = 0;
    // The program ends: last deliveries, waiting at most a few seconds.
    virtual void Finish() = 0;
};
