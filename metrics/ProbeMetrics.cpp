/*
 * Turns the engine's events into running totals, histograms and a sliding quantile window for each
 * label set, and writes them out as Prometheus text. The recording methods find or create their
 * series through At() and change it under the mutex. Both expositions go through Render(), which
 * copies the figures under the same mutex and then formats the copies without it, one metric
 * family after another. Totals last as long as the object, whereas the run figures restart with
 * each run that is not a resumed one.
 */
#include "metrics/ProbeMetrics.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <cmath>

#include "metrics/LabelValue.h"

namespace {

constexpr double kQuantiles[] = {0.5, 0.9, 0.99, 0.999};
// Runs parallel to kQuantiles: the same index gives the value asked of the window and the text of
// its label, so both lists must change together.
constexpr const char* kQuantileLabels[] = {"0.5", "0.9", "0.99", "0.999"};
// A series shows all of these, at 0 where nothing happened yet. A result that is not in this list
// is counted but not written out.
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
    // Without a format, to_chars takes the shorter notation, so 0.00001 would come out as 1e-05.
    // Fixed notation is forced only where it stays short enough for the buffer.
    const bool plain = value == 0 || (magnitude >= 1e-6 && magnitude < 1e15);
    const auto end =
        plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr
              : std::to_chars(text, text + sizeof text, value).ptr;
    // to_chars writes no terminating zero, so the length has to come from the end pointer.
    return QByteArray(text, end - text);
}

QByteArray Number(uint64_t value) {
    return QByteArray::number(static_cast<qulonglong>(value));
}

double Seconds(int64_t us) {
    return static_cast<double>(us) / 1e6;
}

// The text of each bound, in seconds ("0.000011", "0.045", "60").
const std::array<QByteArray, ProbeMetrics::kBucketBoundsUs.size()>& BoundLabels() {
    // Built by the first caller and shared by later renders; the initialization of a local static
    // is thread-safe, so no lock is needed here.
    static const auto labels = [] {
        std::array<QByteArray, ProbeMetrics::kBucketBoundsUs.size()> l;
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = Number(Seconds(ProbeMetrics::kBucketBoundsUs[i]));
        return l;
    }();
    return labels;
}

// The age buckets are minutes long: the coarse clock (a few milliseconds of
// resolution) serves them at a fraction of the cost of the fine one.
int64_t MonotonicMicros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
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

    // The help text goes out unescaped, so it must not contain a line break or a backslash.
    void Family(const char* name, const char* type, const char* help) {
        out_ += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    }

    // name{probe labels, extra...} value
    void Sample(const char* name, const ProbeLabels& probe, const Labels& extra,
                const QByteArray& value) {
        out_ += name;
        out_ += '{';
        bool first = true;
        // Values arrive already escaped: a caller passing text from outside has to send it through
        // PrometheusLabelValue first, or a quote in a queue name would end the label early.
        const auto label = [&](const char* key, const QByteArray& escapedValue) {
            if (!first)
                out_ += ',';
            first = false;
            out_ += key;
            out_ += "=\"";
            out_ += escapedValue;
            out_ += '"';
        };
        // Left out for a push, whose grouping key carries the profile already.
        if (withProfile_)
            label("profile", PrometheusLabelValue(probe.profile));
        label("qmgr", PrometheusLabelValue(probe.qmgr));
        label("sender_queue", PrometheusLabelValue(probe.senderQueue));
        label("receiver_queue", PrometheusLabelValue(probe.receiverQueue));
        for (const auto& [key, v] : extra)
            label(key, v);
        out_ += "} ";
        out_ += value;
        out_ += '\n';
    }

    // name{extra...} value, without the labels of a probe
    void Plain(const char* name, const Labels& extra, const QByteArray& value) {
        out_ += name;
        out_ += '{';
        for (size_t i = 0; i < extra.size(); ++i) {
            if (i)
                out_ += ',';
            out_ += extra[i].first;
            out_ += "=\"";
            out_ += extra[i].second;
            out_ += '"';
        }
        out_ += "} ";
        out_ += value;
        out_ += '\n';
    }

    // Callable only on an rvalue, since it moves the buffer out and leaves the writer used up.
    QByteArray Text() && { return std::move(out_); }

  private:
    bool withProfile_;
    QByteArray out_;
};

}  // namespace

