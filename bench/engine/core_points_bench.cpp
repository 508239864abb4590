// A counted run at MeasureWaitInterval 0 in the program's own configuration
// (the hive's profile through the command line, the headless view as the
// program makes it, every point, the final results file written and
// committed), against the bare MQPUT+MQGET pair with the same message
// options, all measured in this run:
//   - the whole cost of a point of a 20,000-point run, its share of the
//     results file included, at most 2.5 times the bare pair;
//   - the cost of a point near 1,100,000 stored points at most 1.5 times the
//     cost of the first 100,000;
//   - at most 200 bytes of resident memory per stored point, at 1,000,000
//     points and at 1,100,000 (beyond the 2^20 step where storage doubles).
// Every point of every run must have succeeded: a program that measures
// nothing fails here, however fast it is.
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDir>

#include "core_BenchSupport.h"
#include "engine/HeadlessView.h"
#include "engine/ITickSource.h"
#include "engine/ResultTableModel.h"
#include "engine/clsHistoryMonitor.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/ProfileStore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRun = 20000;
constexpr int kChunk = 25000;  // NoOfPUT_GET is 16-bit: long runs are several counted runs
constexpr int kMillion = 1000000;
constexpr int kLong = 1100000;
constexpr double kPointTarget = 2.5;
constexpr double kGrowthTarget = 1.5;
constexpr double kBytesTarget = 200.0;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The program's counted run: "kavelin -p Bench -n N -w 0 -f FILE".
class ProgramRun {
  public:
    explicit ProgramRun(int points) : engine_(view_, nullptr, ticks_) {
        view_.usageStream = stderr;
        view_.problemStream = stderr;
        file_ = QDir(DataFolder()).filePath(QStringLiteral("bench-results.txt"));
        engine_.BeginStartSequence();
        ok_ = engine_.PrepareUnattended({QStringLiteral("-p"), QStringLiteral("Bench"),
                                         QStringLiteral("-n"), QString::number(points),
                                         QStringLiteral("-w"), QStringLiteral("0"),
                                         QStringLiteral("-f"), file_});
    }
    bool Ok() const { return ok_; }
    // Microseconds of one counted run.
    double Counted() {
        engine_.Start();
        const auto t0 = Clock::now();
        engine_.RunCounted();
        return Micros(Clock::now() - t0);
    }
    int Points() { return engine_.ActiveProfile().NoOfPUT_GET; }
    int Rows() { return engine_.Results().RowCount(); }
    // Every row a measured point, none failed.
    bool AllMeasured() {
        return engine_.Figures().failures == 0 && engine_.History().MaxIndex() == Rows() &&
               engine_.Figures().count == Rows();
    }
    // The end of the program's run: the results file, then the unload.
    // Microseconds of the write; -1 when it failed.
    double Finish() {
        const auto t0 = Clock::now();
        const bool saved = engine_.SaveToFile(file_);
        const double us = Micros(Clock::now() - t0);
        engine_.Unload();
        QFile::remove(file_);
        return saved ? us : -1;
    }
  private:
    HeadlessView view_;
    MonotonicTickSource ticks_;
    MeasurementEngine engine_;
    QString file_;
    bool ok_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScratchHome home;
    CheckVersion();
    ProfileSettings profile = BenchProfile();
    profile.NoOfPUT_GET = kRun;
    SaveProfile(profile, QStringLiteral("Bench"));

