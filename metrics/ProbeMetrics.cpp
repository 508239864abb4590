#include "metrics/ProbeMetrics.h"

#include <charconv>
#include <cmath>

namespace {

constexpr const char* kBucketLabels[] = {"0.0001", "0.00025", "0.0005", "0.001", "0.0025", "0.005",
                                         "0.01",   "0.025",   "0.05",   "0.1",   "0.25",   "0.5",
                                         "1",      "2.5",     "5",      "10",    "25",     "60"};
static_assert(std::size(kBucketLabels) == ProbeMetrics::kBucketBoundsUs.size());

constexpr double kQuantiles[] = {0.5, 0.9, 0.99, 0.999};
constexpr const char* kQuantileLabels[] = {"0.5", "0.9", "0.99", "0.999"};
constexpr const char* kNotificationResults[] = {"sent", "refused", "dropped", "failed", "given_up"};

// The shortest text that reads back as the same double, without an exponent
// in the range of seconds and timestamps ("0.0005", "1797926841.055738").
QByteArray Number(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char text[64];
    const double magnitude = std::fabs(value);
    const bool plain = value == 0 || (magnitude >= 1e-6 && magnitude < 1e15);
    const auto end =
        plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr
              : std::to_chars(text, text + sizeof text, value).ptr;
    return QByteArray(text, end - text);
}

QByteArray Number(uint64_t value) {
    return QByteArray::number(static_cast<qulonglong>(value));
}

double Seconds(int64_t us) {
    return static_cast<double>(us) / 1e6;
}

QByteArray Escaped(const QString& value) {
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

const char* LibraryName(ServingLibrary library) {
    switch (library) {
        case ServingLibrary::IbmMq:
            return "ibm-mq";
        case ServingLibrary::BuiltIn:
            return "built-in";
        case ServingLibrary::Unknown:
            break;
    }
    return "unknown";
}

using Labels = std::vector<std::pair<const char*, QByteArray>>;

// The exposition of one family after another.
class Writer {
  public:
    explicit Writer(bool withProfile) : withProfile_(withProfile) {}

    void Family(const char* name, const char* type, const char* help) {
        out_ += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    }

    // name{probe labels, extra...} value
    void Sample(const char* name, const ProbeLabels& probe, const Labels& extra,
                const QByteArray& value) {
        out_ += name;
        out_ += '{';
        bool first = true;
        const auto label = [&](const char* key, const QByteArray& escapedValue) {
            if (!first)
                out_ += ',';
            first = false;
            out_ += key;
            out_ += "=\"";
            out_ += escapedValue;
            out_ += '"';
        };
        if (withProfile_)
            label("profile", Escaped(probe.profile));
        label("qmgr", Escaped(probe.qmgr));
        label("sender_queue", Escaped(probe.senderQueue));
        label("receiver_queue", Escaped(probe.receiverQueue));
        for (const auto& [key, v] : extra)
            label(key, v);
        out_ += "} ";
        out_ += value;
        out_ += '\n';
    }

    QByteArray Text() && { return std::move(out_); }

  private:
    bool withProfile_;
    QByteArray out_;
};

}  // namespace

void ProbeMetrics::Buckets::Add(int64_t us) {
    size_t i = 0;
    while (i < kBucketBoundsUs.size() && us > kBucketBoundsUs[i])
        ++i;
    ++counts[i];
    sumUs += us;
    ++count;
}

ProbeMetrics::ProbeMetrics(QString version) : version_(std::move(version)) {}

void ProbeMetrics::RunStarted(const ProbeLabels& probe) {
    std::lock_guard lock(mutex_);
    At(probe).running = true;
}

void ProbeMetrics::RunEnded(const ProbeLabels& probe) {
    std::lock_guard lock(mutex_);
    At(probe).running = false;
}

void ProbeMetrics::Point(const PointEvent& p) {
    std::lock_guard lock(mutex_);
    Series& series = series_[p.probe];
    series.quantiles.Record(p.responseUs);
    Figures& s = series.figures;
    ++s.points;
    s.response.Add(p.responseUs);
    s.lastPointUtcMicros = p.utcMicros;
    if (p.library != ServingLibrary::Unknown)
        s.library = p.library;
    if (p.pinged) {
        if (p.ping.replied)
            s.pingRtt[p.ping.host].Add(p.ping.rttUs);
        else
            ++s.pingFailures[p.ping.host];
    }
}

void ProbeMetrics::Failure(const FailureEvent& f) {
    std::lock_guard lock(mutex_);
    Figures& s = At(f.probe);
    ++s.failures[{f.stage, f.reason}];
    if (f.library != ServingLibrary::Unknown)
        s.library = f.library;
}

void ProbeMetrics::Notification(const NotificationEvent& n) {
    std::lock_guard lock(mutex_);
    ++At(n.probe).notifications[n.result];
}

int64_t ProbeMetrics::PointsTotal(const ProbeLabels& probe) const {
    std::lock_guard lock(mutex_);
    const auto it = series_.find(probe);
    return it == series_.end() ? 0 : static_cast<int64_t>(it->second.figures.points);
}

QByteArray ProbeMetrics::Exposition() const {
    return Render(nullptr);
}

QByteArray ProbeMetrics::ProfileExposition(const QString& profile) const {
    return Render(&profile);
}

QByteArray ProbeMetrics::Render(const QString* onlyProfile) const {
    // The figures are copied under the lock and written out after it, so a
    // scrape holds the measuring thread up for a copy, not for the text.
    struct Shown {
        ProbeLabels labels;
        Figures series;
        int64_t quantiles[std::size(kQuantiles)] = {};  // from the series' histogram
        bool hasQuantiles = false;
    };
    std::vector<Shown> copies;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [labels, series] : series_) {
            if (onlyProfile && labels.profile != *onlyProfile)
                continue;
            Shown& c = copies.emplace_back();
            c.labels = labels;
            c.series = series.figures;
            c.hasQuantiles = series.quantiles.Count() > 0;
            series.quantiles.ValuesAtQuantiles(kQuantiles, c.quantiles);
        }
    }
    std::vector<std::pair<const ProbeLabels*, const Figures*>> shown;
    for (const Shown& c : copies)
        shown.emplace_back(&c.labels, &c.series);
    Writer w(onlyProfile == nullptr);
    const QByteArray version = Escaped(version_);

    w.Family("kavelin_info", "gauge", "Version of the probe and the MQ library that serves it.");
    for (const auto& [p, s] : shown)
        w.Sample("kavelin_info", *p, {{"version", version}, {"library", LibraryName(s->library)}},
                 "1");
    w.Family("kavelin_running", "gauge", "1 while the probe measures, else 0.");
    for (const auto& [p, s] : shown)
        w.Sample("kavelin_running", *p, {}, s->running ? "1" : "0");
    w.Family("kavelin_points_total", "counter", "Successful measurement points.");
    for (const auto& [p, s] : shown)
        w.Sample("kavelin_points_total", *p, {}, Number(s->points));
    w.Family("kavelin_failures_total", "counter",
             "Failed measurement points by stage (check, put, get, data) and MQ reason code.");
    for (const auto& [p, s] : shown) {
        for (const auto& [key, n] : s->failures)
            w.Sample("kavelin_failures_total", *p,
                     {{"stage", Escaped(key.first)}, {"reason", QByteArray::number(key.second)}},
                     Number(n));
    }
    w.Family("kavelin_notifications_total", "counter",
             "Notification mails by result (sent, refused, dropped, failed, given_up).");
    for (const auto& [p, s] : shown) {
        for (const char* result : kNotificationResults) {
            const auto it = s->notifications.find(QLatin1String(result));
            w.Sample("kavelin_notifications_total", *p, {{"result", result}},
                     Number(it == s->notifications.end() ? uint64_t{0} : it->second));
        }
    }

    const auto histogram = [&](const char* base, const ProbeLabels& p, const Buckets& b,
                               const Labels& extra) {
        const QByteArray bucket = QByteArray(base) + "_bucket";
        uint64_t cumulative = 0;
        for (size_t i = 0; i <= kBucketBoundsUs.size(); ++i) {
            cumulative += b.counts[i];
            Labels labels = extra;
            labels.emplace_back("le", i < kBucketBoundsUs.size() ? kBucketLabels[i] : "+Inf");
            w.Sample(bucket.constData(), p, labels, Number(cumulative));
        }
        w.Sample((QByteArray(base) + "_sum").constData(), p, extra, Number(Seconds(b.sumUs)));
        w.Sample((QByteArray(base) + "_count").constData(), p, extra, Number(b.count));
    };

    w.Family("kavelin_response_time_seconds", "histogram",
             "Round trip of the put and the get, in fixed buckets from 100 us to 60 s.");
    for (const auto& [p, s] : shown)
        histogram("kavelin_response_time_seconds", *p, s->response, {});
    w.Family("kavelin_response_time_quantile_seconds", "summary",
             "Quantiles of the round trip from the probe's own histogram (3 significant digits).");
    for (const Shown& c : copies) {
        const ProbeLabels* p = &c.labels;
        const Figures* s = &c.series;
        for (size_t i = 0; i < std::size(kQuantiles); ++i)
            w.Sample("kavelin_response_time_quantile_seconds", *p,
                     {{"quantile", kQuantileLabels[i]}},
                     c.hasQuantiles ? Number(Seconds(c.quantiles[i])) : QByteArray("NaN"));
        w.Sample("kavelin_response_time_quantile_seconds_sum", *p, {},
                 Number(Seconds(s->response.sumUs)));
        w.Sample("kavelin_response_time_quantile_seconds_count", *p, {}, Number(s->response.count));
    }
    w.Family("kavelin_last_point_timestamp_seconds", "gauge",
             "Time of the last successful point, in seconds since 1970 (UTC).");
    for (const auto& [p, s] : shown) {
        if (s->lastPointUtcMicros >= 0)
            w.Sample("kavelin_last_point_timestamp_seconds", *p, {},
                     Number(Seconds(s->lastPointUtcMicros)));
    }
    w.Family("kavelin_ping_rtt_seconds", "histogram",
             "Round trip of the ICMP echo of each point, in the same buckets.");
    for (const auto& [p, s] : shown) {
        for (const auto& [host, b] : s->pingRtt)
            histogram("kavelin_ping_rtt_seconds", *p, b, {{"host", Escaped(host)}});
    }
    w.Family("kavelin_ping_failures_total", "counter", "ICMP echoes without a reply.");
    for (const auto& [p, s] : shown) {
        for (const auto& [host, n] : s->pingFailures)
            w.Sample("kavelin_ping_failures_total", *p, {{"host", Escaped(host)}}, Number(n));
    }
    return std::move(w).Text();
}