// Counts the value in one bucket only; Render() adds the buckets up. lower_bound finds the first
// bound not below the value, so a value equal to a bound belongs to it, as the label "le" demands:
// 11 us goes to the bound 11, 12 us to the bound 12. A value above 60 s gets the index one past
// the bounds, which is the +Inf slot.
void ProbeMetrics::Buckets::Add(int64_t us) {
    const auto at = std::lower_bound(kBucketBoundsUs.begin(), kBucketBoundsUs.end(), us);
    ++counts[static_cast<size_t>(at - kBucketBoundsUs.begin())];
    // Kept beside the regular buckets, not instead of them: the value is in counts as well. With
    // no extra bound the field is -1, which no response time from 0 up can satisfy.
    if (us <= extraBoundUs)
        ++atOrBelowExtra;
    sumUs += us;
    ++count;
}

// A window of zero or negative length becomes one second, and an empty clock is replaced by the
// coarse monotonic one.
ProbeMetrics::ProbeMetrics(QString version, int64_t windowSeconds, Clock clock)
    : version_(std::move(version)),
      windowUs_(std::max<int64_t>(1, windowSeconds) * 1000000),
      clock_(clock ? std::move(clock) : Clock(MonotonicMicros)) {}

// The caller must hold mutex_. The first event of any kind creates the series together with its
// window, so Render() can use the window without a check. The reference stays valid while other
// series are added, because a std::map does not move its elements.
ProbeMetrics::Series& ProbeMetrics::At(const ProbeLabels& probe) {
    Series& s = series_[probe];
    if (!s.window)
        s.window = std::make_unique<SlidingQuantiles>(windowUs_, kAgeBuckets);
    return s;
}

void ProbeMetrics::RunStarted(const RunEvent& run) {
    std::lock_guard lock(mutex_);
    Figures& s = At(run.probe).figures;
    s.running = true;
    // Follows each run, unlike the extra bound below: once a response is counted, a changed limit
    // affects the over-limit count but not the buckets.
    s.limitMs = run.responseLimitMs;
    // The bucket of the limit is fixed by the series' first run with one:
    // a bound whose count started later would break the cumulative counts.
    if (run.responseLimitMs >= 0 && s.response.extraBoundUs < 0 && s.response.count == 0) {
        // A limit of 45 ms gives 45000 us, which lies between the bounds 44000 and 46000 and needs
        // a line of its own. One of 50 ms is a bound already, and a second line with the same "le"
        // would be a duplicate sample.
        const int64_t us = run.responseLimitMs * 1000;
        if (!std::binary_search(kBucketBoundsUs.begin(), kBucketBoundsUs.end(), us))
            s.response.extraBoundUs = us;
    }
    // A rule sees the first failed echo only when the counter was there before.
    if (!run.pingHost.isEmpty()) {
        s.pingFailures.try_emplace(run.pingHost, 0);
        s.pingRtt.try_emplace(run.pingHost);
    }
    // A resumed run goes on with its counts and its start time. If this object has not seen a run
    // of the series yet, there is nothing to go on with, so it is treated as a new one.
    if (!run.resumed || !s.hadRun) {
        s.hadRun = true;
        s.runStartUtcMicros = run.utcMicros;
        s.runPoints = 0;
        s.runFailedPoints = 0;
    }
    // Cleared for resumed runs too, as 0 is what marks a run still going.
    s.runEndUtcMicros = 0;
}

// The totals carried by the event are not used: the run figures come from the points and failures
// counted here since the start of the run.
void ProbeMetrics::RunEnded(const RunEvent& run) {
    std::lock_guard lock(mutex_);
    Figures& s = At(run.probe).figures;
    s.running = false;
    s.runEndUtcMicros = run.utcMicros;
}

