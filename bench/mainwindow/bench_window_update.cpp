// What the window costs a run at wait 0: the real window started as the
// program starts it, the run started with its Start button, every point
// through the engine and the window's own path (busy pointer, status texts,
// the new row selected and scrolled to, the graph, the scale, the statistics
// and percentile labels) and the event loop painting it. Measured with 100
// rows in the table and with 100,000; no display needed (offscreen).
//
//   - CPU per point with 100,000 rows: at most 400 us (it was about 1.8 ms
//     when every point repainted the table and the graph);
//   - that per point against the same with 100 rows: at most 1.5;
//   - the window stays responsive: a 10 ms timer of the window's thread is
//     never late by more than 50 ms while the run goes on, and the window
//     repaints its graph at most about 60 times a second.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "engine/MeasurementEngine.h"
#include "engine/ResultTableModel.h"
#include "engine/clsHistoryMonitor.h"
#include "engine/mainwindow/PictureBox.h"
#include "engine/mainwindow/frmMain.h"
#include "periphery/DialogMessages.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"

namespace {

constexpr int kPoints = 2000;
constexpr int kRounds = 3;
constexpr double kCpuTargetUs = 400;
constexpr double kRatioTarget = 1.5;
constexpr double kLateTargetMs = 50;
constexpr double kRepaintsPerSecond = 66;  // about 60, with a frame's slack

double CpuUs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Run {
    bool ok = false;
    double cpuPerPointUs = 0;
    double wallPerPointUs = 0;
    double latestTickMs = 0;  // the most a 10 ms timer was late
    double repaintsPerSecond = 0;
};

// One run of kPoints points at wait 0 with `rows` rows in the table before it.
Run Measure(int rows) {
    Run r;
    frmMain w(nullptr);
    w.LoadInteractive();
    w.resize(800, 600);
    MeasurementEngine& e = w.Engine();
    const QDateTime t0(QDate(2026, 12, 22), QTime(12, 0, 0));
    for (int i = 0; i < rows; ++i) {
        e.Results().AddResultRow(t0.addSecs(i), QStringLiteral("64 Bytes"), false,
                                 static_cast<uint32_t>(i % 50), QString(), false);
        e.History().AddPoint(i % 50, t0.addSecs(i).time());
    }
    w.AutoSizeColumns();
    QApplication::processEvents();
    auto* monitor = w.findChild<PictureBox*>(QStringLiteral("picMonitor"));

    // How late the window's own events come while the run goes on.
    QElapsedTimer sinceTick;
    double latest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        latest = std::max(latest, sinceTick.nsecsElapsed() / 1e6 - 10);
        sinceTick.start();
    });

    const int paintsBefore = monitor->PaintCount();
    QElapsedTimer wall;
    const double cpu0 = CpuUs();
    wall.start();
    sinceTick.start();
    ticker.start(10);
    w.Tool(ToolKey::keyStart)->trigger();
    while ((e.Running() || e.PointInProgress()) && wall.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    const double cpu = CpuUs() - cpu0;
    const double seconds = wall.nsecsElapsed() / 1e9;
    QApplication::processEvents();
    const int measured = e.History().MaxIndex() - rows;
    if (measured != kPoints || e.Figures().failures != 0) {
        std::fprintf(stderr, "bench_window_update: %d of %d points measured, %lld failed\n",
                     measured, kPoints, static_cast<long long>(e.Figures().failures));
        return r;
    }
    r.ok = true;
    r.cpuPerPointUs = cpu / kPoints;
    r.wallPerPointUs = seconds * 1e6 / kPoints;
    r.latestTickMs = latest;
    r.repaintsPerSecond = (monitor->PaintCount() - paintsBefore) / seconds;
    w.close();
    return r;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The window must not touch the user's settings, and needs no display.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window asks at its close whether the unsaved results of the run may
    // go: nobody is there to answer, and they may.
    DialogMessages::SetAnswerer([](const DialogMessages::Box&) { return QMessageBox::Discard; });

    CheckVersion();
    ProfileSettings p = NewProfile();
    p.ProfileName = "Window";
    p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.RecieverQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.MessageDataSize = 64;
    p.MessageDataDescr = "64 Bytes";
    p.MeasureWaitInterval = 0;
    p.NoOfPUT_GET = kPoints;
    p.ShownIntervals = 100;
    SaveProfile(p, QStringLiteral("Window"));
    AppSettings s = NewSettings();
    s.ActiveProfile = "Window";
    SaveSettings(s);

    std::vector<double> smallCpu, largeCpu, smallWall, largeWall;
    double latest = 0, repaints = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const int rows : {100, 100000}) {
            const Run r = Measure(rows);
            if (!r.ok)
                return 1;
            (rows == 100 ? smallCpu : largeCpu).push_back(r.cpuPerPointUs);
            (rows == 100 ? smallWall : largeWall).push_back(r.wallPerPointUs);
            latest = std::max(latest, r.latestTickMs);
            repaints = std::max(repaints, r.repaintsPerSecond);
        }
    }
    const double small = Median(smallCpu), large = Median(largeCpu);
    const double ratio = large / small;
    const auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
    const bool allMet = large <= kCpuTargetUs && ratio <= kRatioTarget &&
                        latest <= kLateTargetMs && repaints <= kRepaintsPerSecond;
    char text[900];
    std::snprintf(
        text, sizeof text,
        "The window in a run of %d points at wait 0 (100 shown points; median of %d runs)\n"
        "  CPU per point, 100 rows      : %7.1f us (baseline; %.0f us of wall time a point)\n"
        "  CPU per point, 100,000 rows  : %7.1f us (target <= %.0f: %s; %.0f us wall)\n"
        "  ratio                        : %7.2f (target <= %.1f: %s)\n"
        "  latest 10 ms timer tick      : %7.1f ms late (target <= %.0f: %s)\n"
        "  graph repaints               : %7.1f a second at most (target <= %.0f: %s)\n",
        kPoints, kRounds, small, Median(smallWall), large, kCpuTargetUs,
        verdict(large <= kCpuTargetUs), Median(largeWall), ratio, kRatioTarget,
        verdict(ratio <= kRatioTarget), latest, kLateTargetMs, verdict(latest <= kLateTargetMs),
        repaints, kRepaintsPerSecond, verdict(repaints <= kRepaintsPerSecond));
    std::fputs(text, stdout);
    if (const char* dir = std::getenv("KAVELIN_BENCH_DIR"); dir && *dir)
        std::ofstream(std::string(dir) + "/bench_window_update.txt") << text;
    return allMet ? 0 : 1;
}
