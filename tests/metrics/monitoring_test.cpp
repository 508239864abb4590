// The examples under docs/monitoring against the real tools: promtool and
// amtool judge the files, a real Prometheus with the shipped configuration
// scrapes probes in every way and answers every query of the dashboard, a
// real Alertmanager mails an alert and its resolution, and histogram_quantile
// over the shipped buckets lands near the exact quantiles of steady paths.
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <random>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include "metrics/MetricsServer.h"
#include "metrics/ProbeMetrics.h"
#include "settings/AppSettings.h"
#include "settings/Paths.h"
#include "settings/ProfileStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/metrics/RawHttp.h"
#include "tests/metrics/ServerProcess.h"
#include "tests/net/QtPrinters.h"
#include "tests/net/SmtpTestServer.h"

namespace {

QString Examples() {
    return qEnvironmentVariable("KAVELIN_SOURCE_DIR") + "/docs/monitoring";
}

QByteArray Example(const QString& name) {
    QFile f(Examples() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// An example with site values replaced by the test's; each must occur.
QString Adapted(const QString& name, const QList<std::pair<QString, QString>>& replacements,
                const QString& folder) {
    QString text = QString::fromUtf8(Example(name));
    for (const auto& [from, to] : replacements) {
        EXPECT_TRUE(text.contains(from)) << name.toStdString() << " lacks " << from.toStdString();
        text.replace(from, to);
    }
    const QString path = folder + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    return path;
}

struct Tool {
    int exitCode = -1;
    QString output;
};

Tool RunTool(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

// The series of an instant query (empty when the query fails).
QJsonArray QueryResult(quint16 prometheus, const QString& expr) {
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(prometheus));
    QUrlQuery q;
    q.addQueryItem("query", QString(expr).replace('+', "%2B"));
    url.setQuery(q);
    const QJsonObject answer = QJsonDocument::fromJson(HttpGet(url.toString()).body).object();
    EXPECT_EQ(answer["status"].toString(), "success")
        << expr.toStdString() << ": " << answer["error"].toString().toStdString();
    return answer["data"].toObject()["result"].toArray();
}

class MonitoringTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { StoreLoopProfile(5); }
};

TEST_F(MonitoringTest, TheExamplesPassTheirTools) {
    const Tool config = RunTool("promtool", {"check", "config", "prometheus.yml"}, Examples());
    EXPECT_EQ(config.exitCode, 0) << config.output.toStdString();
    EXPECT_TRUE(config.output.contains("SUCCESS: 1 rule files found")) << config.output.toStdString();
    const Tool rules = RunTool("promtool", {"test", "rules", "kavelin.rules.test.yml"}, Examples());
    EXPECT_EQ(rules.exitCode, 0) << rules.output.toStdString();
    const Tool alerting = RunTool("amtool", {"check-config", "alertmanager.yml"}, Examples());
    EXPECT_EQ(alerting.exitCode, 0) << alerting.output.toStdString();

    // The rule tests can fail: a rule that does not fire where they expect it.
    QTemporaryDir broken;
    QString rulesText = QString::fromUtf8(Example("kavelin.rules.yml"));
    rulesText.replace("increase(kavelin_failed_points_total[5m]) > 0",
                      "increase(kavelin_failed_points_total[5m]) > 1");
    QFile r(broken.filePath("kavelin.rules.yml"));
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write(rulesText.toUtf8());
    r.close();
    QFile::copy(Examples() + "/kavelin.rules.test.yml", broken.filePath("kavelin.rules.test.yml"));
    EXPECT_NE(RunTool("promtool", {"test", "rules", "kavelin.rules.test.yml"}, broken.path())
                  .exitCode,
              0);
}

// The shipped configuration with this test's ports: a probe with a ping and
// a failing one scraped directly (each on its profile's own address), the
// exporter with its relabelling, and a counted run's push.
TEST_F(MonitoringTest, PrometheusScrapesEveryWayAndEveryDashboardQueryAnswers) {
    QTemporaryDir data;
    const quint16 loopPort = FreePort(), brokenPort = FreePort(), exporterPort = FreePort();
    const quint16 gatewayPort = FreePort(), prometheusPort = FreePort();
    ProfileSettings loop = *LoadProfile("Loop");
    loop.ShowPingStatistics = true;
    loop.PingAddress = "127.0.0.1";
    loop.MetricsAddress = QStringLiteral("127.0.0.1:%1").arg(loopPort);
    ASSERT_TRUE(SaveProfile(loop, "Pinged"));
    ProfileSettings broken = *LoadProfile("Loop");
    broken.SenderQueue = "NO.SUCH.QUEUE";
    broken.MetricsAddress = QStringLiteral("127.0.0.1:%1").arg(brokenPort);
    ASSERT_TRUE(SaveProfile(broken, "Broken"));

    const QString gateway = QStringLiteral("http://127.0.0.1:%1").arg(gatewayPort);
    Server pushgateway("prometheus-pushgateway",
                       {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(gatewayPort),
                        "--persistence.file=" + data.filePath("pushgateway.data"),
                        "--log.level=warn"},
                       gateway + "/-/ready");
    ASSERT_TRUE(pushgateway.Ready()) << pushgateway.Output().toStdString();
    const Result pushed = RunKavelin({"--pushgateway", gateway, "--push-instance", "nightly", "-p",
                                      "Loop", "-n", "5", "-w", "0", "-f", data.filePath("r.txt")});
    ASSERT_EQ(pushed.exitCode, 0) << pushed.err.toStdString();

    QProcess pinged, failing, exporter;
    pinged.start(Kavelin(), {"-schedultask", "Pinged"});
    failing.start(Kavelin(), {"-schedultask", "Broken"});
    exporter.start(Kavelin(), {"--exporter", QStringLiteral("127.0.0.1:%1").arg(exporterPort)});
    for (QProcess* p : {&pinged, &failing, &exporter})
        ASSERT_TRUE(p->waitForStarted());

    const QString config = Adapted(
        "prometheus.yml",
        {{"scrape_interval: 15s", "scrape_interval: 1s"},
         {"evaluation_interval: 15s", "evaluation_interval: 1s"},
         {"scrape_timeout: 10s", "scrape_timeout: 1s"},
         {"targets: ['127.0.0.1:9464']",
          QStringLiteral("targets: ['127.0.0.1:%1', '127.0.0.1:%2']").arg(loopPort).arg(brokenPort)},
         {"targets: ['Loop', 'Night run']", "targets: ['Loop']"},
         {"127.0.0.1:9465", QStringLiteral("127.0.0.1:%1").arg(exporterPort)},
         {"127.0.0.1:9091", QStringLiteral("127.0.0.1:%1").arg(gatewayPort)},
         {"127.0.0.1:9093", QStringLiteral("127.0.0.1:%1").arg(FreePort())}},
        data.path());
    QFile::copy(Examples() + "/kavelin.rules.yml", data.filePath("kavelin.rules.yml"));
    Server prometheus(
        "prometheus",
        {"--config.file=" + config, "--storage.tsdb.path=" + data.filePath("tsdb"),
         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort),
         "--log.level=warn"},
        QStringLiteral("http://127.0.0.1:%1/-/ready").arg(prometheusPort));
    ASSERT_TRUE(prometheus.Ready()) << prometheus.Output().toStdString();

    // Every way is scraped, each under its own job, the exporter's targets
    // named by their profile.
    const QStringList ways = {
        "up{job=\"kavelin_metrics\"} == 1",
        "probe_success{job=\"kavelin_exporter\",instance=\"Loop\"} == 1",
        "kavelin_points_total{job=\"kavelin_exporter\",profile=\"Loop\"} == 5",
        "up{job=\"kavelin_exporter_self\"} == 1",
        "kavelin_run_points{job=\"kavelin\",instance=\"nightly\",profile=\"Loop\"} == 5",
        "up{job=\"pushgateway\"} == 1",
        "kavelin_ping_rtt_seconds_count{job=\"kavelin_metrics\",profile=\"Pinged\",host=\"127.0.0.1\"} > 2",
        "kavelin_failed_points_total{job=\"kavelin_metrics\",profile=\"Broken\"} > 2",
    };
    QDeadlineTimer deadline(90000);
    for (const QString& expr : ways) {
        while (QueryResult(prometheusPort, expr).isEmpty() && !deadline.hasExpired())
            QThread::msleep(250);
        EXPECT_FALSE(QueryResult(prometheusPort, expr).isEmpty()) << expr.toStdString();
    }
    EXPECT_EQ(QueryResult(prometheusPort, "up{job=\"kavelin_metrics\"} == 1").size(), 2);
    // Each probe is counted under one job only.
    EXPECT_EQ(QueryResult(prometheusPort, "count by (job, instance, profile) (kavelin_points_total) > 1").size(), 0);

    // Every query of every panel has an answer.
    const QJsonObject dashboard = QJsonDocument::fromJson(Example("grafana-dashboard.json")).object();
    const QJsonArray panels = dashboard["panels"].toArray();
    ASSERT_GE(panels.size(), 5);
    int queries = 0;
    for (const QJsonValue& panel : panels) {
        for (const QJsonValue& target : panel.toObject()["targets"].toArray()) {
            const QString expr = target.toObject()["expr"].toString();
            ++queries;
            while (QueryResult(prometheusPort, expr).isEmpty() && !deadline.hasExpired())
                QThread::msleep(250);
            const QJsonArray result = QueryResult(prometheusPort, expr);
            EXPECT_FALSE(result.isEmpty()) << panel.toObject()["title"].toString().toStdString()
                                           << ": " << expr.toStdString();
        }
    }
    EXPECT_EQ(queries, 7);

    for (QProcess* p : {&pinged, &failing, &exporter}) {
        ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
        EXPECT_TRUE(p->waitForFinished(30000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
}

// amtool hands an alert that ends a few seconds later to the shipped
// Alertmanager route; the mail server on loopback gets both mails.
TEST_F(MonitoringTest, AlertmanagerMailsAnAlertAndItsResolution) {
    QTemporaryDir data;
    SmtpTestServer mail;
    ASSERT_TRUE(mail.started()) << mail.startupError().toStdString();
    const quint16 port = FreePort(), cluster = FreePort();
    const QString config = Adapted(
        "alertmanager.yml",
        {{"127.0.0.1:25", QStringLiteral("127.0.0.1:%1").arg(mail.port())},
         {"group_wait: 30s", "group_wait: 1s"},
         {"group_interval: 5m", "group_interval: 1s"}},
        data.path());
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    Server alertmanager("prometheus-alertmanager",
                        {"--config.file=" + config, "--storage.path=" + data.filePath("am"),
                         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
                         QStringLiteral("--cluster.listen-address=127.0.0.1:%1").arg(cluster),
                         "--log.level=warn"},
                        url + "/-/ready");
    ASSERT_TRUE(alertmanager.Ready()) << alertmanager.Output().toStdString();

    // Alertmanager's own clock, which a faked clock of this test does not move.
    QNetworkAccessManager network;
    QNetworkReply* ready = network.get(QNetworkRequest(QUrl(url + "/-/ready")));
    QEventLoop loop;
    QObject::connect(ready, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!ready->isFinished())
        loop.exec();
    const QDateTime now = QLocale::c().toDateTime(
        QString::fromLatin1(ready->rawHeader("Date")).chopped(4), "ddd, dd MMM yyyy HH:mm:ss");
    delete ready;
    ASSERT_TRUE(now.isValid());
    QDateTime utc = now;
    utc.setTimeSpec(Qt::UTC);
    const QString ends = utc.addSecs(4).toString(Qt::ISODate);
    const Tool added = RunTool(
        "amtool", {"alert", "add", "alertname=KavelinFailingPoints", "profile=Loop",
                   "instance=probe:9464", "severity=critical", "--end=" + ends,
                   "--annotation=summary=KAVELIN Loop: failing points",
                   "--alertmanager.url=" + url});
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();

    QDeadlineTimer deadline(60000);
    while (mail.mails().size() < 2 && !deadline.hasExpired())
        QThread::msleep(200);
    const std::vector<ReceivedMail> mails = mail.mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].rcptTos, QStringList{"mq-team@example.org"});
    EXPECT_TRUE(mails[0].content.contains("Subject: [FIRING:1] KavelinFailingPoints"))
        << mails[0].content.left(600).toStdString();
    EXPECT_TRUE(mails[0].content.contains("KAVELIN Loop: failing points"));
    EXPECT_TRUE(mails[1].content.contains("Subject: [RESOLVED] KavelinFailingPoints"))
        << mails[1].content.left(600).toStdString();
}

// Steady paths of the built-in queue manager, a WAN link and a slow
// backend, served from this process and scraped by a real Prometheus:
// histogram_quantile over the shipped buckets stays within 10 % of the
// exact p50 and p90.
TEST_F(MonitoringTest, HistogramQuantileIsCloseToTheExactQuantilesOfSteadyPaths) {
    struct Path {
        QString profile;
        double meanUs, spreadUs;
        std::vector<int64_t> values;
    };
    std::vector<Path> paths = {{"Local", 150, 20, {}}, {"Wan", 45000, 3000, {}},
                               {"Slow", 1600000, 100000, {}}};
    ProbeMetrics metrics(QStringLiteral("2.2.145"));
    std::mt19937 random(20);
    for (Path& path : paths) {
        std::normal_distribution<double> spread(path.meanUs, path.spreadUs);
        for (int i = 0; i < 3000; ++i) {
            PointEvent p;
            p.probe = {path.profile, "", "Q.IN", "Q.OUT"};
            p.responseUs = std::max<int64_t>(1, static_cast<int64_t>(spread(random)));
            p.responseMs = static_cast<uint32_t>(p.responseUs / 1000);
            path.values.push_back(p.responseUs);
            metrics.Point(p);
        }
        std::sort(path.values.begin(), path.values.end());
    }
    MetricsServer server(metrics);
    QString error;
    ASSERT_TRUE(server.Listen({QHostAddress(QHostAddress::LocalHost), 0}, &error));

    QTemporaryDir data;
    const quint16 prometheusPort = FreePort();
    QFile config(data.filePath("prometheus.yml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("global:\n  scrape_interval: 1s\nscrape_configs:\n"
                                "  - job_name: kavelin\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1']\n")
                     .arg(server.Port())
                     .toUtf8());
    config.close();
    Server prometheus(
        "prometheus",
        {"--config.file=" + config.fileName(), "--storage.tsdb.path=" + data.filePath("tsdb"),
         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort),
         "--log.level=warn"},
        QStringLiteral("http://127.0.0.1:%1/-/ready").arg(prometheusPort));
    ASSERT_TRUE(prometheus.Ready()) << prometheus.Output().toStdString();
    QDeadlineTimer deadline(60000);
    while (QueryResult(prometheusPort, "kavelin_points_total").size() < 3 && !deadline.hasExpired())
        QThread::msleep(200);

    for (const Path& path : paths) {
        for (const double q : {0.5, 0.9}) {
            const double exact =
                static_cast<double>(path.values[static_cast<size_t>(q * 3000) - 1]) / 1e6;
            const QJsonArray result = QueryResult(
                prometheusPort, QStringLiteral("histogram_quantile(%1, kavelin_response_time_"
                                               "seconds_bucket{profile=\"%2\"})")
                                    .arg(q)
                                    .arg(path.profile));
            ASSERT_EQ(result.size(), 1) << path.profile.toStdString();
            const double estimate =
                result[0].toObject()["value"].toArray()[1].toString().toDouble();
            std::printf("%-5s p%.0f exact %.6f s, histogram_quantile %.6f s (%+.1f %%)\n",
                        qPrintable(path.profile), q * 100, exact, estimate,
                        (estimate / exact - 1) * 100);
            EXPECT_NEAR(estimate, exact, 0.1 * exact) << path.profile.toStdString() << " p" << q;
        }
    }
}

}  // namespace
