// Heap bytes per measurement point held by the history graph and the result
// table (all ten columns visible, ping off), compared with keeping every cell
// as a text. Exit status 1 when the stored form exceeds 200 bytes per point.
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

#include <QDateTime>
#include <QStringList>

#include "engine/ResultTableModel.h"
#include "engine/clsHistoryMonitor.h"

namespace {

constexpr int kPoints = 1000000;
constexpr double kLimitBytesPerPoint = 200;

// Bytes the process has allocated at this moment: uordblks counts blocks inside the malloc arenas,
// hblkhd those served by mmap. Large vector buffers usually land in the second, so leaving it out
// would hide much of the growth.
size_t HeapInUse() {
    return mallinfo2().uordblks + mallinfo2().hblkhd;
}

struct Figures {
    double bytesPerPoint;
    double seconds;
};

// Runs fill once and divides the net heap growth by kPoints, so fill has to add exactly kPoints
// points. Temporaries freed before it returns do not count, but spare capacity in the containers
// does.
template <typename Fill>
Figures Measure(Fill fill) {
    const size_t before = HeapInUse();
    const auto start = std::chrono::steady_clock::now();
    fill();
    const auto end = std::chrono::steady_clock::now();
    const size_t after = HeapInUse();
    return {static_cast<double>(after - before) / kPoints,
            std::chrono::duration<double>(end - start).count()};
}

}  // namespace

int main() {
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0, 0));
    const QString data = QStringLiteral("Generated Data");

    clsHistoryMonitor history;
    ResultTableModel table;
    // 1023 is ten one bits, one for each column.
    table.ShowColumns(1023);
    const Figures stored = Measure([&] {
        for (int i = 0; i < kPoints; ++i) {
            // Points lie one second apart, so the hh:mm:ss texts repeat after 86,400 points, while
            // ms cycles through 0 to 499.
            const QDateTime t = start.addSecs(i);
            const auto ms = static_cast<uint32_t>(i % 500);
            table.AddResultRow(t, data, i % 2 == 0, ms, QString(), false);
            history.AddPoint(static_cast<int32_t>(ms),
                             t.time().toString(QStringLiteral("hh:mm:ss")));
        }
    });

    // Baseline: the same points as ready-made texts, one per cell.
    std::vector<QStringList> rows;
    std::vector<int32_t> values;
    std::vector<QString> times;
    // Has to follow the first fill, because the cell texts are read back from the table. The table
    // is already allocated by then and cancels out of the difference, but the time includes
    // CellText.
    const Figures texts = Measure([&] {
        for (int i = 0; i < kPoints; ++i) {
            const QDateTime t = start.addSecs(i);
            const int ms = i % 500;
            QStringList row;
            for (int c = 0; c < ResultTableModel::kColumnCount; ++c) {
                row << table.CellText(i, c);
            }
            rows.push_back(std::move(row));
            values.push_back(ms);
            times.push_back(t.time().toString(QStringLiteral("hh:mm:ss")));
        }
    });

    std::printf("points                     : %d\n", kPoints);
    std::printf("stored bytes per point     : %.1f (limit %.0f, ratio to limit %.2f)\n",
                stored.bytesPerPoint, kLimitBytesPerPoint,
                stored.bytesPerPoint / kLimitBytesPerPoint);
    std::printf("text-cell bytes per point  : %.1f\n", texts.bytesPerPoint);
    std::printf("stored / text-cell memory  : %.3f\n", stored.bytesPerPoint / texts.bytesPerPoint);
    // Below 1 means the stored form fills faster than the texts are produced and kept.
    std::printf("stored / text-cell fill time: %.3f\n", stored.seconds / texts.seconds);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory       : %ld KiB (both forms held)\n", usage.ru_maxrss);
    // Keep the baseline alive until it has been measured.
    if (rows.size() != values.size() || times.size() != values.size())
        return 2;
    // Only the stored form decides the result; exactly 200 bytes still passes.
    return stored.bytesPerPoint <= kLimitBytesPerPoint ? 0 : 1;
}
