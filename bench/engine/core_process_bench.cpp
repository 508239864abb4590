// The whole point of a counted run as the program makes it, as a process:
// "kavelin -p Bench -n 32767 -w 0 -f FILE" (its start, every point, the
// results file written and committed, its end), against the bare
// MQPUT+MQGET pair with the same message options, measured in this run.
//
// A point's cost is what a 32767-point process takes beyond a 1-point one,
// divided by the 32766 points more, so the program's start-up (loading Qt and
// the libraries, the hive, the timer resolution) does not count as points.
// Targets: plain at most 2.5 pairs, with --metrics at most 3, with --jsonl at
// most 4. Every run must end with status 0, and its results file (and JSON
// Lines file) must hold every point as a successful one.
#include <algorithm>
#include <cstdio>
#include <fcntl.h>

#include <QCoreApplication>
#include <QDir>

#include "core_BenchSupport.h"
#include "core_ProcessSupport.h"
#include "settings/Paths.h"
#include "settings/ProfileStore.h"

namespace {

constexpr int kPoints = 32767;
constexpr int kRounds = 5;

struct Configuration {
    const char* name;
    double target;
    std::vector<double> pointUs, wholeUs;
};

int JsonLines(const QString& path, int* points) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int lines = 0;
    *points = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        ++lines;
        if (line.contains("\"event\":\"point\""))
            ++*points;
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ScratchHome home;
    CheckVersion();
    ProfileSettings profile = BenchProfile();
    SaveProfile(profile, QStringLiteral("Bench"));
    QDir().mkpath(DataFolder());
    const QString results = QDir(DataFolder()).filePath(QStringLiteral("bench-results.txt"));
    const QString jsonl = QDir(DataFolder()).filePath(QStringLiteral("bench-points.jsonl"));

    Configuration configs[] = {{"plain", 2.5, {}, {}},
                               {"--metrics", 3.0, {}, {}},
                               {"--jsonl", 4.0, {}, {}}};
    std::vector<double> bareUs, handUs;
    QString failure;
    // One counted run of `points`; its wall time in µs, or -1 after a failure.
    const auto run = [&](int config, int points) -> double {
        QStringList args;
        if (config == 1)
            args << QStringLiteral("--metrics")
                 << QStringLiteral("127.0.0.1:%1").arg(FreeLoopbackPort());
        if (config == 2) {
            QFile::remove(jsonl);
            args << QStringLiteral("--jsonl") << jsonl;
        }
        QFile::remove(results);
        args << QStringLiteral("-p") << QStringLiteral("Bench") << QStringLiteral("-n")
             << QString::number(points) << QStringLiteral("-w") << QStringLiteral("0")
             << QStringLiteral("-f") << results;
        ProgramProcess process(args);
        const ProcessRun r = process.Wait();
        const FileRows rows = CountRows(results);
        if (!r.ok || rows.rows != points || rows.measured != points) {
            failure = QStringLiteral("%1 run of %2 points: status %3, %4 rows, %5 of them points")
                          .arg(QString::fromLatin1(configs[config].name))
                          .arg(points)
                          .arg(r.status)
                          .arg(rows.rows)
                          .arg(rows.measured);
            return -1;
        }
        if (config == 2) {
            int measured = 0;
            const int lines = JsonLines(jsonl, &measured);
            if (lines != points + 2 || measured != points) {
                failure = QStringLiteral("--jsonl run of %1 points: %2 lines, %3 points")
                              .arg(points)
                              .arg(lines)
                              .arg(measured);
                return -1;
            }
        }
        return r.wallUs;
    };

    for (int round = 0; round < kRounds && failure.isEmpty(); ++round) {
        bareUs.push_back(BarePairNanos(profile, kPoints) / 1000);
        handUs.push_back(ThreadRoundTripNanos(kPoints) / 1000);
        for (int c = 0; c < 3 && failure.isEmpty(); ++c) {
            const double one = run(c, 1);
            const double all = one < 0 ? -1 : run(c, kPoints);
            if (all < 0)
                break;
            configs[c].pointUs.push_back((all - one) / (kPoints - 1));
            configs[c].wholeUs.push_back(all / kPoints);
        }
    }
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "bench_engine_process: %s\n", qPrintable(failure));
        return 1;
    }
    if (*std::min_element(bareUs.begin(), bareUs.end()) <= 0) {
        std::fprintf(stderr, "bench_engine_process: the built-in queue manager did not serve\n");
        return 1;
    }
    const double bare = Median(bareUs);
    bool allMet = true;
    std::string text;
    char line[600];
    std::snprintf(line, sizeof line,
                  "Counted runs of %d points at wait 0 as processes (built-in queue manager,\n"
                  "%d-byte messages, all columns; median of %d rounds)\n"
                  "  bare MQPUT+MQGET, same options : %7.2f us per pair (baseline)\n"
                  "  thread round trip (context)    : %7.2f us: no point that goes to another\n"
                  "      thread and back costs less than %.2f pairs on these processors\n",
                  kPoints, profile.MessageDataSize, kRounds, bare, Median(handUs),
                  (bare + Median(handUs)) / bare);
    text += line;
    for (const Configuration& c : configs) {
        const double point = Median(c.pointUs);
        const double ratio = point / bare;
        const bool met = ratio <= c.target;
        allMet = allMet && met;
        const auto [lo, hi] = std::minmax_element(c.pointUs.begin(), c.pointUs.end());
        std::snprintf(line, sizeof line,
                      "  point, %-10s              : %7.2f us  ratio %.2f (target <= %.1f: %s)\n"
                      "      min %.2f max %.2f us; whole process / points %.2f us\n",
                      c.name, point, ratio, c.target, met ? "met" : "MISSED", *lo, *hi,
                      Median(c.wholeUs));
        text += line;
    }
    Report("bench_engine_process", text);
    return allMet ? 0 : 1;
}
