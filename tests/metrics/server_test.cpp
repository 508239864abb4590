// /metrics over a real TCP connection on loopback.
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpServer>

#include "metrics/ListenAddress.h"
#include "metrics/MetricsServer.h"
#include "metrics/ProbeMetrics.h"
#include "tests/net/QtPrinters.h"

namespace {

struct Reply {
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// A plain blocking HTTP/1.1 request, independent of any Qt event loop; the
// answer ends after Content-Length bytes of body.
Reply Request(quint16 port, const QByteArray& method, const QByteArray& path) {
    Reply r;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return r;
    }
    const QByteArray request =
        method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    (void)!write(fd, request.constData(), static_cast<size_t>(request.size()));
    QByteArray all;
    char buffer[4096];
    qsizetype split = -1;
    qsizetype length = -1;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        all.append(buffer, n);
        if (split < 0 && (split = all.indexOf("\r\n\r\n")) >= 0) {
            r.headers = all.left(split).toLower();
            const qsizetype at = r.headers.indexOf("content-length:");
            length = at < 0 ? 0 : r.headers.mid(at + 15).split('\r').first().trimmed().toLongLong();
        }
        if (split >= 0 && all.size() - split - 4 >= length)
            break;
    }
    close(fd);
    if (!all.startsWith("HTTP/1.") || split < 0)
        return r;
    r.status = all.mid(9, 3).toInt();
    r.body = all.mid(split + 4, length);
    return r;
}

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

    metrics.RunStarted(probe);
    Reply r = Request(loopback.Port(), "GET", "/metrics");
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
    r = Request(loopback.Port(), "GET", "/metrics");
    EXPECT_TRUE(r.body.contains("receiver_queue=\"Q.OUT\"} 2\n")) << r.body.toStdString();

    EXPECT_EQ(Request(loopback.Port(), "GET", "/").status, 404);
    EXPECT_EQ(Request(loopback.Port(), "GET", "/metrics/more").status, 404);
    EXPECT_NE(Request(loopback.Port(), "POST", "/metrics").status, 200);
}

// The measuring thread may be busy for a whole get; a scrape must not wait for it.
TEST_F(MetricsServerTest, AnswersWhileTheThreadThatMadeItIsBusy) {
    MetricsServer server(metrics);
    QString error;
    ASSERT_TRUE(server.Listen({QHostAddress(QHostAddress::LocalHost), 0}, &error));
    Reply r;
    std::chrono::milliseconds took{};
    std::thread scraper([&] {
        const auto start = std::chrono::steady_clock::now();
        r = Request(server.Port(), "GET", "/metrics");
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
