// The kavelin program with its figures for a fleet: JSON Lines of counted
// runs, a real Prometheus scraping a scheduled run, a real Pushgateway
// receiving pushes, and input that cannot be used. Every server runs on
// loopback on a free port with its own data folder and is stopped at the end.
#include <csignal>
#include <sys/resource.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/ProfileStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/metrics/RawHttp.h"
#include "tests/metrics/ServerProcess.h"
#include "tests/net/QtPrinters.h"

namespace {

// The tests share one folder and one stored profile, so each test uses file names of its own
// there. A new test that reused points.jsonl would add to the events that another test counts.
class ServersTest : public ::testing::Test {
  protected:
    // Runs once, before the first test. The push test depends on the 5: it takes it as the number
    // of points between autosaves.
    static void SetUpTestSuite() { StoreLoopProfile(5); }
    QString dir = QDir::tempPath();
    const QStringList probeLabels = {"profile=\"Loop\"", "qmgr=\"\"",
                                     "sender_queue=\"SYSTEM.DEFAULT.LOCAL.QUEUE\"",
                                     "receiver_queue=\"SYSTEM.DEFAULT.LOCAL.QUEUE\""};
};

TEST_F(ServersTest, CountedRunsWriteJsonLinesThatMatchTheirResultsFiles) {
    const QString jsonl = dir + "/points.jsonl";
    const QString good = dir + "/good.txt";
    const QString bad = dir + "/bad.txt";
    Result r = RunKavelin({"--jsonl", jsonl, "-p", "Loop", "-n", "20", "-w", "0", "-f", good});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // The second run appends to the same file; its sender queue does not exist.
    r = RunKavelin(
        {"--jsonl", jsonl, "-p", "Loop", "-n", "3", "-w", "0", "-f", bad, "-s", "NO.SUCH.QUEUE"});
    EXPECT_EQ(r.exitCode, 1) << "no point succeeded";

    const std::vector<QJsonObject> events = JsonLines(jsonl);
    ASSERT_EQ(events.size(), 2u + 20u + 2u + 3u);
    const QStringList goodRows = ResultRows(good);
    ASSERT_EQ(goodRows.size(), 20);
    EXPECT_EQ(events.front()["event"].toString(), "run_start");
    EXPECT_EQ(events.front()["planned_points"].toInt(), 20);
    for (int i = 0; i < 20; ++i) {
        const QJsonObject& point = events[static_cast<size_t>(i) + 1];
        ASSERT_EQ(point["event"].toString(), "point") << i;
        // "2026-12-22, 07:39:36, 0 ms, ..." against the same point's figures
        const QStringList cells = goodRows[i].split(", ");
        EXPECT_EQ(cells[2], QString::number(point["response_ms"].toInt()) + " ms") << i;
        EXPECT_GE(point["response_us"].toInt(), 1) << i;
        EXPECT_LT(point["response_us"].toInt(), (point["response_ms"].toInt() + 1) * 1000) << i;
        EXPECT_EQ(point["bytes"].toInt(), 64);
        EXPECT_EQ(point["profile"].toString(), "Loop");
        EXPECT_EQ(point["sender_queue"].toString(), "SYSTEM.DEFAULT.LOCAL.QUEUE");
        EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$)")
                        .match(point["time"].toString())
                        .hasMatch())
            << point["time"].toString().toStdString();
        // The table shows the local time of the same instant (to the second:
        // the parser would round the microseconds to milliseconds).
        const QDateTime utc =
            QDateTime::fromString(point["time"].toString().left(19) + "Z", Qt::ISODate);
        EXPECT_EQ(cells[1], utc.toLocalTime().toString("hh:mm:ss")) << i;
    }
    const QJsonObject& end = events[21];
    EXPECT_EQ(end["event"].toString(), "run_end");
    EXPECT_EQ(end["points"].toInt(), 20);
    EXPECT_EQ(end["statistics"].toObject()["count"].toInt(), 20);
    EXPECT_GE(end["statistics"].toObject()["p999_us"].toInt(),
              end["statistics"].toObject()["p50_us"].toInt());

    const QStringList badRows = ResultRows(bad);
    ASSERT_EQ(badRows.size(), 3);
    EXPECT_EQ(CountEvents(events, "failure"), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject& f = events[23 + static_cast<size_t>(i)];
        EXPECT_EQ(f["event"].toString(), "failure");
        EXPECT_EQ(f["stage"].toString(), "check");
        EXPECT_EQ(f["reason"].toInt(), 2085);
        EXPECT_EQ(f["reason_name"].toString(), "MQRC_UNKNOWN_OBJECT_NAME");
        EXPECT_TRUE(badRows[i].contains("Error while checking connection : Reason : 2085"))
            << badRows[i].toStdString();
    }
    EXPECT_EQ(events.back()["event"].toString(), "run_end");
    EXPECT_EQ(events.back()["failures"].toInt(), 3);
}

