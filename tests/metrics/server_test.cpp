// /metrics over a real TCP connection on loopback.
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <QFile>
#include <QSet>
#include <QTcpServer>

#include "metrics/ListenAddress.h"
#include "metrics/MetricsServer.h"
#include "metrics/ProbeMetrics.h"
#include "metrics/PushgatewayClient.h"
#include "metrics/ThreadExit.h"
#include "tests/metrics/RawHttp.h"
#include "tests/net/QtPrinters.h"

namespace {

class MetricsServerTest : public ::testing::Test {
  protected:
    ProbeMetrics metrics{QStringLiteral("2.2.145")};
    ProbeLabels probe{"Loop", "", "Q.IN", "Q.OUT"};
};

TEST_F(MetricsServerTest, ServesTheCurrentExpositionAndNothingElse) {
    QString error;
    MetricsServer loopback(metrics);
    ListenAddress any{QHostAddress(QHostAddress::LocalHost), 0};
    ASSERT_TRUE(loopback.Listen(any, &error)) << error.toStdString();
    ASSERT_NE(loopback.Port(), 0);

    RunEvent run;
    run.probe = probe;
    metrics.RunStarted(run);
    RawReply r = RawRequest(loopback.Port(), "GET", "/metrics");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.headers.contains("content-type: text/plain; version=0.0.4; charset=utf-8"))
        << r.headers.toStdString();
    EXPECT_EQ(r.body, metrics.Exposition());
    EXPECT_TRUE(
        r.body.contains("kavelin_points_total{profile=\"Loop\",qmgr=\"\",sender_queue=\"Q.IN\","
                        "receiver_queue=\"Q.OUT\"} 0\n"));

    PointEvent p;
    p.probe = probe;
    p.responseUs = 412;
    metrics.Point(p);
    metrics.Point(p);
    r = RawRequest(loopback.Port(), "GET", "/metrics");
    EXPECT_TRUE(r.body.contains("receiver_queue=\"Q.OUT\"} 2\n")) << r.body.toStdString();

    EXPECT_EQ(RawRequest(loopback.Port(), "GET", "/").status, 404);
    EXPECT_EQ(RawRequest(loopback.Port(), "GET", "/metrics/more").status, 404);
    EXPECT_NE(RawRequest(loopback.Port(), "POST", "/metrics").status, 200);
}

// The measuring thread may be busy for a whole get; a scrape must not wait for it.
TEST_F(MetricsServerTest, AnswersWhileTheThreadThatMadeItIsBusy) {
    MetricsServer server(metrics);
    QString error;
    ASSERT_TRUE(server.Listen({QHostAddress(QHostAddress::LocalHost), 0}, &error));
    RawReply r;
    std::chrono::milliseconds took{};
    std::thread scraper([&] {
        const auto start = std::chrono::steady_clock::now();
        r = RawRequest(server.Port(), "GET", "/metrics");
        took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // no event loop runs here
    scraper.join();
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(took.count(), 1000);
}

TEST_F(MetricsServerTest, APortInUseIsNamedWithTheReason) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    MetricsServer server(metrics);
    QString error;
    EXPECT_FALSE(
        server.Listen({QHostAddress(QHostAddress::LocalHost), holder.serverPort()}, &error));
    EXPECT_EQ(server.Port(), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.1:%1").arg(holder.serverPort())))
        << error.toStdString();
    EXPECT_TRUE(error.contains("in use")) << error.toStdString();
}

QSet<int> ThreadIdSet() {
    const QList<int> ids = ThreadIds();
    return QSet<int>(ids.begin(), ids.end());
}

// Threads not in `before` that still run code of their own. A thread whose
// kernel exit has begun (PF_EXITING in the flags of its stat line) has run
// all of its thread-local teardown, though /proc may list it a moment longer.
int ThreadsStillRunningBesides(const QSet<int>& before) {
    constexpr unsigned long kExiting = 0x4;
    int running = 0;
    for (int id : ThreadIdSet() - before) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            continue;  // gone meanwhile
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state, ppid, pgrp, session, tty, tpgid, flags.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 7 || (fields[6].toULong() & kExiting) == 0)
            ++running;
    }
    return running;
}

// The server's thread has ended, thread-local teardown included, once the
// server is gone: nothing of it may still run while the program exits.
TEST_F(MetricsServerTest, ItsThreadHasEndedWhenTheServerIsGone) {
    const QSet<int> before = ThreadIdSet();
    int lingering = 0;
    for (int i = 0; i < 100; ++i) {
        {
            MetricsServer server(metrics);
            QString error;
            ASSERT_TRUE(server.Listen({QHostAddress(QHostAddress::LocalHost), 0}, &error));
        }
        if (ThreadsStillRunningBesides(before) != 0)
            ++lingering;
    }
    EXPECT_EQ(lingering, 0) << "of 100 servers";
}

// The same for the thread that the Pushgateway client's network manager starts.
TEST(PushgatewayClientTest, ItsNetworkThreadHasEndedWhenTheClientIsGone) {
    quint16 refusing = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        refusing = probe.serverPort();
    }
    const QUrl gateway(QStringLiteral("http://127.0.0.1:%1").arg(refusing));
    const QSet<int> before = ThreadIdSet();
    int lingering = 0;
    for (int i = 0; i < 30; ++i) {
        {
            PushgatewayClient client(gateway);
            QString error;
            EXPECT_FALSE(client.PushAndWait("Loop", "kavelin_running 1\n", 5000, &error));
            EXPECT_TRUE(error.contains("Connection refused")) << error.toStdString();
        }
        if (ThreadsStillRunningBesides(before) != 0)
            ++lingering;
    }
    EXPECT_EQ(lingering, 0) << "of 30 clients";
}
}  // namespace
