/*
 * Turns events into JSON objects, and an object into one line of text. Head lays down the kind,
 * time and labels, each ToJson overload adds its own fields, and a run's end nests the figures
 * that Statistics builds. QJsonObject keeps its keys sorted, so the order of the inserts does not
 * show in the output. The point overload keeps a template per thread, which needs no lock.
 * JsonLineFormat writes the point and failure shapes by hand, so a changed key or condition here
 * must be changed there too.
 */
#include "metrics/JsonEvents.h"

#include <cstdio>

#include <QDate>
#include <QJsonDocument>

namespace {

QJsonObject Head(const char* event, int64_t utcMicros, const ProbeLabels& probe) {
    QJsonObject o;
    o.insert(QStringLiteral("event"), QLatin1String(event));
    o.insert(QStringLiteral("time"), UtcMicrosText(utcMicros));
    o.insert(QStringLiteral("profile"), probe.profile);
    o.insert(QStringLiteral("qmgr"), probe.qmgr);
    o.insert(QStringLiteral("sender_queue"), probe.senderQueue);
    o.insert(QStringLiteral("receiver_queue"), probe.receiverQueue);
    return o;
}

// JSON numbers are doubles: integers beyond 2^53 would lose digits, which no
// figure here reaches.
QJsonValue Number(int64_t value) {
    return QJsonValue(static_cast<qint64>(value));
}

// With a count of 0 the object holds only "count" and "failures": a reader must take the other
// keys as optional, and no extreme or percentile of 0 passes for a measured one.
QJsonObject Statistics(const ResponseFigures& f) {
    QJsonObject o;
    o.insert(QStringLiteral("count"), Number(f.count));
    o.insert(QStringLiteral("failures"), Number(f.failures));
    if (f.count > 0) {
        o.insert(QStringLiteral("min_us"), Number(f.minUs));
        o.insert(QStringLiteral("max_us"), Number(f.maxUs));
        o.insert(QStringLiteral("mean_us"), f.meanUs);
        o.insert(QStringLiteral("stddev_us"), f.stddevUs);
        o.insert(QStringLiteral("jitter_us"), f.jitterUs);
        o.insert(QStringLiteral("p50_us"), Number(f.p50Us));
        o.insert(QStringLiteral("p90_us"), Number(f.p90Us));
        o.insert(QStringLiteral("p99_us"), Number(f.p99Us));
        o.insert(QStringLiteral("p999_us"), Number(f.p999Us));
    }
    return o;
}

}  // namespace

QString UtcMicrosText(int64_t utcMicros) {
    // Rounds down rather than towards zero, so that times before 1970 keep a positive remainder:
    // -1 gives second -1 and 999999 microseconds, then day -1 and second 86399 of it, hence
    // 1969-12-31T23:59:59.999999Z.
    const int64_t seconds = utcMicros >= 0 ? utcMicros / 1000000 : (utcMicros - 999999) / 1000000;
    const int64_t micros = utcMicros - seconds * 1000000;
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t secondOfDay = seconds - days * 86400;
    const QDate date = QDate::fromJulianDay(days + 2440588);  // 1970-01-01
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", date.year(),
                  date.month(), date.day(), static_cast<int>(secondOfDay / 3600),
                  static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60),
                  static_cast<int>(micros));
    return QString::fromLatin1(text);
}

QByteArray JsonLineOf(const QJsonObject& object) {
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

QJsonObject ToJson(const PointEvent& p) {
    // Points come by the million with the same labels: the object of the last
    // probe is copied and only its figures replaced, which spares the
    // insertion of every key.
    thread_local ProbeLabels probe;
    thread_local QJsonObject shape;
    // An empty shape marks the thread's first call, when a default probe could already equal the
    // event's. The time and figures put in here are placeholders, each overwritten below for every
    // point.
    if (shape.isEmpty() || !(probe == p.probe)) {
        probe = p.probe;
        shape = Head("point", 0, p.probe);
        for (const char* key : {"response_ms", "response_us", "bytes", "persistent"})
            shape.insert(QLatin1String(key), 0);
    }
    // The copy shares its data with shape until the first write detaches it, so shape itself stays
    // as built.
    QJsonObject o = shape;
    o[QLatin1String("time")] = UtcMicrosText(p.utcMicros);
    o[QLatin1String("response_ms")] = Number(p.responseMs);
    o[QLatin1String("response_us")] = Number(p.responseUs);
    o[QLatin1String("bytes")] = Number(p.bytes);
    o[QLatin1String("persistent")] = p.persistent;
    // Goes into the copy only, so a ping never carries over to the next point. A ping without a
    // reply has "error" in place of its three figures.
    if (p.pinged) {
        QJsonObject ping;
        ping.insert(QStringLiteral("host"), p.ping.host);
        if (p.ping.replied) {
            ping.insert(QStringLiteral("bytes"), Number(p.ping.bytes));
            ping.insert(QStringLiteral("rtt_us"), Number(p.ping.rttUs));
            ping.insert(QStringLiteral("ttl"), Number(p.ping.ttl));
        } else {
            ping.insert(QStringLiteral("error"), p.ping.failure.trimmed());
        }
        o.insert(QStringLiteral("ping"), ping);
    }
    return o;
}

QJsonObject ToJson(const FailureEvent& f) {
    QJsonObject o = Head("failure", f.utcMicros, f.probe);
    o.insert(QStringLiteral("stage"), f.stage);
    o.insert(QStringLiteral("reason"), f.reason);
    // An empty text leaves its key out, so a missing key, not "", tells that there is none.
    if (!f.reasonName.isEmpty())
        o.insert(QStringLiteral("reason_name"), f.reasonName);
    if (!f.queue.isEmpty())
        o.insert(QStringLiteral("queue"), f.queue);
    if (!f.error.isEmpty())
        o.insert(QStringLiteral("error"), f.error);
    return o;
}

QJsonObject ToJson(const NotificationEvent& n) {
    QJsonObject o = Head("notification", n.utcMicros, n.probe);
    o.insert(QStringLiteral("result"), n.result);
    o.insert(QStringLiteral("response_ms"), Number(n.responseMs));
    if (!n.error.isEmpty())
        o.insert(QStringLiteral("error"), n.error);
    return o;
}

QJsonObject ToJson(const RunEvent& r, bool start) {
    QJsonObject o = Head(start ? "run_start" : "run_end", r.utcMicros, r.probe);
    // The start carries what is planned, the end what came of it; neither has the other's keys.
    if (start) {
        o.insert(QStringLiteral("planned_points"), Number(r.plannedPoints));
        o.insert(QStringLiteral("wait_ms"), r.waitMs);
    } else {
        o.insert(QStringLiteral("points"), Number(r.points));
        o.insert(QStringLiteral("failures"), Number(r.failures));
        o.insert(QStringLiteral("statistics"), Statistics(r.statistics));
    }
    return o;
}