TEST_F(ServersTest, InputThatCannotBeUsedIsNamedAndTheRunIsUnaffected) {
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const quint16 nobody = FreePort();
    QFile plain(dir + "/plain-file");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        QStringList options;
        QString said;
        bool inResults = false;  // also a program message of the run
    };
    const Case cases[] = {
        {{"--metrics", QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())},
         QStringLiteral("cannot serve /metrics on 127.0.0.1:%1: The bound address is already in use")
             .arg(taken.serverPort()),
         true},
        {{"--metrics", "metrics.example:9464"},
         "unusable metrics address \"metrics.example:9464\"",
         true},
        {{"--pushgateway", "gateway:9091"}, "unusable Pushgateway URL \"gateway:9091\""},
        {{"--pushgateway", "gate://probe:s3cret@gw:9091"},
         "unusable Pushgateway URL \"gate://gw:9091\": only http and https"},
        {{"--pushgateway", QStringLiteral("http://probe:s3cret@127.0.0.1:%1").arg(nobody),
          "--push-instance", "rack 7"},
         QStringLiteral("push to http://127.0.0.1:%1/metrics/job/kavelin/instance/rack 7/profile/"
                        "Loop failed: Connection refused")
             .arg(nobody)},
        {{"--jsonl", dir + "/plain-file/points.jsonl"},
         "cannot open the JSON Lines file " + dir + "/plain-file/points.jsonl: Not a directory"},
    };
    for (const Case& c : cases) {
        const QString file = dir + "/unaffected.txt";
        QFile::remove(file);
        const Result r =
            RunKavelin(c.options + QStringList{"-p", "Loop", "-n", "6", "-w", "0", "-f", file});
        EXPECT_EQ(r.exitCode, 0) << c.options.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("kavelin: " + c.said)) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char(10)), 1) << "named once: " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("s3cret")) << r.err.toStdString();
        QStringList rows = ResultRows(file);
        if (c.inResults) {
            ASSERT_FALSE(rows.isEmpty());
            EXPECT_TRUE(rows.first().contains(c.said)) << rows.first().toStdString();
            rows.removeFirst();
        }
        EXPECT_EQ(rows.size(), 6) << c.options.join(' ').toStdString();
        for (const QString& row : rows)
            EXPECT_TRUE(row.contains(", Generated, No, ")) << row.toStdString();
    }

    // A folder from the settings that cannot take the file.
    AppSettings s = *LoadSettings();
    s.JsonLinesFolder = dir + "/plain-file";
    SaveSettings(s);
    const QString file = dir + "/unaffected.txt";
    const Result r = RunKavelin({"-p", "Loop", "-n", "2", "-w", "0", "-f", file});
    s.JsonLinesFolder = "";
    SaveSettings(s);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(
        r.err.startsWith("kavelin: cannot open the JSON Lines file " + dir + "/plain-file/Loop "))
        << r.err.toStdString();
    EXPECT_EQ(ResultRows(file).size(), 2);
}

