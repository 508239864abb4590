// What the figures beside the millisecond ones cost, all measured in this run:
//   - recording one point in the statistics (histogram, jitter) and in the
//     Prometheus figures, and writing it as a JSON Line, in nanoseconds,
//     against the bare MQPUT+MQGET pair with the engine's options (targets:
//     recording at most 0.25 of the pair, the JSON Line at most 8 pairs);
//   - a p99.9 query at 1,000,000 points against one at 1,000 (target <= 1.5);
//   - the latency of GET /metrics while a counted run measures at wait 0,
//     against the same scrape while nothing runs (target <= 3).
#include <chrono>
#include <random>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>

#include "bench/engine/core_BenchSupport.h"
#include "engine/HeadlessView.h"
#include "engine/ITickSource.h"
#include "metrics/JsonEvents.h"
#include "metrics/JsonLineFormat.h"
#include "metrics/JsonLinesWriter.h"
#include "metrics/ProbeMetrics.h"
#include "metrics/ProbeTelemetry.h"
#include "metrics/ResponseStatistics.h"
#include "settings/Paths.h"
#include "tests/metrics/RawHttp.h"

namespace {

using Clock = std::chrono::steady_clock;

double Nanos(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

// Nanoseconds per call of f over n calls, the median of 7 rounds.
template <typename F>
double PerCall(int n, F&& f) {
    std::vector<double> rounds;
    for (int r = 0; r < 7; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i)
            f(i);
        rounds.push_back(Nanos(Clock::now() - t0) / n);
    }
    return Median(rounds);
}

std::vector<int64_t> LogNormalMicros(int n, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::lognormal_distribution<double> d(std::log(400.0), 0.8);
    std::vector<int64_t> v;
    v.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v.push_back(static_cast<int64_t>(d(random)));
    return v;
}

// Nanoseconds of one p99.9 query of a histogram holding n points.
double QueryNanos(int n) {
    LogLinearHistogram h;
    for (int64_t v : LogNormalMicros(n, 7))
        h.Record(v);
    volatile int64_t sink = 0;
    return PerCall(20000, [&](int) { sink = h.ValueAtQuantile(0.999); });
}

// Microseconds of one GET /metrics on a fresh connection; -1 on failure.
double ScrapeMicros(quint16 port) {
    const auto t0 = Clock::now();
    const RawReply r = RawRequest(port, "GET", "/metrics");
    return r.status == 200 ? Nanos(Clock::now() - t0) / 1000 : -1;
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScratchHome home;
    const ProfileSettings profile = BenchProfile();
    std::vector<double> pairs;
    for (int round = 0; round < 7; ++round)
        pairs.push_back(BarePairNanos(profile, 5000));
    const double pair = Median(pairs);
    if (pair <= 0) {
        std::fprintf(stderr, "bench_metrics: the built-in queue manager did not serve\n");
        return 1;
    }

    // Recording: what the engine does with a point beyond the table and the graph.
    const std::vector<int64_t> values = LogNormalMicros(1 << 16, 3);
    ResponseStatistics statistics;
    ProbeMetrics prometheus(QStringLiteral("bench"));
    PointEvent point;
    point.probe = {"Bench", "", "SYSTEM.DEFAULT.LOCAL.QUEUE", "SYSTEM.DEFAULT.LOCAL.QUEUE"};
    point.utcMicros = 1797926841055738;
    point.bytes = 100;
    const double recordStatistics =
        PerCall(200000, [&](int i) { statistics.Record(values[static_cast<size_t>(i) & 0xffff]); });
    const double recordPrometheus = PerCall(200000, [&](int i) {
        point.responseUs = values[static_cast<size_t>(i) & 0xffff];
        prometheus.Point(point);
    });
    const QString file = QDir(DataFolder()).filePath(QStringLiteral("bench.jsonl"));
    JsonLinesWriter json;
    if (!json.Open(file)) {
        std::fprintf(stderr, "bench_metrics: %s\n", qPrintable(json.Error()));
        return 1;
    }
    JsonLineFormat lines;
    const double jsonLine = PerCall(20000, [&](int i) {
        point.responseUs = values[static_cast<size_t>(i) & 0xffff];
        const std::string& line = lines.Point(point);
        json.WriteLine(line.data(), static_cast<qsizetype>(line.size()));
    });
    json.Close();
    QFile::remove(file);

    const double small = QueryNanos(1000);
    const double large = QueryNanos(1000000);

    // Scrapes: idle first, then while a counted run measures at wait 0.
    HeadlessView view;
    MonotonicTickSource ticks;
    MeasurementEngine engine(view, nullptr, ticks);
    TelemetryOverrides overrides;
    const quint16 port = FreePort();
    overrides.metricsAddress = QStringLiteral("127.0.0.1:%1").arg(port);
    engine.setTelemetryOverrides(overrides);
    ProfileSettings p = profile;
    p.NoOfPUT_GET = 30000;
    UseProfile(engine, p);
    engine.ConfigureTelemetry();
    if (!view.problems.isEmpty()) {
        std::fprintf(stderr, "bench_metrics: %s\n", qPrintable(view.problems.join(' ')));
        return 1;
    }
    engine.Start();
    engine.MQPing();  // connected and checked, and there are figures to serve
    std::vector<double> idle, busy;
    for (int i = 0; i < 200; ++i)
        idle.push_back(ScrapeMicros(port));
    std::atomic<bool> running{true};
    std::thread scraper([&] {
        while (running) {
            busy.push_back(ScrapeMicros(port));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto t0 = Clock::now();
    engine.RunCounted();
    const double pointWithTelemetry = Nanos(Clock::now() - t0) / p.NoOfPUT_GET;
    running = false;
    scraper.join();
    engine.Unload();
    if (std::count(idle.begin(), idle.end(), -1.0) + std::count(busy.begin(), busy.end(), -1.0) >
            0 ||
        busy.size() < 20) {
        std::fprintf(stderr, "bench_metrics: %zu scrapes during the run, some failed\n",
                     busy.size());
        return 1;
    }
    const double idleUs = Median(idle), busyUs = Median(busy);

    const double recordRatio = (recordStatistics + recordPrometheus) / pair;
    const double jsonRatio = jsonLine / pair;
    const double queryRatio = large / small;
    const double scrapeRatio = busyUs / idleUs;
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    char text[1600];
    std::snprintf(
        text, sizeof text,
        "Figures beside the millisecond ones (built-in queue manager, %d-byte messages)\n"
        "  bare MQPUT+MQGET, engine's options  : %8.0f ns (baseline)\n"
        "  statistics: histogram, mean, jitter : %8.1f ns\n"
        "  Prometheus figures of the point     : %8.1f ns\n"
        "  both together                       : %8.1f ns  ratio %.3f (target <= 0.25: %s)\n"
        "  JSON Line built and written         : %8.0f ns  ratio %.2f (target <= 8: %s)\n"
        "p99.9 query of the histogram\n"
        "  at 1,000 points                     : %8.1f ns (baseline)\n"
        "  at 1,000,000 points                 : %8.1f ns  ratio %.2f (target <= 1.5: %s)\n"
        "GET /metrics, median of fresh connections\n"
        "  while nothing runs                  : %8.0f us (baseline, %zu scrapes)\n"
        "  during a counted run at wait 0      : %8.0f us  ratio %.2f (target <= 3: %s, %zu "
        "scrapes)\n"
        "  whole point of that run             : %8.0f ns (with /metrics served)\n",
        profile.MessageDataSize, pair, recordStatistics, recordPrometheus,
        recordStatistics + recordPrometheus, recordRatio, verdict(recordRatio <= 0.25), jsonLine,
        jsonRatio, verdict(jsonRatio <= 8), small, large, queryRatio, verdict(queryRatio <= 1.5),
        idleUs, idle.size(), busyUs, scrapeRatio, verdict(scrapeRatio <= 3), busy.size(),
        pointWithTelemetry);
    Report("bench_metrics", text);
    return recordRatio <= 0.25 && jsonRatio <= 8 && queryRatio <= 1.5 && scrapeRatio <= 3 ? 0 : 1;
}