    // Per point: counted runs alternating with the bare pair.
    std::vector<double> pointUs, bareUs, handNs;
    for (int round = 0; round < 7; ++round) {
        bareUs.push_back(BarePairNanos(profile, kRun) / 1000);
        handNs.push_back(ThreadRoundTripNanos(kRun));
        ProgramRun run(kRun);
        if (!run.Ok())
            return 1;
        const double measuring = run.Counted();  // connects and checks first, like the program
        const bool measured = run.Rows() == kRun && run.AllMeasured();
        const double writing = run.Finish();
        if (!measured || writing < 0) {
            std::fprintf(stderr,
                         "bench_engine_points: %d rows of %d points, %s; the results file %s\n",
                         run.Rows(), kRun, measured ? "all measured" : "not all measured",
                         writing < 0 ? "could not be written" : "was written");
            return 1;
        }
        pointUs.push_back((measuring + writing) / kRun);
    }
    const double bare = Median(bareUs);
    if (*std::min_element(bareUs.begin(), bareUs.end()) <= 0) {
        std::fprintf(stderr, "bench_engine_points: the built-in queue manager did not serve\n");
        return 1;
    }
    const double point = Median(pointUs);
    // Growth: the program's run to 1,100,000 stored points.
    ProgramRun run(kChunk);
    if (!run.Ok())
        return 1;
    std::vector<double> chunks{run.Counted() / run.Points()};
    const long rssStart = CurrentRssKiB();
    const int startRows = run.Rows();
    long rssAtMillion = 0;
    while (run.Rows() - startRows < kLong) {
        chunks.push_back(run.Counted() / run.Points());
        if (rssAtMillion == 0 && run.Rows() - startRows >= kMillion)
            rssAtMillion = CurrentRssKiB();
    }
    const long rssAtLong = CurrentRssKiB();
    const long peak = PeakRssKiB();
    const int stored = run.Rows() - startRows;
    const bool allMeasured = run.AllMeasured();
    const double writeMs = run.Finish() / 1000;
    if (writeMs < 0 || !allMeasured) {
        std::fprintf(stderr, "bench_engine_points: the long run %s\n",
                     allMeasured ? "could not write its results file" : "had failed points");
        return 1;
    }
    // The cost per point near the end (the last 100,000 points) against that
    // of the first 100,000; medians of four chunks each, so that one chunk
    // slowed by the machine decides nothing.
    const std::vector<double> early(chunks.begin(), chunks.begin() + 4);
    const std::vector<double> last(chunks.end() - 4, chunks.end());
    const double first = Median(early);
    const double late = Median(last);
    const double pointRatio = point / bare;
    const double growth = late / first;
    const double bytesMillion = (rssAtMillion - rssStart) * 1024.0 / kMillion;
    const double bytesLong = (rssAtLong - rssStart) * 1024.0 / stored;
    const double bytesPeak = (peak - rssStart) * 1024.0 / stored;
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    const bool allMet = pointRatio <= kPointTarget && growth <= kGrowthTarget &&
                        bytesMillion <= kBytesTarget && bytesLong <= kBytesTarget;
    char text[1400];
    std::snprintf(
        text, sizeof text,
        "Counted run at MeasureWaitInterval 0 as the program makes it (built-in queue manager,\n"
        "%d-byte messages, all columns, ping off)\n"
        "  bare MQPUT+MQGET, same options  : %8.2f us per pair (baseline, median of 7 means)\n"
        "  whole point, 20,000-point run   : %8.2f us  ratio %.2f (target <= %.1f: %s)\n"
        "    (the results file included)\n"
        "  thread round trip (context)     : %8.2f us (two spinning threads, median of 7)\n"
        "  whole point, first 100,000 rows : %8.2f us (baseline of the growth)\n"
        "  whole point near 1,100,000 rows : %8.2f us  ratio %.2f (target <= %.1f: %s)\n"
        "Resident memory per stored point (growth since the first run)\n"
        "  at 1,000,000 points             : %8.1f bytes (target <= %.0f: %s)\n"
        "  at 1,100,000 points             : %8.1f bytes (target <= %.0f: %s)\n"
        "  peak, over 1,100,000 points     : %8.1f bytes\n"
        "Final results file of %d rows written in %.0f ms\n",
        profile.MessageDataSize, bare, point, pointRatio, kPointTarget,
        verdict(pointRatio <= kPointTarget), Median(handNs) / 1000, first, late, growth,
        kGrowthTarget, verdict(growth <= kGrowthTarget), bytesMillion, kBytesTarget,
        verdict(bytesMillion <= kBytesTarget), bytesLong, kBytesTarget,
        verdict(bytesLong <= kBytesTarget), bytesPeak, stored + startRows, writeMs);
    Report("bench_engine_points", text);
    return allMet ? 0 : 1;
}
