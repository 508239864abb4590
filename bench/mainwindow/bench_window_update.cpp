// What one measurement point costs the window: a new table row selected and
// scrolled into view, the graph redrawn with 100 shown points, the scale and
// the statistics labels, and the repaint that follows. Measured with 100 rows
// in the table and with 100,000; the second may cost at most 1.5 times the
// first. The table and the graph are the window's own; no queue manager runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include "engine/MeasurementEngine.h"
#include "engine/ResultTableModel.h"
#include "engine/StatisticsText.h"
#include "engine/clsHistoryMonitor.h"
#include "engine/mainwindow/frmMain.h"

namespace {

constexpr int kShown = 100;
constexpr int kTimed = 300;
constexpr int kRounds = 5;

// The view side of a point, in the order the measurement cycle calls it.
void OnePointUpdate(frmMain& w, const QDateTime& t, uint32_t rt) {
    MeasurementEngine& e = w.Engine();
    e.Results().AddResultRow(t, QStringLiteral("64 Bytes"), false, rt, QString(), false);
    w.SelectLastRow();
    clsHistoryMonitor& h = e.History();
    h.AddPoint(static_cast<int32_t>(rt), t.time().toString(QStringLiteral("hh:mm:ss")));
    const int first = std::max(0, h.MaxIndex() - kShown);
    w.SetScrollBar(0, first, first);
    h.RefreshHistory(first);
    w.RefreshToolTip();
    e.DrawYScale();
    w.SetStatistics(MsText(h.MaxValue()), MsText(h.MinValue()), AverageText(h.GetAverage()));
    QApplication::processEvents();  // layout and paint, as the event loop would
}

// Microseconds per point update with `rows` rows already in the table.
double Measure(int rows) {
    frmMain w(nullptr);
    w.resize(800, 600);
    w.show();
    MeasurementEngine& e = w.Engine();
    e.ShowResultColumns();
    e.History().setXIntervals(kShown);
    const QDateTime t0(QDate(2026, 12, 22), QTime(12, 0, 0));
    for (int i = 0; i < rows; ++i) {
        e.Results().AddResultRow(t0.addSecs(i), QStringLiteral("64 Bytes"), false,
                                 static_cast<uint32_t>(i % 50), QString(), false);
        e.History().AddPoint(i % 50, t0.addSecs(i).time().toString(QStringLiteral("hh:mm:ss")));
    }
    w.AutoSizeColumns();
    QApplication::processEvents();
    for (int i = 0; i < 20; ++i)
        OnePointUpdate(w, t0.addSecs(rows + i), 7);  // warm up

    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTimed; ++i)
            OnePointUpdate(w, t0.addSecs(rows + 20 + r * kTimed + i),
                           static_cast<uint32_t>(3 + (i * 7) % 40));
        const std::chrono::duration<double, std::micro> d =
            std::chrono::steady_clock::now() - start;
        rounds.push_back(d.count() / kTimed);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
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

    const double small = Measure(100);
    const double large = Measure(100000);
    const double ratio = large / small;
    char text[512];
    std::snprintf(text, sizeof text,
                  "window update per point, %d shown points (median of %d x %d):\n"
                  "  100 rows      : %.1f us (baseline)\n"
                  "  100,000 rows  : %.1f us\n"
                  "  ratio         : %.2f (target <= 1.5) %s\n",
                  kShown, kRounds, kTimed, small, large, ratio, ratio <= 1.5 ? "ok" : "OVER");
    std::fputs(text, stdout);
    if (const char* dir = std::getenv("KAVELIN_BENCH_DIR"); dir && *dir)
        std::ofstream(std::string(dir) + "/bench_window_update.txt") << text;
    return ratio <= 1.5 ? 0 : 1;
}