// The Pushgateway asks for a login, which the URL carries and no text repeats.
TEST_F(ServersTest, PushesKeepAGroupPerInstanceAndSayHowEachRunWent) {
    QTemporaryDir data;
    QFile web(data.filePath("web.yml"));
    ASSERT_TRUE(web.open(QIODevice::WriteOnly));
    web.write("basic_auth_users:\n"
              "  probe: $2b$04$o2hqJYmilnUMcXtxQJxKn.4bVOKL1J.JEVy6z/NSiSZIL12uaTkPG\n");
    web.close();
    const QByteArray login = "Basic " + QByteArray("probe:s3cret").toBase64();
    const quint16 port = FreePort();
    const QString plain = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString gateway = QStringLiteral("http://probe:s3cret@127.0.0.1:%1").arg(port);
    Server pushgateway(
        "prometheus-pushgateway",
        {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
         "--web.config.file=" + web.fileName(),
         "--persistence.file=" + data.filePath("pushgateway.data"), "--log.level=warn"},
        plain + "/-/ready", login);
    ASSERT_TRUE(pushgateway.Ready()) << pushgateway.Output().toStdString();
    const auto held = [&] { return HttpGet(plain + "/metrics", 5000, login).body; };
    const auto group = [](const char* instance) {
        return QStringList{"job=\"kavelin\"", QStringLiteral("instance=\"%1\"").arg(instance),
                           "profile=\"Loop\"", "sender_queue=\"SYSTEM.DEFAULT.LOCAL.QUEUE\""};
    };
    // A run whose every point fails ends with status 1 and says why.
    const auto run = [&](const QStringList& options) {
        const Result r = RunKavelin(QStringList{"--pushgateway", gateway} + options);
        const bool failing = options.contains("NO.SUCH.QUEUE");
        EXPECT_EQ(r.exitCode, failing ? 1 : 0);
        if (failing)
            EXPECT_TRUE(r.err.startsWith("kavelin: no point succeeded")) << r.err.toStdString();
        else
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    };

    // Two machines measure with the same profile: each keeps its group.
    run({"--push-instance", "east", "-p", "Loop", "-n", "7", "-w", "0", "-f", dir + "/east.txt"});
    run({"--push-instance", "west", "-p", "Loop", "-n", "3", "-w", "0", "-f", dir + "/west.txt",
         "-s", "NO.SUCH.QUEUE"});
    QByteArray text = held();
    EXPECT_EQ(SampleValue(text, "kavelin_points_total", group("east")), 7.0) << text.toStdString();
    EXPECT_EQ(SampleValue(text, "kavelin_run_points", group("east")), 7.0);
    EXPECT_EQ(SampleValue(text, "kavelin_run_success", group("east")), 1.0);
    EXPECT_EQ(SampleValue(text, "kavelin_running", group("east")), 0.0);
    const double started = *SampleValue(text, "kavelin_run_start_timestamp_seconds", group("east"));
    EXPECT_GE(*SampleValue(text, "kavelin_run_end_timestamp_seconds", group("east")), started);
    const QStringList west = {"instance=\"west\"", "sender_queue=\"NO.SUCH.QUEUE\""};
    EXPECT_EQ(SampleValue(text, "kavelin_run_failed_points", west), 3.0) << text.toStdString();
    EXPECT_EQ(SampleValue(text, "kavelin_run_success", west), 0.0);
    EXPECT_EQ(SampleValue(text, "kavelin_failures_total",
                          west + QStringList{"reason_name=\"MQRC_UNKNOWN_OBJECT_NAME\""}),
              3.0);
    const double westStarted = *SampleValue(text, "kavelin_run_start_timestamp_seconds", west);

    // The next night fails the same way: the run's figures say so again.
    run({"--push-instance", "west", "-p", "Loop", "-n", "3", "-w", "0", "-f", dir + "/west.txt",
         "-s", "NO.SUCH.QUEUE"});
    text = held();
    EXPECT_EQ(SampleValue(text, "kavelin_run_failed_points", west), 3.0);
    EXPECT_GT(*SampleValue(text, "kavelin_run_start_timestamp_seconds", west), westStarted);

    // While a run measures it pushes every PushgatewayInterval seconds.
    AppSettings s = *LoadSettings();
    s.PushgatewayInterval = 1;
    SaveSettings(s);
    QProcess counted;
    counted.start(Kavelin(), {"--pushgateway", gateway, "--push-instance", "mid", "-p", "Loop",
                              "-n", "40", "-w", "100", "-f", dir + "/mid.txt"});
    ASSERT_TRUE(counted.waitForStarted());
    QDeadlineTimer deadline(30000);
    double during = 0;
    while (!deadline.hasExpired() && counted.state() == QProcess::Running) {
        text = held();
        during = SampleValue(text, "kavelin_run_points", group("mid")).value_or(0);
        if (during > 0 && SampleValue(text, "kavelin_running", group("mid")) == 1.0)
            break;
        counted.waitForFinished(100);
    }
    EXPECT_GT(during, 0) << "a push while the run measured";
    EXPECT_LT(during, 40);
    EXPECT_EQ(SampleValue(text, "kavelin_run_end_timestamp_seconds", group("mid")), 0.0);
    ASSERT_TRUE(counted.waitForFinished(60000));
    EXPECT_EQ(counted.exitCode(), 0);
    EXPECT_EQ(SampleValue(held(), "kavelin_run_points", group("mid")), 40.0);

    // With PushgatewayDeleteAtEnd the group is gone after the run.
    s.PushgatewayDeleteAtEnd = true;
    SaveSettings(s);
    run({"--push-instance", "gone", "-p", "Loop", "-n", "2", "-w", "0", "-f", dir + "/gone.txt"});
    s.PushgatewayDeleteAtEnd = false;
    s.PushgatewayInterval = 15;
    SaveSettings(s);
    text = held();
    EXPECT_FALSE(text.contains("instance=\"gone\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("instance=\"mid\""));

    // A refused login is named without the login.
    const QString wrong = QStringLiteral("http://probe:wr0ng@127.0.0.1:%1").arg(port);
    const Result refused =
        RunKavelin({"--pushgateway", wrong, "-p", "Loop", "-n", "2", "-w", "0", "-f",
                    dir + "/refused.txt"});
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(
        QStringLiteral("push to http://127.0.0.1:%1/metrics/job/kavelin/instance/").arg(port)))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains("wr0ng")) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains("probe:")) << refused.err.toStdString();
}

