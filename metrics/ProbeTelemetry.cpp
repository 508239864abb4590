/*
 * Passes each engine event to up to three outputs: the metrics behind the HTTP server, a JSON
 * Lines file and a Pushgateway. Start() sets up those that are configured, and one that cannot be
 * set up is reported without stopping the others. Events update the metrics first, so that a push
 * made in the same call already contains them. The failing flags make a lasting fault of the file
 * or the gateway be reported once, not at every line or push. Finish() makes the last push and
 * closes the file.
 */
#include "metrics/ProbeTelemetry.h"

#include <algorithm>

#include <QDir>

#include "metrics/JsonEvents.h"
#include "metrics/ListenAddress.h"
#include "metrics/MetricsServer.h"
#include "metrics/PushgatewayClient.h"

ProbeTelemetry::ProbeTelemetry(TelemetryConfig config, Report report)
    : config_(std::move(config)),
      report_(std::move(report)),
      metrics_(config_.version, config_.quantileWindowSeconds) {
    // An interval of 0 or less would make the timer fire continuously, so it is at least one
    // second.
    pushTimer_.setInterval(std::max(1, config_.pushIntervalSeconds) * 1000);
    QObject::connect(&pushTimer_, &QTimer::timeout, [this] { PushNow(false); });
}

ProbeTelemetry::~ProbeTelemetry() = default;

void ProbeTelemetry::Start() {
    if (!config_.jsonLinesFile.isEmpty() && !json_.Open(config_.jsonLinesFile, true)) {
        jsonFailing_ = true;
        Problem(json_.Error());
    }
    if (!config_.metricsAddress.isEmpty()) {
        QString error;
        if (const auto where = ListenAddress::Parse(config_.metricsAddress, &error)) {
            server_ = std::make_unique<MetricsServer>(metrics_);
            if (!server_->Listen(*where, &error)) {
                // Without a listening server the pointer goes back to null, which makes
                // MetricsPort() return 0.
                server_.reset();
                report_(error, true);
            } else if (where->BeyondLoopback()) {
                Problem(BeyondLoopbackNotice(QStringLiteral("/metrics"), *where));
            }
        } else {
            report_(error, true);
        }
    }
    if (!config_.pushgatewayUrl.isEmpty()) {
        QString error;
        if (const auto url = PushgatewayClient::ParseUrl(config_.pushgatewayUrl, &error)) {
            push_ = std::make_unique<PushgatewayClient>(*url, config_.pushInstance);
            QObject::connect(push_.get(), &PushgatewayClient::finished, push_.get(),
                             [this](const QString& e) { PushResult(e); });
        } else {
            Problem(error);
        }
    }
}

quint16 ProbeTelemetry::MetricsPort() const {
    return server_ ? server_->Port() : 0;
}

void ProbeTelemetry::WriteJson(const QJsonObject& object) {
    if (json_.IsOpen()) {
        const QByteArray line = JsonLineOf(object);
        WriteLine(line.constData(), line.size());
    }
}

void ProbeTelemetry::WriteLine(const char* line, qsizetype size) {
    if (!json_.IsOpen())
        return;
    // Only changes of state are reported: the first failed line and the first one written after a
    // failure. The lines between them fail silently.
    if (json_.WriteLine(line, size)) {
        if (jsonFailing_)
            Problem(QStringLiteral("JSON Lines file %1 is written again").arg(json_.Path()));
        jsonFailing_ = false;
    } else if (!jsonFailing_) {
        jsonFailing_ = true;
        Problem(json_.Error());
    }
}

void ProbeTelemetry::OpenRunFile(const ProbeLabels& probe) {
    // A configured single file takes precedence over the folder and stays open across runs.
    if (!config_.jsonLinesFile.isEmpty() || config_.jsonLinesFolder.isEmpty())
        return;
    const QString name = config_.jsonLinesName ? config_.jsonLinesName(probe)
                                               : probe.profile + QStringLiteral(".jsonl");
    const QString path = QDir(config_.jsonLinesFolder).filePath(name);
    if (json_.Open(path)) {
        jsonFailing_ = false;
        return;
    }
    // Every new run tries again, but a folder that stays unusable is named once.
    if (!jsonFailing_)
        Problem(json_.Error());
    jsonFailing_ = true;
}

void ProbeTelemetry::RunStarted(const RunEvent& run) {
    // A resumed run goes on in the file that is open; if there is none, it tries to open one like
    // a new run.
    if (!run.resumed || !json_.IsOpen())
        OpenRunFile(run.probe);
    // Must be set before the push below, since PushNow() does nothing while no profile is known.
    pushProfile_ = run.probe.profile;
    metrics_.RunStarted(run);
    WriteJson(ToJson(run, true));
    if (push_) {
        PushNow(false);
        pushTimer_.start();
    }
}

void ProbeTelemetry::RunEnded(const RunEvent& run) {
    // Comes before the push, so that the gateway is left with the run shown as ended.
    metrics_.RunEnded(run);
    WriteJson(ToJson(run, false));
    if (push_) {
        pushTimer_.stop();
        PushNow(false);
    }
}

// The lines of points and failures come by the million: they are made only
// for an open file, and by a writer of their own fixed shape.
void ProbeTelemetry::PointMeasured(const PointEvent& point) {
    metrics_.Point(point);
    if (json_.IsOpen())
        WriteLine(lines_.Point(point));
}

void ProbeTelemetry::PointFailed(const FailureEvent& failure) {
    metrics_.Failure(failure);
    if (json_.IsOpen())
        WriteLine(lines_.Failure(failure));
}

void ProbeTelemetry::Notified(const NotificationEvent& notification) {
    metrics_.Notification(notification);
    if (json_.IsOpen())
        WriteJson(ToJson(notification));
}

void ProbeTelemetry::PushResult(const QString& error) {
    if (error.isEmpty()) {
        if (pushFailing_)
            Problem(QStringLiteral("Pushgateway accepts the figures again"));
        pushFailing_ = false;
        return;
    }
    // A failure with a different text is reported even while pushes are already failing.
    if (!pushFailing_ || error != lastPushError_)
        Problem(error + QStringLiteral("; tried again at the next push and at the end"));
    pushFailing_ = true;
    lastPushError_ = error;
}

void ProbeTelemetry::PushNow(bool wait) {
    if (!push_ || pushProfile_.isNull())
        return;
    const QByteArray body = metrics_.ProfileExposition(pushProfile_);
    if (!wait) {
        push_->Push(pushProfile_, body);
        return;
    }
    QString error;
    if (push_->PushAndWait(pushProfile_, body, kFinalPushTimeoutMs, &error)) {
        pushFailing_ = false;
        return;
    }
    // The last chance: named unless the same failure was named already.
    if (!pushFailing_ || error != lastPushError_)
        Problem(error);
    pushFailing_ = true;
    lastPushError_ = error;
}

// The pushes follow their own interval, not the autosaves.
void ProbeTelemetry::Checkpoint() {}

void ProbeTelemetry::Finish() {
    // A second call must not push again, as that would bring back the group deleted below.
    if (finished_)
        return;
    finished_ = true;
    // The order matters: the timer stops first so that no periodic push follows the last one, and
    // the deletion comes after that push, or the push would create the group anew.
    pushTimer_.stop();
    PushNow(true);
    if (push_ && config_.pushDeleteAtEnd && !pushProfile_.isNull()) {
        QString error;
        if (!push_->DeleteAndWait(pushProfile_, kFinalPushTimeoutMs, &error))
            Problem(error);
    }
    json_.Close();
}
