#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QTimer>
#include <QUrl>

#include "metrics/JsonLineFormat.h"
#include "metrics/JsonLinesWriter.h"
#include "metrics/PointEvents.h"
#include "metrics/ProbeMetrics.h"
#include "metrics/TelemetryConfig.h"

class MetricsServer;
class PushgatewayClient;

// The figures for a fleet's monitoring, beside the table and the files: JSON
// Lines, /metrics and the push to a Pushgateway, all fed from the same
// points. Nothing that goes wrong here stops a run: every problem is
// reported once through `report` (and again only after it went away).
class ProbeTelemetry : public IPointSink {
  public:
    // `runMessage`: the text also belongs into the run's program messages
    // (an address that cannot be served), not only on standard error.
    using Report = std::function<void(const QString& text, bool runMessage)>;

    ProbeTelemetry(TelemetryConfig config, Report report);
    ~ProbeTelemetry() override;

    // Opens what the configuration asks for; problems are reported.
    void Start();

    void RunStarted(const RunEvent& run) override;
    void RunEnded(const RunEvent& run) override;
    void PointMeasured(const PointEvent& point) override;
    void PointFailed(const FailureEvent& failure) override;
    void Notified(const NotificationEvent& notification) override;
    void Checkpoint() override;
    void Finish() override;

    const ProbeMetrics& Metrics() const { return metrics_; }
    // The port /metrics listens on; 0 when it does not.
    quint16 MetricsPort() const;
    QString JsonLinesPath() const { return json_.Path(); }
    // How long the last push may take at the end of a run.
    static constexpr int kFinalPushTimeoutMs = 10000;

  private:
    void Problem(const QString& text) { report_(text, false); }
    void WriteJson(const QJsonObject& object);
    void WriteLine(const char* line, qsizetype size);
    void WriteLine(const std::string& line) { WriteLine(line.data(), static_cast<qsizetype>(line.size())); }
    void OpenRunFile(const ProbeLabels& probe);
    void PushNow(bool wait);
    void PushResult(const QString& error);

    TelemetryConfig config_;
    Report report_;
    ProbeMetrics metrics_;
    JsonLinesWriter json_;
    JsonLineFormat lines_;
    bool jsonFailing_ = false;
    std::unique_ptr<MetricsServer> server_;
    std::unique_ptr<PushgatewayClient> push_;
    bool pushFailing_ = false;
    QString lastPushError_;
    QString pushProfile_;  // the profile of the last run
    QTimer pushTimer_;     // while a run runs
    bool finished_ = false;
};