// A gateway that takes the connection and never answers, while a scheduled
// run has a push on its way when it is stopped: the push is given up after
// its time, said in the program's own words only.
TEST_F(ServersTest, APushWithoutAnswerEndsInOneOwnLine) {
    QTcpServer silent;  // never accepts: the kernel holds the connections
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString autosave = DataFolder() + "/Loop_Autosave.txt";
    QFile::remove(autosave);  // earlier runs of Loop wrote one
    QProcess scheduled;
    scheduled.start(Kavelin(),
                    {"--pushgateway", QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()),
                     "-schedultask", "Loop"});
    ASSERT_TRUE(scheduled.waitForStarted());
    AwaitRows(scheduled, autosave, 5);
    ASSERT_GE(ResultRows(autosave).size(), 5);
    ::kill(static_cast<pid_t>(scheduled.processId()), SIGTERM);
    ASSERT_TRUE(scheduled.waitForFinished(30000));
    EXPECT_EQ(scheduled.exitCode(), 0);
    const QString err = QString::fromUtf8(scheduled.readAllStandardError());
    EXPECT_TRUE(err.contains("failed: no answer within 10000 ms") ||
                err.contains("Operation canceled"))
        << err.toStdString();
    for (const QString& line : err.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("kavelin: ")) << line.toStdString();
}

