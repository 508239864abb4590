/*
 * Turns what happens in a run into event structs and hands them to the registered sinks. The event
 * structs are built only when a sink is registered, but counts and statistics are updated before
 * that check, so a sink added during a run still gets full totals. Record and PointFailed feed
 * those figures, and RunChanged reports them when the run ends. Configure merges settings, profile
 * and command line into one telemetry object, which then listens as a sink like the others.
 */
#include "engine/TelemetryFeed.h"

#include <utility>

#include <QDateTime>
#include <QSysInfo>

#include "engine/MQWorker.h"
#include "engine/ResultsFile.h"
#include "engine/SettingsSession.h"
#include "metrics/ProbeTelemetry.h"
#include "mq/clsMQ.h"

// The session is kept by reference and must outlive the feed.
TelemetryFeed::TelemetryFeed(const SettingsSession& session, std::function<int64_t()> utcMicros,
                             Problem problem)
    : session_(session), utcMicros_(std::move(utcMicros)), problem_(std::move(problem)) {}

// Defined here because unique_ptr needs the complete ProbeTelemetry to delete it. sinks_ is
// declared after telemetry_ and so is destroyed first.
TelemetryFeed::~TelemetryFeed() = default;

const ProbeLabels& TelemetryFeed::Labels() {
    // Trimmed again only when a field changed: every event carries them.
    const AppSettings& s = session_.Settings();
    const ProfileSettings& p = session_.Profile();
    LabelCache& c = labels_;
    // `made` forces the first fill even when every field is empty and so equals the fresh cache.
    if (!c.made || c.profile != s.ActiveProfile.full() || c.qmgr != p.QueueManager.full() ||
        c.sender != p.SenderQueue.full() || c.receiver != p.RecieverQueue.full()) {
        c.made = true;
        c.profile = s.ActiveProfile.full();
        c.qmgr = p.QueueManager.full();
        c.sender = p.SenderQueue.full();
        c.receiver = p.RecieverQueue.full();
        c.labels = {s.ActiveProfile.trimmed(), p.QueueManager.trimmed(), p.SenderQueue.trimmed(),
                    p.RecieverQueue.trimmed()};
    }
    return c.labels;
}

// The run's counts go back to zero at every start, a resumed one too, even with no sink to tell.
void TelemetryFeed::RunChanged(bool started, bool resumed) {
    if (started) {
        runPoints_ = 0;
        runFailures_ = 0;
    }
    if (sinks_.Empty())
        return;
    const ProfileSettings& p = session_.Profile();
    ::RunEvent e;
    e.probe = Labels();
    e.utcMicros = utcMicros_();
    e.resumed = resumed;
    e.plannedPoints = p.NoOfPUT_GET;
    e.waitMs = p.MeasureWaitInterval;
    if (p.EnableEMailNotification)
        e.responseLimitMs = p.ResponseLimit;
    if (p.ShowPingStatistics)
        e.pingHost = p.PingAddress.trimmed();
    e.points = runPoints_;
    e.failures = runFailures_;
    // These figures reach back to the last ClearStatistics, so they can cover more than the points
    // and failures counted for this run.
    if (!started)
        e.statistics = statistics_.Figures();
    if (started)
        sinks_.RunStarted(e);
    else
        sinks_.RunEnded(e);
}

void TelemetryFeed::Record(int64_t responseUs, bool countsForRun) {
    statistics_.Record(responseUs);
    if (countsForRun)
        ++runPoints_;
}

// Only reports: it counts nothing itself, so Record has to be called for the point as well. The
// time is the start of the point, not the moment of the report.
void TelemetryFeed::PointMeasured(const PointOutcome& outcome, uint32_t responseMs,
                                  int64_t responseUs, int64_t bytes, ServingLibrary library) {
    if (sinks_.Empty())
        return;
    const ProfileSettings& p = session_.Profile();
    PointEvent e;
    e.probe = Labels();
    e.utcMicros = outcome.start.utcMicros;
    e.responseMs = responseMs;
    e.responseUs = responseUs;
    e.bytes = bytes;
    e.persistent = p.PersistentData;
    e.library = library;
    e.pinged = p.ShowPingStatistics;
    if (e.pinged) {
        e.ping.host = p.PingAddress.trimmed();
        e.ping.replied = outcome.echo.replied;
        e.ping.bytes = outcome.echo.bytes;
        e.ping.rttUs = outcome.echo.microseconds;
        e.ping.ttl = outcome.echo.ttl;
        e.ping.failure = outcome.echo.failure;
    }
    // Back to back, the sinks hear of it while the next point is out.
    sinks_.PointMeasured(e, backToBack_);
}

