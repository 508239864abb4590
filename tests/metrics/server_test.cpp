// /metrics over a real TCP connection on loopback.
#include <chrono>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>

#include <QDeadlineTimer>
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
    EXPECT_EQ(RawRequest(loopback.Port(), "POST", "/metrics").status, 405);
}

// What a peer may send and what it gets: anything but GET and HEAD of
// HTTP/1.0 and 1.1 without a body is answered with an error and closed.
TEST_F(MetricsServerTest, RequestsBeyondGetAndHeadAreRefusedByStatus) {
    MetricsServer server(metrics);
    QString error;
    ASSERT_TRUE(server.Listen({QHostAddress(QHostAddress::LocalHost), 0}, &error));
    const QByteArray closing = "Host: x\r\nConnection: close\r\n\r\n";
    struct Case {
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {"GET /metrics HTTP/1.0\r\n\r\n", 200},
        {"GET /metrics HTTP/9.9\r\n" + closing, 505},
        {"GET /metrics HTTP/2\r\n" + closing, 505},
        {"GET /metrics\r\n\r\n", 400},
        {"GET metrics HTTP/1.1\r\n" + closing, 400},
        {"GET /metrics HTTP/1.1\r\nno colon here\r\n\r\n", 400},
        {"DELETE /metrics HTTP/1.1\r\n" + closing, 405},
        {"POST /metrics HTTP/1.1\r\nContent-Length: 2000000000\r\n\r\n", 413},
        {"POST /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 413},
        {"GET /metrics HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"GET /metrics HTTP/1.1\r\nX-Long: " + QByteArray(9000, 'a') + "\r\n\r\n", 431},
        {"GET /metrics HTTP/1.1\r\nX-Endless: " + QByteArray(20000, 'a'), 431},
        {"GET /metrics HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
         "Content-Length: 0\r\n\r\n",
         200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RawExchange(server.Port(), c.request).status, c.status)
            << c.request.left(60).toStdString();

    // HEAD is answered like GET, with the length of the body it leaves out.
    const RawReply head = RawExchange(server.Port(), "HEAD /metrics HTTP/1.1\r\n" + closing);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    const qsizetype at = head.headers.indexOf("content-length: ");
    ASSERT_GE(at, 0) << head.headers.toStdString();
    EXPECT_EQ(head.headers.mid(at + 16).split('\r').first().toLongLong(),
              metrics.Exposition().size());

    // Two requests on one connection get two answers.
    const int fd = RawConnect(server.Port());
    const QByteArray two = "GET /metrics HTTP/1.1\r\n\r\nGET /nothing HTTP/1.1\r\n" + closing;
    ASSERT_EQ(send(fd, two.constData(), static_cast<size_t>(two.size()), 0), two.size());
    QByteArray all;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, n);
    close(fd);
    EXPECT_TRUE(all.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(all.contains("HTTP/1.1 404 Not Found\r\n")) << all.right(200).toStdString();
}

// A peer that opens connections and sends nothing holds at most the cap of
// them, each for the idle time; the others are answered 503 at once.
TEST_F(MetricsServerTest, IdleConnectionsAreCappedAndClosed) {
    HttpEndpoint::Limits limits;
    limits.maxConnections = 8;
    limits.idleMs = 400;
    HttpEndpoint endpoint(
        [](const HttpRequest&, const HttpEndpoint::Reply& reply) { reply({200, "text/plain", "ok"}); },
        limits);
    QString error;
    ASSERT_TRUE(endpoint.Listen({QHostAddress(QHostAddress::LocalHost), 0}, "/metrics", &error));
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i)
        idle.push_back(RawConnect(endpoint.Port()));
    QDeadlineTimer accepted(5000);
    while (endpoint.OpenConnections() < 8 && !accepted.hasExpired())
        std::this_thread::yield();
    EXPECT_EQ(endpoint.OpenConnections(), 8);
    EXPECT_EQ(RawRequest(endpoint.Port(), "GET", "/").status, 503) << "over the cap";
    // A request head that trickles in does not keep a connection open either.
    (void)!send(idle[0], "GET / HT", 8, 0);
    for (int fd : idle) {
        EXPECT_TRUE(RawClosedByServer(fd));
        close(fd);
    }
    while (endpoint.OpenConnections() > 0 && !accepted.hasExpired())
        std::this_thread::yield();
    EXPECT_EQ(RawRequest(endpoint.Port(), "GET", "/").status, 200);
}

// An answer given later, from another thread, reaches its peer; one whose
// peer has gone is dropped without harm.
TEST_F(MetricsServerTest, AnswersComeLaterFromAnotherThread) {
    std::vector<std::thread> answering;
    std::mutex mutex;
    HttpEndpoint endpoint([&](const HttpRequest& request, HttpEndpoint::Reply reply) {
        std::lock_guard lock(mutex);
        answering.emplace_back([reply = std::move(reply), query = request.query] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            reply({200, "text/plain", "late " + query});
        });
    });
    QString error;
    ASSERT_TRUE(endpoint.Listen({QHostAddress(QHostAddress::LocalHost), 0}, "/probe", &error));
    EXPECT_EQ(RawRequest(endpoint.Port(), "GET", "/probe?x=1").body, "late x=1");
    const int gone = RawConnect(endpoint.Port());
    (void)!send(gone, "GET /probe?y HTTP/1.1\r\n\r\n", 25, 0);
    close(gone);
    EXPECT_EQ(RawRequest(endpoint.Port(), "GET", "/probe?z").body, "late z");
    std::lock_guard lock(mutex);
    for (std::thread& t : answering)
        t.join();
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