// Debian's default of 1,024 descriptors for the run, and a peer that opens
// more connections than that and sends WebSocket upgrades: the run still
// writes its results, and standard error stays empty.
TEST_F(ServersTest, AFloodOfConnectionsNeitherStarvesTheRunNorFillsTheLog) {
    rlimit mine{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &mine), 0);
    mine.rlim_cur = std::max<rlim_t>(mine.rlim_cur, std::min<rlim_t>(mine.rlim_max, 8192));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &mine), 0);
    ASSERT_GE(mine.rlim_cur, 4096u);
    const quint16 port = FreePort();
    const QString file = dir + "/flooded.txt";
    QProcess run;
    run.setChildProcessModifier([] {
        const rlimit debian{1024, 1024};
        setrlimit(RLIMIT_NOFILE, &debian);
    });
    run.start(Kavelin(), {"--metrics", QStringLiteral("127.0.0.1:%1").arg(port), "-p", "Loop",
                          "-n", "40", "-w", "100", "-f", file});
    ASSERT_TRUE(run.waitForStarted());
    QDeadlineTimer listening(30000);
    while (RawRequest(port, "GET", "/metrics").status != 200 && !listening.hasExpired())
        run.waitForFinished(20);
    std::vector<int> idle;
    for (int i = 0; i < 1062; ++i) {
        const int fd = RawConnect(port, 1);
        if (fd >= 0)
            idle.push_back(fd);
    }
    int upgrades = 0;
    for (int i = 0; i < 200; ++i) {
        const RawReply r = RawExchange(
            port,
            "GET /metrics HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        upgrades += r.status != 0;
    }
    std::printf("%zu idle connections open, %d upgrade requests answered\n", idle.size(), upgrades);
    EXPECT_GE(idle.size(), 1062u - 10);
    ASSERT_TRUE(run.waitForFinished(60000));
    for (int fd : idle)
        close(fd);
    EXPECT_EQ(run.exitCode(), 0);
    const QByteArray said = run.readAllStandardError();
    EXPECT_TRUE(said.isEmpty()) << said.left(2000).toStdString();
    EXPECT_EQ(ResultRows(file).size(), 40);
}

