// The kavelin program with its figures for a fleet: JSON Lines of counted
// runs, a real Prometheus scraping a scheduled run, a real Pushgateway
// receiving pushes, and input that cannot be used. Every server runs on
// loopback on a free port with its own data folder and is stopped at the end.
#include <csignal>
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
#include "tests/net/QtPrinters.h"

namespace {

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct HttpReply {
    int status = 0;
    QByteArray body;
};

HttpReply HttpGet(const QString& url, int timeoutMs = 5000) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    HttpReply r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll()};
    delete reply;
    return r;
}

// A server program that the test starts and stops by its process.
class Server {
  public:
    Server(const QString& program, const QStringList& args, const QString& readyUrl) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, args);
        if (!process_.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (HttpGet(readyUrl, 1000).status == 200) {
                ready_ = true;
                return;
            }
            QThread::msleep(100);
        }
    }
    ~Server() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Ready() const { return ready_; }
    QString Output() { return QString::fromUtf8(process_.readAll()); }

  private:
    QProcess process_;
    bool ready_ = false;
};

std::vector<QJsonObject> JsonLines(const QString& file) {
    std::vector<QJsonObject> objects;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return objects;
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines.last().isEmpty()) << "the file ends with a whole line";
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QJsonParseError error;
        const QJsonDocument d = QJsonDocument::fromJson(lines[i], &error);
        EXPECT_TRUE(d.isObject()) << "line " << i + 1 << ": " << error.errorString().toStdString();
        objects.push_back(d.object());
    }
    return objects;
}

int CountEvents(const std::vector<QJsonObject>& events, const QString& kind) {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const QJsonObject& o) {
        return o["event"].toString() == kind;
    }));
}

// The value of a sample line with this name and these labels (any order).
std::optional<double> SampleValue(const QByteArray& exposition, const QString& name,
                                  const QStringList& labels) {
    for (const QString& line : QString::fromUtf8(exposition).split('\n')) {
        if (!line.startsWith(name + '{'))
            continue;
        const QString set = line.mid(name.size(), line.lastIndexOf('}') - name.size() + 1);
        if (std::all_of(labels.begin(), labels.end(),
                        [&](const QString& l) { return set.contains(l); }))
            return line.mid(line.lastIndexOf(' ') + 1).toDouble();
    }
    return std::nullopt;
}

// One value of an instant query (at evaluation time `at` when given); NaN
// when there is none. *timestamp receives the evaluation time.
double Query(quint16 prometheus, const QString& expr, double* timestamp = nullptr, double at = 0) {
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(prometheus));
    QUrlQuery q;
    q.addQueryItem("query", expr);
    if (at > 0)
        q.addQueryItem("time", QString::number(at, 'f', 3));
    url.setQuery(q);
    const HttpReply r = HttpGet(url.toString());
    const QJsonArray result =
        QJsonDocument::fromJson(r.body).object()["data"].toObject()["result"].toArray();
    if (result.size() != 1)
        return std::nan("");
    const QJsonArray value = result[0].toObject()["value"].toArray();
    if (timestamp)
        *timestamp = value[0].toDouble();
    return value[1].toString().toDouble();
}

