// Bookkeeping cost per point of a headless run with MeasureWaitInterval 0 at
// 1,000 against 1,000,000 points (target ratio <= 1.5), and the memory each
// stored point takes (all columns, ping off; target <= 200 bytes).
#include <chrono>

#include <QCoreApplication>

#include "core_BenchSupport.h"
#include "engine/HeadlessView.h"
#include "engine/ITickSource.h"
#include "engine/ResultTableModel.h"

namespace {

struct RunFigures {
    double usPerPoint = 0;
    long rssGrowthKiB = 0;
    int rows = 0;
};

RunFigures RunPoints(int16_t perRun, int runs) {
    HeadlessView view;
    view.statusLimit = 4;
    MonotonicTickSource ticks;
    MeasurementEngine e(view, nullptr, ticks);
    ProfileSettings p = BenchProfile();
    p.NoOfPUT_GET = perRun;  // 16 bits: long runs are several counted runs
    UseProfile(e, p);
    e.MQPing();  // connect and check before the clock starts
    const long rssBefore = CurrentRssKiB();
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < runs; ++r) {
        e.Start();
        e.RunCounted();
    }
    const auto t1 = std::chrono::steady_clock::now();
    RunFigures f;
    f.rows = e.Results().RowCount() - 1;
    f.usPerPoint = std::chrono::duration<double, std::micro>(t1 - t0).count() / f.rows;
    f.rssGrowthKiB = CurrentRssKiB() - rssBefore;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScratchHome home;
    // The short run is noisy on its own: take the median of several.
    std::vector<double> shortRuns;
    RunFigures small;
    for (int i = 0; i < 7; ++i) {
        small = RunPoints(1000, 1);
        shortRuns.push_back(small.usPerPoint);
    }
    small.usPerPoint = Median(shortRuns);
    const RunFigures large = RunPoints(25000, 40);
    if (small.rows != 1000 || large.rows != 1000000) {
        std::fprintf(stderr, "bench_engine_points: %d / %d points taken\n", small.rows, large.rows);
        return 1;
    }
    const double ratio = large.usPerPoint / small.usPerPoint;
    const double bytesPerPoint = static_cast<double>(large.rssGrowthKiB) * 1024.0 / large.rows;
    char text[640];
    std::snprintf(text, sizeof text,
                  "Headless run, MeasureWaitInterval 0, built-in queue manager\n"
                  "  1,000 points     : %8.2f us per point (baseline, median of 7 runs)\n"
                  "  1,000,000 points : %8.2f us per point  ratio %.2f (target <= 1.5: %s)\n"
                  "Memory at 1,000,000 stored points, all columns, ping off\n"
                  "  resident growth  : %8.1f bytes per point (target <= 200: %s)\n"
                  "  peak resident    : %8ld KiB\n",
                  small.usPerPoint, large.usPerPoint, ratio, ratio <= 1.5 ? "met" : "MISSED",
                  bytesPerPoint, bytesPerPoint <= 200 ? "met" : "MISSED", PeakRssKiB());
    Report("bench_engine_points", text);
    return 0;
}
