// AMQP 1.0 across a link that delays each direction by 10 ms: the broker in
// namespace B, the tests and the kavelin program in namespace A.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "tests/amqp/AmqpTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kOneWayMs = 10;
// Points of the twenty that a busy machine may slow beyond one round trip plus 15 ms.
constexpr size_t kSlowPointsAllowed = 3;

TEST(AmqpNetlab, EveryPointOfATwentyPointRunIsOneNetworkRoundTripPlusTheBroker) {
    SaveAmqpProfile("Remote", "/queue/kv.remote");
    // A point needs the message to cross the link and come back: no point can
    // beat the link's own least round trip, which wirefilter does not keep to
    // twice the delay (19.3 ms seen at 10 ms each way). Measured here, with a
    // millisecond of slack for the difference between ping's clock and ours.
    const double linkMs = LinkMinimumRttMs(QString::fromStdString((*g_lab)["address"]));
    ASSERT_GT(linkMs, kOneWayMs) << "the link does not delay";
    const double floorMs = linkMs - 1.0;
    std::printf("link: least round trip %.3f ms of 100 pings\n", linkMs);
    const QString file = QDir::tempPath() + "/remote.txt";
    const QString jsonl = QDir::tempPath() + "/remote.jsonl";
    QProcess p;
    p.start(KavelinProgram(),
            {"--jsonl", jsonl, "-p", "Remote", "-n", "20", "-w", "100", "-f", file});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList rows = ResultRows(file);
    ASSERT_EQ(rows.size(), 20) << rows.join('\n').toStdString();
    // A busy machine adds milliseconds to single points (31 and 35 ms seen
    // while other tests ran, now and then more), not to most of them: a point
    // with a round trip too many would take 40 ms. Whole milliseconds of ticks
    // can show a round trip up to 1 ms short.
    std::vector<int> times;
    for (const QString& row : rows) {
        const int ms = RowMs(row);
        EXPECT_GE(ms, static_cast<int>(floorMs) - 1) << row.toStdString() << ", link " << linkMs;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    EXPECT_LE(times[times.size() / 2], 2 * kOneWayMs + 10) << rows.join('\n').toStdString();
    EXPECT_LE(times[times.size() - 1 - kSlowPointsAllowed], 2 * kOneWayMs + 15)
        << rows.join('\n').toStdString();

    // The microsecond figures of the same points lie in the same range.
    QFile lines(jsonl);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    std::vector<int64_t> micros;
    for (const QByteArray& line : lines.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value("event").toString() == "point")
            micros.push_back(event.value("response_us").toInteger());
    }
    ASSERT_EQ(micros.size(), 20u);
    for (const int64_t us : micros)
        EXPECT_GE(us, floorMs * 1000) << "link " << linkMs << " ms";
    std::sort(micros.begin(), micros.end());
    EXPECT_LE(micros[micros.size() / 2], (2 * kOneWayMs + 10) * 1000);
    EXPECT_LE(micros[micros.size() - 1 - kSlowPointsAllowed], (2 * kOneWayMs + 15) * 1000);
}

TEST(AmqpNetlab, ALinkCutForFiveSecondsFailsPointsBrieflyAndMeasuringResumes) {
    constexpr int kWaitSeconds = 2;
    clsMQ mq;
    Configure(mq, {.queue = "/queue/kv.cut", .waitSeconds = kWaitSeconds});
    const std::string data(100, 'c');
    ASSERT_EQ(PutGet(mq, data), 0) << mq.LastFault().toStdString();

    struct Point {
        int32_t reason;
        double ms;
        double at;  // ms since the cut
    };
    std::vector<Point> points;
    ASSERT_EQ(g_lab->Command("cut"), "cut");
    const auto cutAt = Clock::now();
    bool mended = false;
    // Points every 200 ms through the cut and for up to 20 s after it, until
    // three in a row succeed.
    for (int okInARow = 0; okInARow < 3 && MsSince(cutAt) < 25000;) {
        if (!mended && MsSince(cutAt) >= 5000) {
            ASSERT_EQ(g_lab->Command("mend"), "mended");
            mended = true;
        }
        const auto t0 = Clock::now();
        const int32_t reason = PutGet(mq, data);
        points.push_back({reason, MsSince(t0), MsSince(cutAt)});
        okInARow = reason == 0 && mended ? okInARow + 1 : 0;
        QThread::msleep(200);
    }
    if (!mended)
        g_lab->Command("mend");

    std::string seen;
    int failed = 0;
    for (const Point& pt : points) {
        seen += std::to_string(pt.reason) + " after " + std::to_string(int(pt.ms)) + " ms at " +
                std::to_string(int(pt.at)) + " ms\n";
        EXPECT_LE(pt.ms, kWaitSeconds * 1000 + 5000) << "a point hung:\n" << seen;
        if (pt.reason != 0) {
            ++failed;
            EXPECT_TRUE(pt.reason == 2009 || pt.reason == 2059 || pt.reason == 2033) << seen;
        }
    }
    EXPECT_GE(failed, 1) << "the cut went unnoticed:\n" << seen;
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points.back().reason, 0) << "no recovery:\n" << seen;
    // What arrived late after the cut was dropped, not taken for a reply.
    std::string got;
    EXPECT_EQ(PutGet(mq, "after the cut", &got), 0);
    EXPECT_EQ(got, "after the cut");
}

}  // namespace

int main(int argc, char** argv) {
    return RunWithLab(argc, argv, "delayed", kOneWayMs);
}