class ServersTest : public ::testing::Test {
  protected:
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
    EXPECT_EQ(r.exitCode, 0);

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
    };
    const Case cases[] = {
        {{"--metrics", QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())},
         QStringLiteral("cannot serve /metrics on 127.0.0.1:%1: ").arg(taken.serverPort())},
        {{"--metrics", "metrics.example:9464"},
         "unusable metrics address \"metrics.example:9464\""},
        {{"--pushgateway", "gateway:9091"}, "unusable Pushgateway URL \"gateway:9091\""},
        {{"--pushgateway", QStringLiteral("http://127.0.0.1:%1").arg(nobody)},
         QStringLiteral("push to http://127.0.0.1:%1/metrics/job/kavelin/profile/Loop failed: "
                        "Connection refused")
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
        const QStringList rows = ResultRows(file);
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

TEST_F(ServersTest, APushgatewayReceivesTheEndOfACountedRunAndEveryAutosave) {
    QTemporaryDir data;
    const quint16 port = FreePort();
    const QString gateway = QStringLiteral("http://127.0.0.1:%1").arg(port);
    Server pushgateway(
        "prometheus-pushgateway",
        {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
         "--persistence.file=" + data.filePath("pushgateway.data"), "--log.level=warn"},
        gateway + "/-/ready");
    ASSERT_TRUE(pushgateway.Ready()) << pushgateway.Output().toStdString();

    const QString file = dir + "/pushed.txt";
    const Result r =
        RunKavelin({"--pushgateway", gateway, "-p", "Loop", "-n", "7", "-w", "0", "-f", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QByteArray held = HttpGet(gateway + "/metrics").body;
    const QStringList group = {"job=\"kavelin\"", "profile=\"Loop\"",
                               "sender_queue=\"SYSTEM.DEFAULT.LOCAL.QUEUE\""};
    EXPECT_EQ(SampleValue(held, "kavelin_points_total", group), 7.0) << held.toStdString();
    EXPECT_EQ(SampleValue(held, "kavelin_response_time_seconds_count", group), 7.0);
    EXPECT_EQ(SampleValue(held, "kavelin_running", group), 0.0) << "pushed after the run ended";
    EXPECT_TRUE(SampleValue(held, "push_time_seconds", {"job=\"kavelin\"", "profile=\"Loop\""}))
        << "the gateway took the push as a group";

    // A scheduled run pushes at its autosaves (every 5 points) while it runs.
    QProcess scheduled;
    scheduled.start(Kavelin(), {"--pushgateway", gateway, "-schedultask", "Loop"});
    ASSERT_TRUE(scheduled.waitForStarted());
    QDeadlineTimer deadline(30000);
    std::optional<double> seen;
    while (!deadline.hasExpired()) {
        seen = SampleValue(HttpGet(gateway + "/metrics").body, "kavelin_running", group);
        if (seen == 1.0)
            break;
        QThread::msleep(100);
    }
    EXPECT_EQ(seen, 1.0) << "an autosave push of the running run";
    const std::optional<double> during =
        SampleValue(HttpGet(gateway + "/metrics").body, "kavelin_points_total", group);
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(static_cast<int>(*during) % 5, 0) << "pushed at an autosave: " << *during;
    ::kill(static_cast<pid_t>(scheduled.processId()), SIGTERM);
    ASSERT_TRUE(scheduled.waitForFinished(30000));
    EXPECT_EQ(scheduled.exitCode(), 0) << scheduled.readAllStandardError().toStdString();
    const QStringList results =
        QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}, QDir::Files, QDir::Time);
    ASSERT_FALSE(results.isEmpty());
    const qsizetype rows = ResultRows(DataFolder() + "/" + results.first()).size();
    const QByteArray last = HttpGet(gateway + "/metrics").body;
    EXPECT_EQ(SampleValue(last, "kavelin_points_total", group), static_cast<double>(rows))
        << "the final push holds every point of the results file";
    EXPECT_EQ(SampleValue(last, "kavelin_running", group), 0.0);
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
    const double points = Query(serverPort, "kavelin_points_total" + labels);
    ASSERT_GE(points, 15) << "Prometheus did not get the probe's figures in time";
    const double count = Query(serverPort, "kavelin_response_time_seconds_count" + labels);
    const double quantile = Query(
        serverPort, "histogram_quantile(0.99, kavelin_response_time_seconds_bucket" + labels + ")");
    const double own = Query(
        serverPort, "kavelin_response_time_quantile_seconds{profile=\"Loop\",quantile=\"0.99\"}");
    const double sampleTime = Query(serverPort, "timestamp(kavelin_points_total" + labels + ")");
    std::printf("Prometheus: %.0f points scraped at %.3f, p99 %.6f s, the probe's own %.6f s\n",
                points, sampleTime, quantile, own);

    // Both come from the same scrape; the fixed buckets place the interpolated
    // quantile in the bucket that holds the probe's own.
    EXPECT_EQ(count, points);
    ASSERT_FALSE(std::isnan(own));
    const double bounds[] = {0,   0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                             0.1, 0.25,   0.5,     1,      2.5,   5,      10,    25,   60};
    size_t b = 1;
    while (b + 1 < std::size(bounds) && own > bounds[b])
        ++b;
    EXPECT_GE(quantile, bounds[b - 1] - 1e-9) << "own p99 " << own;
    EXPECT_LE(quantile, bounds[b] + 1e-9) << "own p99 " << own;

    ::kill(static_cast<pid_t>(scheduled.processId()), SIGTERM);
    ASSERT_TRUE(scheduled.waitForFinished(30000));
    EXPECT_EQ(scheduled.exitCode(), 0) << scheduled.readAllStandardError().toStdString();

    // The points the probe had made when Prometheus took that sample.
    int before = 0;
    const std::vector<QJsonObject> events = JsonLines(jsonl);
    for (const QJsonObject& e : events) {
        if (e["event"].toString() != "point")
            continue;
        const QDateTime t = QDateTime::fromString(e["time"].toString(), Qt::ISODateWithMs);
        if (t.toMSecsSinceEpoch() < sampleTime * 1000)
            ++before;
    }
    EXPECT_NEAR(before, points, 1) << "scraped at " << sampleTime;
    const QStringList results =
        QDir(DataFolder()).entryList({"KAVELIN Results *.txt"}, QDir::Files, QDir::Time);
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(ResultRows(DataFolder() + "/" + results.first()).size(),
              CountEvents(events, "point"));
}

}  // namespace