void TelemetryFeed::PointFailed(const char* stage, int32_t reason, const QString& queue,
                                const QString& error, ServingLibrary library) {
    // Both counts rise before the sinks are looked at, so the end of the run reports this failure
    // even to a sink added later.
    statistics_.RecordFailure();
    ++runFailures_;
    if (sinks_.Empty())
        return;
    FailureEvent f;
    f.probe = Labels();
    f.utcMicros = utcMicros_();
    f.stage = QLatin1String(stage);
    f.reason = reason;
    // Without a reason code the name keeps its default and the error text has to explain the
    // failure.
    if (reason != 0)
        f.reasonName = clsMQ::GetReasonDesc(reason).trimmed();
    f.queue = queue;
    f.error = error;
    f.library = library;
    sinks_.PointFailed(f);
}

void TelemetryFeed::Notified(const QString& result, const QString& error, uint32_t responseMs) {
    if (sinks_.Empty())
        return;
    NotificationEvent n;
    n.probe = Labels();
    n.utcMicros = utcMicros_();
    n.result = result;
    n.error = error;
    n.responseMs = responseMs;
    sinks_.Notified(n);
}

// Later sources overwrite earlier ones: settings, then the profile's address, then the overrides.
// It may be called again at any time to replace the running telemetry.
void TelemetryFeed::Configure() {
    const AppSettings& s = session_.Settings();
    const ProfileSettings& p = session_.Profile();
    TelemetryConfig c;
    c.jsonLinesFolder = s.JsonLinesFolder.trimmed();
    c.metricsAddress = s.MetricsAddress.trimmed();
    // A profile's own address lets concurrent runs of several profiles be scraped.
    if (!p.MetricsAddress.trimmed().isEmpty())
        c.metricsAddress = p.MetricsAddress.trimmed();
    c.pushgatewayUrl = s.PushgatewayURL.trimmed();
    c.pushInstance = s.PushgatewayInstance.trimmed();
    if (c.pushInstance.isEmpty())
        c.pushInstance = QSysInfo::machineHostName();
    c.pushIntervalSeconds = s.PushgatewayInterval;
    c.pushDeleteAtEnd = s.PushgatewayDeleteAtEnd;
    c.quantileWindowSeconds = s.QuantileWindowSeconds;
    // A file named on the command line replaces the folder, so the two are not both in force.
    if (overrides_.jsonLinesFile) {
        c.jsonLinesFile = *overrides_.jsonLinesFile;
        c.jsonLinesFolder.clear();
    }
    // The test is whether an override was given, not whether it has text: an empty one still
    // replaces the setting.
    if (overrides_.metricsAddress)
        c.metricsAddress = *overrides_.metricsAddress;
    if (overrides_.pushgatewayUrl)
        c.pushgatewayUrl = *overrides_.pushgatewayUrl;
    if (overrides_.pushInstance)
        c.pushInstance = *overrides_.pushInstance;
    c.version = QLatin1String(kVersionText);
    // UTC as in the lines, without colons, which some file systems and
    // tools refuse in a name.
    c.jsonLinesName = [this](const ProbeLabels& probe) {
        // Microseconds become milliseconds for Qt: 45000000 gives 45000, which is written
        // 1970-01-01T000045Z. The clock is read when the name is asked for, not in Configure.
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(utcMicros_() / 1000, Qt::UTC);
        return FileNamePart(probe.profile) + QLatin1Char(' ') +
               utc.toString(QStringLiteral("yyyy-MM-dd'T'HHmmss'Z'")) + QStringLiteral(".jsonl");
    };
    // The sink is taken off the list before it is destroyed, or sinks_ would keep a dangling
    // pointer. This comes before the Enabled() test so that switching everything off also ends the
    // old telemetry.
    if (telemetry_) {
        RemoveSink(telemetry_.get());
        telemetry_.reset();
    }
    if (!c.Enabled())
        return;
    // c is moved from here and must not be read afterwards. The object is started before it is
    // added, so no event reaches it earlier.
    telemetry_ = std::make_unique<ProbeTelemetry>(std::move(c), problem_);
    telemetry_->Start();
    AddSink(telemetry_.get());
}
