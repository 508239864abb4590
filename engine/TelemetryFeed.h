#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "engine/PointSinks.h"
#include "metrics/PointEvents.h"
#include "metrics/ResponseStatistics.h"
#include "metrics/TelemetryConfig.h"

class ProbeTelemetry;
class SettingsSession;
struct PointOutcome;

// What the point sinks hear: the events of runs, points, failures and mails,
// each with the labels of the probe, and the microsecond statistics since the
// last Clear that the end of a run carries. It starts the telemetry of
// metrics/ (JSON Lines, /metrics, the push) as the settings and the command
// line ask, and forwards to it like to any other sink.
class TelemetryFeed {
  public:
    // A problem of the telemetry; `runMessage` when it concerns the run itself.
    using Problem = std::function<void(const QString& text, bool runMessage)>;
    TelemetryFeed(const SettingsSession& session, std::function<int64_t()> utcMicros,
                  Problem problem);
    ~TelemetryFeed();

    // The command line's choices win over the settings.
    void setOverrides(const TelemetryOverrides& overrides) { overrides_ = overrides; }
    // Starts (again) what the settings and the overrides ask; problems are
    // reported, never fatal.
    void Configure();
    ProbeTelemetry* Telemetry() { return telemetry_.get(); }
    void AddSink(IPointSink* sink) { sinks_.Add(sink); }
    void RemoveSink(IPointSink* sink) { sinks_.Remove(sink); }

    const ResponseStatistics& Statistics() const { return statistics_; }
    void ClearStatistics() { statistics_.Clear(); }

    // A run started (`resumed`: a paused one goes on) or ended.
    void RunChanged(bool started, bool resumed);
    // The figures of a measured point; `countsForRun` unless the run was
    // started anew while it was out.
    void Record(int64_t responseUs, bool countsForRun);
    // The sinks hear of the point recorded; back to back (setBackToBack) it
    // waits for the next event or Flush.
    void PointMeasured(const PointOutcome& outcome, uint32_t responseMs, int64_t responseUs,
                       int64_t bytes, ServingLibrary library);
    void PointFailed(const char* stage, int32_t reason, const QString& queue, const QString& error,
                     ServingLibrary library);
    // "sent", "refused", "dropped", "failed" or "given_up".
    void Notified(const QString& result, const QString& error, uint32_t responseMs);
    // A counted run at wait 0: a point's sinks may wait for the next point.
    void setBackToBack(bool backToBack) { backToBack_ = backToBack; }
    void Checkpoint() { sinks_.Checkpoint(); }
    void Flush() { sinks_.Flush(); }
    void Finish() { sinks_.Finish(); }

  private:
    const ProbeLabels& Labels();

    const SettingsSession& session_;
    std::function<int64_t()> utcMicros_;
    Problem problem_;
    TelemetryOverrides overrides_;
    std::unique_ptr<ProbeTelemetry> telemetry_;
    PointSinks sinks_;
    ResponseStatistics statistics_;
    bool backToBack_ = false;
    int64_t runPoints_ = 0;
    int64_t runFailures_ = 0;
    struct LabelCache {
        bool made = false;
        QString profile, qmgr, sender, receiver;  // the fields at full width
        ProbeLabels labels;
    } labels_;
};