void ProbeMetrics::Point(const PointEvent& p) {
    const int64_t now = clock_();
    std::lock_guard lock(mutex_);
    Series& series = At(p.probe);
    // The window takes the monotonic time, not the event's wall-clock time, so a clock adjustment
    // cannot shift responses between its age buckets.
    series.window->Record(p.responseUs, now);
    Figures& s = series.figures;
    ++s.points;
    ++s.runPoints;
    s.response.Add(p.responseUs);
    s.lastPointUtcMicros = p.utcMicros;
    s.lastSuccess = 1;
    s.lastResponseUs = p.responseUs;
    // Compared in whole milliseconds and strictly: with a limit of 45, a response of 45 ms is
    // within it and one of 46 ms is over.
    if (s.limitMs >= 0 && static_cast<int64_t>(p.responseMs) > s.limitMs)
        ++s.overLimit;
    // An event that does not know its library leaves the last known one in place.
    if (p.library != ServingLibrary::Unknown)
        library_ = p.library;
    if (p.pinged) {
        // Indexing creates the entry of a host that was not announced at the start of the run, so
        // its first echo is counted too.
        if (p.ping.replied)
            s.pingRtt[p.ping.host].Add(p.ping.rttUs);
        else
            ++s.pingFailures[p.ping.host];
    }
}

void ProbeMetrics::Failure(const FailureEvent& f) {
    std::lock_guard lock(mutex_);
    Figures& s = At(f.probe).figures;
    // The name is not part of the key, so a reason keeps one counter per stage even if its name is
    // missing at first; the first name that is not empty stays. Response times and the window are
    // left alone, as they describe successful points only.
    FailureCount& c = s.failures[{f.stage, f.reason}];
    ++c.count;
    if (c.reasonName.isEmpty())
        c.reasonName = f.reasonName;
    ++s.failedPoints;
    ++s.runFailedPoints;
    s.lastSuccess = 0;
    if (f.library != ServingLibrary::Unknown)
        library_ = f.library;
}

void ProbeMetrics::Notification(const NotificationEvent& n) {
    std::lock_guard lock(mutex_);
    ++At(n.probe).figures.notifications[n.result];
}

int64_t ProbeMetrics::PointsTotal(const ProbeLabels& probe) const {
    std::lock_guard lock(mutex_);
    // Looks the series up without At(), so that asking about an unknown probe gives 0 and does not
    // create a series that would then be exposed.
    const auto it = series_.find(probe);
    return it == series_.end() ? 0 : static_cast<int64_t>(it->second.figures.points);
}

QByteArray ProbeMetrics::Exposition() const {
    return Render(nullptr);
}

QByteArray ProbeMetrics::ProfileExposition(const QString& profile) const {
    return Render(&profile);
}