TEST_F(ServersTest, AnEndpointBeyondLoopbackSaysSo) {
    struct Case {
        QString address;
        bool beyond;
    };
    const quint16 port = FreePort();
    const Case cases[] = {
        {QStringLiteral("0:%1").arg(port), true},
        {QStringLiteral("0.0.0.0:%1").arg(port), true},
        {QStringLiteral("127.0.0.1:%1").arg(port), false},
        {QStringLiteral(":%1").arg(port), false},
    };
    for (const Case& c : cases) {
        const Result r =
            RunKavelin({"--metrics", c.address, "-p", "Loop", "-n", "1", "-w", "0", "-f",
                        dir + "/beyond.txt"});
        EXPECT_EQ(r.exitCode, 0);
        if (c.beyond)
            EXPECT_EQ(r.err, QStringLiteral("kavelin: /metrics listens on 0.0.0.0:%1, beyond "
                                            "loopback: anyone who reaches it reads the profile, "
                                            "queue manager and queue names, without "
                                            "authentication\n")
                                 .arg(port))
                << c.address.toStdString();
        else
            EXPECT_TRUE(r.err.isEmpty()) << c.address.toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(ServersTest, PrometheusScrapesAScheduledRunAndAgreesWithTheProbe) {
    QTemporaryDir data;
    const quint16 probePort = FreePort();
    const quint16 serverPort = FreePort();
    const QString jsonl = dir + "/scheduled.jsonl";
    QProcess scheduled;
    // Prometheus (Go) reads the machine's clock past any faketime: so does the probe whose
    // point times are compared with its sample times.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_PRELOAD");
    scheduled.setProcessEnvironment(env);
    scheduled.start(Kavelin(), {"--metrics", QStringLiteral("127.0.0.1:%1").arg(probePort),
                                "--jsonl", jsonl, "-schedultask", "Loop"});
    ASSERT_TRUE(scheduled.waitForStarted());

    QFile config(data.filePath("prometheus.yml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("global:\n"
                                "  scrape_interval: 1s\n"
                                "  evaluation_interval: 1s\n"
                                "scrape_configs:\n"
                                "  - job_name: kavelin\n"
                                "    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1']\n")
                     .arg(probePort)
                     .toUtf8());
    config.close();
    Server prometheus(
        "prometheus",
        {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + data.filePath("tsdb"),
         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(serverPort), "--log.level=warn"},
        QStringLiteral("http://127.0.0.1:%1/-/ready").arg(serverPort));
    ASSERT_TRUE(prometheus.Ready()) << prometheus.Output().toStdString();

    // What the probe serves is valid in Prometheus' own judgement. The probe
    // may still be starting when Prometheus is ready.
    const QString probeUrl = QStringLiteral("http://127.0.0.1:%1/metrics").arg(probePort);
    HttpReply scrape = HttpGet(probeUrl, 1000);
    QDeadlineTimer listening(30000);
    while (scrape.status != 200 && !listening.hasExpired()) {
        QThread::msleep(100);
        scrape = HttpGet(probeUrl, 1000);
    }
    ASSERT_EQ(scrape.status, 200);
    QProcess promtool;
    promtool.start("promtool", {"check", "metrics"});
    ASSERT_TRUE(promtool.waitForStarted());
    promtool.write(scrape.body);
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString();

    const QString labels = "{profile=\"Loop\"}";
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && !(Query(serverPort, "kavelin_points_total" + labels) >= 15))
        QThread::msleep(200);
    // Every figure from one scrape: the one at the time of the last sample.
    double sampleTime = 0;
    const double points = Query(serverPort, "kavelin_points_total" + labels, &sampleTime);
    ASSERT_GE(points, 15) << "Prometheus did not get the probe's figures in time";
    const auto at = [&](const QString& expr) { return Query(serverPort, expr, nullptr, sampleTime); };
    const double count = at("kavelin_response_time_seconds_count" + labels);
    const double quantile =
        at("histogram_quantile(0.99, kavelin_response_time_seconds_bucket" + labels + ")");
    const double own = at("kavelin_response_time_quantile_seconds{profile=\"Loop\",quantile=\"0.99\"}");
    // The probe's own clock, which may differ from Prometheus' (a faked one).
    const double lastPoint = at("kavelin_last_point_timestamp_seconds" + labels);
    std::printf("Prometheus: %.0f points scraped at %.3f, p99 %.6f s, the probe's own %.6f s\n",
                points, sampleTime, quantile, own);

    // histogram_quantile over buckets no wider than a tenth of their lower
    // bound lands near the probe's own quantile of the same points.
    EXPECT_EQ(count, points);
    ASSERT_FALSE(std::isnan(own));
    EXPECT_NEAR(quantile, own, std::max(0.15 * own, 10e-6));

    ::kill(static_cast<pid_t>(scheduled.processId()), SIGTERM);
    ASSERT_TRUE(scheduled.waitForFinished(30000));
    EXPECT_EQ(scheduled.exitCode(), 0) << scheduled.readAllStandardError().toStdString();

    // The points the probe had made when Prometheus took that sample.
    int before = 0;
    const std::vector<QJsonObject> events = JsonLines(jsonl);
    for (const QJsonObject& e : events) {
        if (e["event"].toString() != "point")
            continue;
        // "2026-12-22T06:04:46.123456Z", to the microsecond
        const QString time = e["time"].toString();
        const qint64 us =
            QDateTime::fromString(time.left(19) + "Z", Qt::ISODate).toSecsSinceEpoch() * 1000000 +
            time.mid(20, 6).toLongLong();
        if (us <= std::llround(lastPoint * 1e6))
            ++before;
    }
    EXPECT_EQ(before, points) << "the last point of that scrape at " << lastPoint;
    const QStringList results =
        QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}, QDir::Files, QDir::Time);
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(ResultRows(DataFolder() + "/" + results.first()).size(),
              CountEvents(events, "point"));
}

}  // namespace
