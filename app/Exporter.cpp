/*
 * Runs the exporter mode: an HTTP end point passes requests to Handle, which gives /probe to a
 * ProfileProber and answers /metrics from the exporter's own counters. A probe is checked and
 * queued by the caller of Handle, but its answer is built and sent later on the prober's thread,
 * so the server does not wait for a measurement. Both threads use the maps of probers and
 * counters, so mutex_ guards them. A /probe request that is turned down goes through Refuse, which
 * counts it by reason. RunExporterOption sets all this up and stays in its event loop until a stop
 * signal.
 */
#include "app/Exporter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrlQuery>

#include "app/ProfileProber.h"
#include "engine/StopSignals.h"
#include "metrics/LabelValue.h"
#include "metrics/ListenAddress.h"
#include "metrics/MetricsServer.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"

namespace {

// Flushed at once: the exporter keeps running long after its notice, and a buffered stream could
// hold the text back until the end.
void Print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// A name from the query, fit for a one-line answer: control characters as
// \xNN, and not longer than a profile name can be.
QString Shown(const QString& text) {
    // A tab becomes the four characters \x09. The limit of 60 counts characters of the input, so
    // escapes can make the result longer; the dots show that something was cut.
    QString out;
    for (const QChar c : text.left(60)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return text.size() > 60 ? out + QStringLiteral("...") : out;
}

// The value of a scrape's time-out header, less the offset; the default when
// it is missing or no number.
int TimeoutMs(const QByteArray& header) {
    // A header of "10" gives 10 - 0.5 = 9.5 s, so 9500 ms. A missing header fails to parse and
    // ends at the same 9500 by way of the default.
    bool ok = false;
    double seconds = header.toDouble(&ok);
    // Written as a negation so that NaN, for which every comparison is false, also falls back to
    // the default.
    if (!ok || !(seconds > 0))
        seconds = Exporter::kDefaultTimeoutSeconds;
    // The cap of 600 keeps a huge or infinite value within an int (599500 ms at most). The floor
    // of 0.1 s matters for short time-outs: "0.3" would give -0.2 s and becomes 100 ms.
    seconds = std::min(seconds, 600.0) - Exporter::kTimeoutOffsetSeconds;
    return static_cast<int>(std::max(seconds, 0.1) * 1000);
}

}  // namespace

Exporter::Exporter(QString version) : version_(std::move(version)) {}

Exporter::~Exporter() {
    // The probers are moved out under the lock but destroyed without it: a probe under way ends by
    // calling its done callback, which takes mutex_, so waiting for it with the lock held would
    // deadlock. Clearing them here, not by member destruction, also keeps probes_ alive for that
    // last callback.
    std::map<QString, std::unique_ptr<ProfileProber>> probers;
    {
        std::lock_guard lock(mutex_);
        probers.swap(probers_);
    }
    probers.clear();  // each waits for the probe under way
}

void Exporter::Handle(const HttpRequest& request, HttpEndpoint::Reply reply) {
    if (request.path == "/probe") {
        Probe(request, std::move(reply));
        return;
    }
    if (request.path == "/metrics") {
        reply({200, MetricsServer::kContentType, OwnFigures()});
        return;
    }
    reply({404, "text/plain; charset=utf-8", "Only /probe and /metrics are served here.\n"});
}

// The reason becomes a label value in OwnFigures, which prints just the reasons in its own list: a
// new one has to be added there too. The reply is sent after the lock is released.
void Exporter::Refuse(const HttpEndpoint::Reply& reply, int status, const char* reason,
                      const QString& text) {
    {
        std::lock_guard lock(mutex_);
        ++refused_[QLatin1String(reason)];
    }
    reply({status, "text/plain; charset=utf-8", text.toUtf8() + '\n'});
}

void Exporter::Probe(const HttpRequest& request, HttpEndpoint::Reply reply) {
    // Prometheus writes a space in a parameter as "+".
    QByteArray query = request.query;
    // Must come before decoding. A real plus sign arrives as %2B and is not touched, so "a+b" is
    // read as "a b" and "a%2Bb" as "a+b".
    query.replace('+', "%20");
    const QUrlQuery items(QString::fromLatin1(query));
    const QStringList profiles = items.allQueryItemValues(QStringLiteral("profile"),
                                                          QUrl::FullyDecoded);
    // A profile given twice is refused too, since it would be unclear which one the figures belong
    // to.
    if (profiles.size() != 1 || profiles.first().isEmpty()) {
        Refuse(reply, 400, "bad_request", QStringLiteral("give one profile: /probe?profile=NAME"));
        return;
    }
    const QString profile = profiles.first();
    int points = 1;
    const QStringList counts = items.allQueryItemValues(QStringLiteral("points"));
    if (!counts.isEmpty()) {
        // Given twice, the parameter is refused without being parsed; "points=" fails in toInt.
        // Left out altogether, it means one point.
        bool ok = counts.size() == 1;
        points = ok ? counts.first().toInt(&ok) : 0;
        if (!ok || points < 1 || points > kMaxPoints) {
            Refuse(reply, 400, "bad_request",
                   QStringLiteral("points must be a whole number from 1 to %1").arg(kMaxPoints));
            return;
        }
    }
    // Checked before a prober is made, so that misspelt names do not use up the kMaxProfiles
    // places.
    if (!ProfileExists(profile)) {
        Refuse(reply, 400, "unknown_profile",
               QStringLiteral("unknown profile \"%1\"").arg(Shown(profile)));
        return;
    }
    ProfileProber* prober = nullptr;
    {
        // Stored names compare without regard to case: "loop" is Loop's prober too.
        const QString key = profile.toCaseFolded();
        std::lock_guard lock(mutex_);
        auto it = probers_.find(key);
        // The limit stops new probers only: with 32 in the map, a 33rd profile gets null and a
        // 503, while the 32 go on being served. Entries stay until the destructor, which is why
        // the plain pointer may be used after the lock is released.
        if (it == probers_.end() && static_cast<int>(probers_.size()) < kMaxProfiles)
            it = probers_.emplace(key, std::make_unique<ProfileProber>(profile, version_)).first;
        if (it != probers_.end())
            prober = it->second.get();
    }
    if (!prober) {
        Refuse(reply, 503, "too_many_profiles",
               QStringLiteral("more than %1 profiles are probed already").arg(kMaxProfiles));
        return;
    }
    // Runs on the prober's thread, after Probe has returned, so it keeps copies of the name and
    // the reply. The plain this holds because the destructor waits for the probers.
    const auto done = [this, profile, reply](const ProbeResult& r) {
        {
            std::lock_guard lock(mutex_);
            ++probes_[{profile, r.success}];
        }
        // A failed probe is still answered with status 200 and probe_success 0: Prometheus
        // discards the body of a scrape with an error status, and the figures would be lost.
        QByteArray body =
            "# HELP probe_success 1 when every point of the probe succeeded in time.\n"
            "# TYPE probe_success gauge\n"
            "probe_success " +
            QByteArray(r.success ? "1" : "0") +
            "\n# HELP probe_duration_seconds How long the probe took.\n"
            "# TYPE probe_duration_seconds gauge\n"
            "probe_duration_seconds " +
            QByteArray::number(r.durationSeconds, 'f', 6) + '\n';
        reply({200, MetricsServer::kContentType, body + r.exposition});
    };
    // A false return means the callback was not taken, so this refusal is the request's one reply.
    // In the text the number is filled in before the name, so that a "%2" inside a name is not
    // replaced.
    if (!prober->Queue(points, TimeoutMs(request.scrapeTimeout), done))
        Refuse(reply, 503, "busy",
               QStringLiteral("%1 probes of profile \"%2\" wait already")
                   .arg(ProfileProber::kMaxWaiting)
                   .arg(Shown(profile)));
}

QByteArray Exporter::OwnFigures() {
    std::lock_guard lock(mutex_);
    QByteArray out =
        "# HELP kavelin_build_info Version of the exporter; always 1.\n"
        "# TYPE kavelin_build_info gauge\n"
        "kavelin_build_info{version=\"" +
        PrometheusLabelValue(version_) +
        "\",library=\"unknown\"} 1\n"
        "# HELP kavelin_exporter_probes_total Probes answered, by profile and success.\n"
        "# TYPE kavelin_exporter_probes_total counter\n";
    // Only pairs that have occurred get a line; a profile without a failed probe has no
    // success="0" series.
    for (const auto& [key, n] : probes_)
        out += "kavelin_exporter_probes_total{profile=\"" + PrometheusLabelValue(key.first) +
               "\",success=\"" + (key.second ? "1" : "0") + "\"} " + QByteArray::number(n) +
               '\n';
    out +=
        "# HELP kavelin_exporter_refused_total Probe requests refused, by reason.\n"
        "# TYPE kavelin_exporter_refused_total counter\n";
    // Reasons are listed even at 0, so that a rate over the counter sees its first step from 0 to
    // 1.
    for (const char* reason : {"bad_request", "unknown_profile", "too_many_profiles", "busy"}) {
        const auto it = refused_.find(QLatin1String(reason));
        out += QByteArray("kavelin_exporter_refused_total{reason=\"") + reason + "\"} " +
               QByteArray::number(it == refused_.end() ? 0 : it->second) + '\n';
    }
    out +=
        "# HELP kavelin_exporter_profiles Profiles with a prober of their own.\n"
        "# TYPE kavelin_exporter_profiles gauge\n"
        "kavelin_exporter_profiles " +
        QByteArray::number(static_cast<qulonglong>(probers_.size())) + '\n';
    return out;
}

// Returns 2 for a wrong command line, 1 when the address cannot be listened on and 0 after a stop
// signal. The option itself counts in args, hence the size of 2.
int RunExporterOption(const QStringList& args, FILE* err) {
    if (args.size() != 2) {
        Print(err, QStringLiteral("kavelin: --exporter needs exactly one ADDRESS:PORT\n"));
        return 2;
    }
    QString error;
    const auto where = ListenAddress::Parse(args[1], &error);
    if (!where) {
        Print(err, QStringLiteral("kavelin: ") + error + QLatin1Char('\n'));
        return 2;
    }
    StopSignals stop;
    QEventLoop loop;
    QObject::connect(&stop, &StopSignals::stopRequested, &loop, &QEventLoop::quit);
    Exporter exporter{QString::fromLatin1(kVersionText)};
    // The handler keeps a reference to exporter, so http is declared after it and is destroyed
    // first.
    HttpEndpoint http([&exporter](const HttpRequest& request, HttpEndpoint::Reply reply) {
        exporter.Handle(request, std::move(reply));
    });
    if (!http.Listen(*where, QStringLiteral("the exporter"), &error)) {
        Print(err, QStringLiteral("kavelin: ") + error + QLatin1Char('\n'));
        return 1;
    }
    if (where->BeyondLoopback())
        Print(err, QStringLiteral("kavelin: ") +
                       BeyondLoopbackNotice(QStringLiteral("the exporter"), *where) +
                       QLatin1Char('\n'));
    // A signal may have come before the loop runs, and a quit sent to a QEventLoop before exec is
    // lost. LastSignal is therefore asked first, and the loop is entered only when there was none.
    stop.DeliverPending();
    if (stop.LastSignal() == 0)
        loop.exec();
    return 0;
}
