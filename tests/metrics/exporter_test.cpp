// kavelin --exporter: probes on request, as a real Prometheus scrapes them
// through the relabelling of the shipped example, and its answers to
// requests that cannot be served.
#include <csignal>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>

#include "settings/Paths.h"
#include "settings/ProfileStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/metrics/RawHttp.h"
#include "tests/metrics/ServerProcess.h"
#include "tests/net/QtPrinters.h"

namespace {

// "Waits": every get waits its full second on an empty queue, then fails.
void StoreWaitingProfile() {
    QDir().mkpath(ConfigFolder() + "/qmgrs");
    QFile f(ConfigFolder() + "/qmgrs/QMT.mqsc");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("DEFINE QLOCAL(EMPTY.QUEUE)\n");
    f.close();
    ProfileSettings p = *LoadProfile("Loop");
    p.ProfileName = "Waits";
    p.QueueManager = "QMT";
    p.SenderQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";
    p.RecieverQueue = "EMPTY.QUEUE";
    p.WaitInterval = 1;
    p.HaltOnError = false;
    ASSERT_TRUE(SaveProfile(p, "Waits"));
}

class ExporterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        StoreLoopProfile(5);
        StoreWaitingProfile();
    }
    void SetUp() override {
        port = FreePort();
        // The gets of "Waits" wait on the monotonic clock, which a faked
        // clock (libfaketime, for runs at a chosen hour) must leave alone:
        // it would move the deadline but not the kernel's wait.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
        exporter.setProcessEnvironment(env);
        exporter.start(Kavelin(), {"--exporter", QStringLiteral("127.0.0.1:%1").arg(port)});
        ASSERT_TRUE(exporter.waitForStarted());
        QDeadlineTimer deadline(30000);
        while (RawRequest(port, "GET", "/metrics").status != 200 && !deadline.hasExpired())
            exporter.waitForFinished(50);
        ASSERT_EQ(RawRequest(port, "GET", "/metrics").status, 200);
    }
    void TearDown() override {
        if (exporter.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(exporter.processId()), SIGTERM);
        EXPECT_TRUE(exporter.waitForFinished(30000));
        EXPECT_EQ(exporter.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(exporter.exitCode(), 0);
        const QByteArray said = exporter.readAllStandardError();
        EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    }
    QByteArray Probe(const QByteArray& query) {
        return RawRequest(port, "GET", "/probe?" + query).body;
    }

    quint16 port = 0;
    QProcess exporter;
};

TEST_F(ExporterTest, AProbeAnswersWithTheFiguresOfItsOwnPoints) {
    const QByteArray first = Probe("profile=Loop&points=5");
    const QStringList loop = {"profile=\"Loop\""};
    EXPECT_EQ(SampleValue(first, "probe_success", {}).value_or(-1), 1) << first.toStdString();
    EXPECT_GT(SampleValue(first, "probe_duration_seconds", {}).value_or(0), 0);
    EXPECT_EQ(SampleValue(first, "kavelin_points_total", loop), 5.0) << first.toStdString();
    EXPECT_EQ(SampleValue(first, "kavelin_response_time_seconds_count", loop), 5.0);
    EXPECT_EQ(SampleValue(first, "kavelin_failed_points_total", loop), 0.0);
    EXPECT_EQ(SampleValue(first, "kavelin_build_info", {"library=\"built-in\""}), 1.0);
    // A probe's figures are its own: the second does not add to the first.
    const QByteArray second = Probe("profile=Loop");
    EXPECT_EQ(SampleValue(second, "kavelin_points_total", loop), 1.0) << second.toStdString();

    // A probe whose get fails says so, with the reason.
    const QByteArray failing = Probe("profile=Waits");
    EXPECT_EQ(SampleValue(failing, "probe_success", {}), 0.0) << failing.toStdString();
    EXPECT_EQ(SampleValue(failing, "kavelin_failures_total",
                          {"stage=\"get\"", "reason=\"2033\"", "reason_name=\"MQRC_NO_MSG_AVAILABLE\""}),
              1.0)
        << failing.toStdString();

    const QByteArray own = RawRequest(port, "GET", "/metrics").body;
    EXPECT_EQ(SampleValue(own, "kavelin_exporter_probes_total", {"profile=\"Loop\"", "success=\"1\""}),
              2.0)
        << own.toStdString();
    EXPECT_EQ(SampleValue(own, "kavelin_exporter_probes_total", {"profile=\"Waits\"", "success=\"0\""}),
              1.0);
}

