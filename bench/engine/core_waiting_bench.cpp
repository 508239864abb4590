// The CPU a scheduled run costs while it waits between points: the program
// itself, "kavelin -schedultask Waiting" with MeasureWaitInterval 100 ms,
// counted from 3 s after its start (the start-up left out) over 6 s, through
// the CPU clock of the process. The points in that time come from its
// /metrics (read before the first and after the last CPU reading, so the
// scrapes count for nothing). The same at wait 0 (a point every timer tick)
// is shown beside it.
//
// The baseline, measured in the same run, is the least any program of two
// threads pays for such a point: a thread that sleeps 100 ms, wakes a second
// one (a futex) and sleeps until that one wakes it back. On a virtual machine
// each of these three wake-ups costs many microseconds of CPU by itself.
// Target: at most 20 us of CPU per point beyond the baseline.
//
// Every point must succeed, and the run must end on SIGTERM with status 0.
#include <algorithm>
#include <cstdio>
#include <thread>

#include <QCoreApplication>

#include "engine/WakeWord.h"

#include "core_BenchSupport.h"
#include "core_ProcessSupport.h"
#include "settings/ProfileStore.h"
#include "tests/metrics/RawHttp.h"

namespace {

constexpr double kTargetUs = 20.0;  // beyond the baseline
constexpr int kRounds = 3;

// kavelin_points_total, or -1 when /metrics does not answer; -2 when a
// failure has been counted.
double ScrapePoints(quint16 port) {
    const RawReply r = RawRequest(port, "GET", "/metrics");
    if (r.status != 200)
        return -1;
    double points = -1;
    for (const QByteArray& line : r.body.split('\n')) {
        if (line.startsWith("kavelin_failures_total{"))
            return -2;
        if (line.startsWith("kavelin_points_total{"))
            points = line.mid(line.lastIndexOf(' ') + 1).toDouble();
    }
    return points;
}

// CPU of this process per cycle of: sleep 100 ms, wake the peer, sleep until
// it answers. Nothing else runs in the benchmark meanwhile.
double BaselineCpuUs(int cycles) {
    WakeWord there, back;
    std::atomic<int> request{0}, answer{0};
    std::thread peer([&] {
        for (int i = 1; i <= cycles; ++i) {
            for (uint32_t seen = there.Value(); request.load() < i; seen = there.Value())
                there.Sleep(seen);
            answer.store(i);
            back.Ring();
        }
    });
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double c0 = cpu();
    for (int i = 1; i <= cycles; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint32_t seen = back.Value();
        request.store(i);
        there.Ring();
        for (uint32_t s = seen; answer.load() < i; s = back.Value())
            back.Sleep(s);
    }
    const double c1 = cpu();
    peer.join();
    return (c1 - c0) / cycles;
}

struct Waiting {
    double cpuPerPointUs = -1;
    double points = 0;
    QString failure;
};

Waiting Measure(const QString& profile, int windowMs) {
    Waiting w;
    const quint16 port = FreeLoopbackPort();
    ProgramProcess process({QStringLiteral("--metrics"), QStringLiteral("127.0.0.1:%1").arg(port),
                            QStringLiteral("-schedultask"), profile});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double p0 = ScrapePoints(port);
    const double c0 = process.CpuUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(windowMs));
    const double c1 = process.CpuUs();
    const double p1 = ScrapePoints(port);
    process.Signal(SIGTERM);
    const ProcessRun end = process.Wait();
    if (p0 < 0 || p1 < 0 || c0 < 0 || c1 < 0 || !end.ok || p1 - p0 < 1) {
        w.failure = QStringLiteral("%1: points %2 then %3 (-2: a failure), CPU %4 then %5 us, "
                                   "status %6")
                        .arg(profile)
                        .arg(p0)
                        .arg(p1)
                        .arg(c0)
                        .arg(c1)
                        .arg(end.status);
        return w;
    }
    w.points = p1 - p0;
    w.cpuPerPointUs = (c1 - c0) / w.points;
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScratchHome home;
    CheckVersion();
    ProfileSettings p = BenchProfile();
    p.ProfileName = "Waiting";
    p.MeasureWaitInterval = 100;
    SaveProfile(p, QStringLiteral("Waiting"));
    p.ProfileName = "Ticking";
    p.MeasureWaitInterval = 0;
    SaveProfile(p, QStringLiteral("Ticking"));

    std::vector<double> waiting, ticking, baseline;
    double waitingPoints = 0, tickingPoints = 0;
    for (int round = 0; round < kRounds; ++round) {
        baseline.push_back(BaselineCpuUs(30));
        for (const bool wait : {true, false}) {
            const Waiting w =
                Measure(wait ? QStringLiteral("Waiting") : QStringLiteral("Ticking"),
                        wait ? 6000 : 2000);
            if (!w.failure.isEmpty()) {
                std::fprintf(stderr, "bench_engine_waiting: %s\n", qPrintable(w.failure));
                return 1;
            }
            (wait ? waiting : ticking).push_back(w.cpuPerPointUs);
            (wait ? waitingPoints : tickingPoints) += w.points;
        }
    }
    const double atWait = Median(waiting);
    const double floor = Median(baseline);
    const double beyond = atWait - floor;
    const bool met = beyond <= kTargetUs;
    const auto [lo, hi] = std::minmax_element(waiting.begin(), waiting.end());
    const auto [blo, bhi] = std::minmax_element(baseline.begin(), baseline.end());
    char text[900];
    std::snprintf(text, sizeof text,
                  "CPU per point of a scheduled run, from 3 s after its start (median of %d)\n"
                  "  baseline: sleep 100 ms, wake a thread, sleep for its answer\n"
                  "                  : %7.1f us (min %.1f, max %.1f)\n"
                  "  wait 100 ms     : %7.1f us (min %.1f, max %.1f; %.0f points)\n"
                  "  beyond baseline : %7.1f us (target <= %.0f: %s)\n"
                  "  wait 0          : %7.1f us (a point every timer tick; %.0f points)\n",
                  kRounds, floor, *blo, *bhi, atWait, *lo, *hi, waitingPoints, beyond, kTargetUs,
                  met ? "met" : "MISSED", Median(ticking), tickingPoints);
    Report("bench_engine_waiting", text);
    return met ? 0 : 1;
}