// A null profile selects every series and writes the profile label; otherwise only the matching
// series are copied and the label is dropped.
QByteArray ProbeMetrics::Render(const QString* onlyProfile) const {
    // The figures are copied under the lock and written out after it, so a
    // scrape holds the measuring thread up for a copy, not for the text.
    struct Shown {
        ProbeLabels labels;
        Figures series;
        int64_t quantiles[std::size(kQuantiles)] = {};  // of the window
        bool hasQuantiles = false;
    };
    std::vector<Shown> copies;
    ServingLibrary library = ServingLibrary::Unknown;
    {
        std::lock_guard lock(mutex_);
        const int64_t now = clock_();
        library = library_;
        for (const auto& [labels, series] : series_) {
            if (onlyProfile && labels.profile != *onlyProfile)
                continue;
            Shown& c = copies.emplace_back();
            c.labels = labels;
            c.series = series.figures;
            // False leaves hasQuantiles unset, and the quantiles are then written as NaN instead
            // of a misleading 0.
            c.hasQuantiles = series.window->ValuesAtQuantiles(kQuantiles, c.quantiles, now);
        }
    }
    // From here on the lock is released. Besides the copies, only version_ and windowUs_ are read,
    // which do not change after construction.
    Writer w(onlyProfile == nullptr);
    // The families form the outer loop and the series the inner one, because the text format wants
    // all samples of a family in one group below its HELP and TYPE lines. The header is written
    // even when no series has a sample.
    const auto each = [&](const char* name, const char* type, const char* help,
                          const std::function<void(const ProbeLabels&, const Figures&)>& sample) {
        w.Family(name, type, help);
        for (const Shown& c : copies)
            sample(c.labels, c.series);
    };
    const auto counter = [&](const char* name, const char* help, uint64_t Figures::*field) {
        each(name, "counter", help, [&](const ProbeLabels& p, const Figures& s) {
            w.Sample(name, p, {}, Number(s.*field));
        });
    };

    w.Family("kavelin_build_info", "gauge",
             "Version of the probe and the MQ library of its last connect; always 1.");
    w.Plain("kavelin_build_info",
            {{"version", PrometheusLabelValue(version_)}, {"library", LibraryName(library)}}, "1");
    each("kavelin_running", "gauge", "1 while the probe measures, else 0.",
         [&](const ProbeLabels& p, const Figures& s) {
             w.Sample("kavelin_running", p, {}, s.running ? "1" : "0");
         });
    counter("kavelin_points_total", "Successful measurement points.", &Figures::points);
    counter("kavelin_failed_points_total", "Failed measurement points, whatever the reason.",
            &Figures::failedPoints);
    each("kavelin_failures_total", "counter",
         "Failed measurement points by stage (check, put, get, data) and MQ reason code.",
         [&](const ProbeLabels& p, const Figures& s) {
             for (const auto& [key, n] : s.failures)
                 w.Sample("kavelin_failures_total", p,
                          {{"stage", PrometheusLabelValue(key.first)},
                           {"reason", QByteArray::number(key.second)},
                           {"reason_name", PrometheusLabelValue(n.reasonName)}},
                          Number(n.count));
         });
    counter("kavelin_over_limit_points_total",
            "Successful points slower than the profile's response limit (with notification on).",
            &Figures::overLimit);
    each("kavelin_response_limit_seconds", "gauge",
         "The profile's response limit, while notification is on.",
         [&](const ProbeLabels& p, const Figures& s) {
             if (s.limitMs >= 0)
                 w.Sample("kavelin_response_limit_seconds", p, {},
                          Number(static_cast<double>(s.limitMs) / 1000.0));
         });
    each("kavelin_last_point_success", "gauge", "1 when the last point succeeded, 0 when it failed.",
         [&](const ProbeLabels& p, const Figures& s) {
             // Still -1 when the series was created by a run start or a notification and no point
             // has finished; the sample is then absent, not 0.
             if (s.lastSuccess >= 0)
                 w.Sample("kavelin_last_point_success", p, {}, s.lastSuccess ? "1" : "0");
         });
    each("kavelin_last_response_time_seconds", "gauge",
         "Round trip of the last successful point.", [&](const ProbeLabels& p, const Figures& s) {
             if (s.points > 0)
                 w.Sample("kavelin_last_response_time_seconds", p, {},
                          Number(Seconds(s.lastResponseUs)));
         });
    each("kavelin_last_point_timestamp_seconds", "gauge",
         "Time of the last successful point, in seconds since 1970 (UTC).",
         [&](const ProbeLabels& p, const Figures& s) {
             if (s.lastPointUtcMicros >= 0)
                 w.Sample("kavelin_last_point_timestamp_seconds", p, {},
                          Number(Seconds(s.lastPointUtcMicros)));
         });
    each("kavelin_notifications_total", "counter",
         "Notification mails by result (sent, refused, failed, given_up).",
         [&](const ProbeLabels& p, const Figures& s) {
             // Walks the fixed list instead of the map, so a result exists at 0 before it first
             // happens and its first increase is visible to a rate.
             for (const char* result : kNotificationResults) {
                 const auto it = s.notifications.find(QLatin1String(result));
                 w.Sample("kavelin_notifications_total", p, {{"result", result}},
                          Number(it == s.notifications.end() ? uint64_t{0} : it->second));
             }
         });

    // Writes the cumulative lines and fits the extra bound in by size. With responses of 43500,
    // 44500 and 45500 us and an extra bound of 45000, the lines are 1 at 0.044, 2 at 0.045 and 3
    // at 0.046.
    const auto histogram = [&](const char* base, const ProbeLabels& p, const Buckets& b,
                               const Labels& extra) {
        const QByteArray bucket = QByteArray(base) + "_bucket";
        const auto& labels = BoundLabels();
        uint64_t cumulative = 0;
        bool extraShown = b.extraBoundUs < 0;
        const auto line = [&](const QByteArray& le, uint64_t value) {
            Labels all = extra;
            all.emplace_back("le", le);
            w.Sample(bucket.constData(), p, all, Number(value));
        };
        for (size_t i = 0; i < kBucketBoundsUs.size(); ++i) {
            // The extra line has a cumulative count of its own and must not be added to the
            // running sum, since its values are in the regular buckets too.
            if (!extraShown && b.extraBoundUs < kBucketBoundsUs[i]) {
                line(Number(Seconds(b.extraBoundUs)), b.atOrBelowExtra);
                extraShown = true;
            }
            cumulative += b.counts[i];
            line(labels[i], cumulative);
        }
        // Reached by a limit above the last bound: 90 s, for example, comes after the line of 60
        // and before +Inf.
        if (!extraShown)
            line(Number(Seconds(b.extraBoundUs)), b.atOrBelowExtra);
        // Adds the overflow slot, which the loop leaves out, so this line equals the _count below.
        line("+Inf", cumulative + b.counts.back());
        w.Sample((QByteArray(base) + "_sum").constData(), p, extra, Number(Seconds(b.sumUs)));
        w.Sample((QByteArray(base) + "_count").constData(), p, extra, Number(b.count));
    };

    each("kavelin_response_time_seconds", "histogram",
         "Round trip of the put and the get of successful points, 10 us to 60 s in log-linear "
         "buckets.",
         [&](const ProbeLabels& p, const Figures& s) {
             histogram("kavelin_response_time_seconds", p, s.response, {});
         });
    const QByteArray summaryHelp =
        "Quantiles of the round trip of the successful points of the last " +
        QByteArray::number(windowUs_ / 1000000) +
        " s (3 significant digits); sum and count since the start.";
    w.Family("kavelin_response_time_quantile_seconds", "summary", summaryHelp.constData());
    for (const Shown& c : copies) {
        for (size_t i = 0; i < std::size(kQuantiles); ++i)
            w.Sample("kavelin_response_time_quantile_seconds", c.labels,
                     {{"quantile", kQuantileLabels[i]}},
                     c.hasQuantiles ? Number(Seconds(c.quantiles[i])) : QByteArray("NaN"));
        // Sum and count are those of the histogram and cover the whole life of the series, while
        // the quantiles cover only the window.
        w.Sample("kavelin_response_time_quantile_seconds_sum", c.labels, {},
                 Number(Seconds(c.series.response.sumUs)));
        w.Sample("kavelin_response_time_quantile_seconds_count", c.labels, {},
                 Number(c.series.response.count));
    }
    each("kavelin_ping_rtt_seconds", "histogram",
         "Round trip of the ICMP echo of each successful point, in the same buckets.",
         [&](const ProbeLabels& p, const Figures& s) {
             // A host announced by a run start has an empty histogram here before its first reply.
             // These buckets have no extra bound, as the response limit does not apply to echoes.
             for (const auto& [host, b] : s.pingRtt)
                 histogram("kavelin_ping_rtt_seconds", p, b, {{"host", PrometheusLabelValue(host)}});
         });
    each("kavelin_ping_failures_total", "counter",
         "ICMP echoes without a reply; the configured host from 0.",
         [&](const ProbeLabels& p, const Figures& s) {
             for (const auto& [host, n] : s.pingFailures)
                 w.Sample("kavelin_ping_failures_total", p, {{"host", PrometheusLabelValue(host)}}, Number(n));
         });

    // Skips a series that has had no run, whose start time of 0 would otherwise read as 1970.
    const auto run = [&](const char* name, const char* help,
                         const std::function<QByteArray(const Figures&)>& value) {
        each(name, "gauge", help, [&](const ProbeLabels& p, const Figures& s) {
            if (s.hadRun)
                w.Sample(name, p, {}, value(s));
        });
    };
    run("kavelin_run_start_timestamp_seconds", "Start of the last run, in seconds since 1970.",
        [](const Figures& s) { return Number(Seconds(s.runStartUtcMicros)); });
    run("kavelin_run_end_timestamp_seconds",
        "End of the last run, in seconds since 1970; 0 while it runs.",
        [](const Figures& s) { return Number(Seconds(s.runEndUtcMicros)); });
    run("kavelin_run_points", "Successful points of the last run.",
        [](const Figures& s) { return Number(s.runPoints); });
    run("kavelin_run_failed_points", "Failed points of the last run.",
        [](const Figures& s) { return Number(s.runFailedPoints); });
    // Judged on the counts so far, so it can already be 1 during a run and drops to 0 with the
    // first failure.
    run("kavelin_run_success",
        "1 when the last run has points and every one of them succeeded, else 0.",
        [](const Figures& s) {
            return QByteArray(s.runPoints > 0 && s.runFailedPoints == 0 ? "1" : "0");
        });
    return std::move(w).Text();
}