TEST_F(ExporterTest, RequestsThatCannotBeServedGetAOneLineReason) {
    struct Case {
        QByteArray query;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"profile=Nope", 400, "unknown profile \"Nope\"\n"},
        {"profile=No%0Aline%1b", 400, "unknown profile \"No\\x0aline\\x1b\"\n"},
        {"", 400, "give one profile: /probe?profile=NAME\n"},
        {"profile=Loop&profile=Waits", 400, "give one profile: /probe?profile=NAME\n"},
        {"profile=Loop&points=0", 400, "points must be a whole number from 1 to 100\n"},
        {"profile=Loop&points=101", 400, "points must be a whole number from 1 to 100\n"},
        {"profile=Loop&points=2x", 400, "points must be a whole number from 1 to 100\n"},
    };
    for (const Case& c : cases) {
        const RawReply r = RawRequest(port, "GET", "/probe?" + c.query);
        EXPECT_EQ(r.status, c.status) << c.query.toStdString();
        EXPECT_EQ(r.body, c.body) << c.query.toStdString();
    }
    EXPECT_EQ(RawRequest(port, "GET", "/").status, 404);
    EXPECT_EQ(RawRequest(port, "POST", "/probe?profile=Loop").status, 405);
    const QByteArray own = RawRequest(port, "GET", "/metrics").body;
    EXPECT_EQ(SampleValue(own, "kavelin_exporter_refused_total", {"reason=\"unknown_profile\""}),
              2.0);
    EXPECT_EQ(SampleValue(own, "kavelin_exporter_refused_total", {"reason=\"bad_request\""}), 5.0);
}

// Probes of one profile wait for each other; another profile's probe does
// not wait for them. "Waits" takes a second a point.
TEST_F(ExporterTest, ProfilesAreProbedSideBySideAndEachOneInTurn) {
    struct Answer {
        std::thread thread;
        RawReply reply;
        std::chrono::steady_clock::time_point at;
    };
    const auto start = std::chrono::steady_clock::now();
    const auto ask = [&](Answer& a, const QByteArray& query) {
        a.thread = std::thread([&a, query, this] {
            a.reply = RawRequest(port, "GET", "/probe?" + query);
            a.at = std::chrono::steady_clock::now();
        });
    };
    Answer waits1, waits2, loop;
    ask(waits1, "profile=Waits");
    ask(waits2, "profile=WAITS");  // the same profile, whatever the case
    // Both Waits probes are queued before this one; it still comes first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ask(loop, "profile=Loop&points=3");
    for (Answer* a : {&waits1, &waits2, &loop})
        a->thread.join();
    for (Answer* a : {&waits1, &waits2, &loop})
        EXPECT_EQ(a->reply.status, 200);
    const auto seconds = [&](const Answer& a) {
        return std::chrono::duration<double>(a.at - start).count();
    };
    const double first = std::min(seconds(waits1), seconds(waits2));
    const double second = std::max(seconds(waits1), seconds(waits2));
    std::printf("Loop answered after %.3f s, Waits after %.3f s and %.3f s\n", seconds(loop),
                first, second);
    EXPECT_LT(seconds(loop), first) << "Loop did not wait for Waits";
    EXPECT_GE(second - first, 0.9) << "the second Waits probe waited for the first";
}

// Prometheus' time-out for the scrape bounds the probe: no point starts
// after it, and the probe says it did not succeed.
TEST_F(ExporterTest, TheScrapeTimeOutEndsAProbeEarly) {
    const QByteArray request =
        "GET /probe?profile=Waits&points=20 HTTP/1.1\r\nHost: x\r\n"
        "X-Prometheus-Scrape-Timeout-Seconds: 2.5\r\n\r\n";
    const RawReply r = RawExchange(port, request);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(SampleValue(r.body, "probe_success", {}), 0.0);
    const double took = SampleValue(r.body, "probe_duration_seconds", {}).value_or(0);
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 4.5) << "20 points would take 20 s";
    const double failed = SampleValue(r.body, "kavelin_failed_points_total", {}).value_or(0);
    EXPECT_GE(failed, 1);
    EXPECT_LE(failed, 3) << r.body.toStdString();
}

// Beyond loopback the exporter says on standard error that it answers anyone;
// an address that cannot be served ends it with status 1.
TEST(ExporterStart, ItNamesItsExposureAndAnAddressItCannotServe) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const Result busy =
        RunKavelin({"--exporter", QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_EQ(busy.err, QStringLiteral("kavelin: cannot serve the exporter on 127.0.0.1:%1: The "
                                       "bound address is already in use\n")
                            .arg(taken.serverPort()));
    EXPECT_EQ(RunKavelin({"--exporter", "probe.example:9465"}).exitCode, 2);

    const quint16 port = FreePort();
    QProcess exporter;
    exporter.start(Kavelin(), {"--exporter", QStringLiteral("0:%1").arg(port)});
    ASSERT_TRUE(exporter.waitForStarted());
    QDeadlineTimer deadline(30000);
    while (RawRequest(port, "GET", "/metrics").status != 200 && !deadline.hasExpired())
        exporter.waitForFinished(50);
    ::kill(static_cast<pid_t>(exporter.processId()), SIGTERM);
    ASSERT_TRUE(exporter.waitForFinished(30000));
    EXPECT_EQ(exporter.exitCode(), 0);
    const QString said = QString::fromUtf8(exporter.readAllStandardError());
    EXPECT_EQ(said, QStringLiteral("kavelin: the exporter listens on 0.0.0.0:%1, beyond loopback: "
                                   "anyone who reaches it reads the profile, queue manager and "
                                   "queue names, without authentication\n")
                        .arg(port));
}

}  // namespace
