// The Prometheus text exposition, the JSON Lines objects and file, and the
// parsing of the addresses: without servers.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "metrics/JsonEvents.h"
#include "metrics/JsonLinesWriter.h"
#include "metrics/ListenAddress.h"
#include "metrics/ProbeMetrics.h"
#include "metrics/PushgatewayClient.h"
#include "tests/net/QtPrinters.h"

namespace {

const ProbeLabels kProbe{"Night \"run\"\\1", "QM1", "TO.REMOTE", "BACK\nHOME"};

PointEvent Point(int64_t us, bool pinged = false, bool replied = true) {
    PointEvent p;
    p.probe = kProbe;
    p.utcMicros = 1797926841055738;
    p.responseMs = static_cast<uint32_t>(us / 1000);
    p.responseUs = us;
    p.bytes = 1024;
    p.library = ServingLibrary::BuiltIn;
    p.pinged = pinged;
    p.ping.host = "10.0.0.1";
    p.ping.replied = replied;
    p.ping.bytes = 32;
    p.ping.rttUs = 830;
    p.ping.ttl = 64;
    p.ping.failure = replied ? QString() : QStringLiteral("Request timed out.");
    return p;
}

FailureEvent Failure(const char* stage, int32_t reason) {
    FailureEvent f;
    f.probe = kProbe;
    f.stage = QLatin1String(stage);
    f.reason = reason;
    return f;
}

// The value of the one sample line that starts with `prefix`.
QString Sample(const QByteArray& text, const QString& prefix) {
    QString found;
    int hits = 0;
    for (const QString& line : QString::fromUtf8(text).split('\n')) {
        if (line.startsWith(prefix)) {
            found = line.mid(line.lastIndexOf(' ') + 1);
            ++hits;
        }
    }
    EXPECT_EQ(hits, 1) << prefix.toStdString();
    return found;
}

const QString kLabels = QStringLiteral(
    "{profile=\"Night \\\"run\\\"\\\\1\",qmgr=\"QM1\",sender_queue=\"TO.REMOTE\","
    "receiver_queue=\"BACK\\nHOME\"");

TEST(Exposition, CountersBucketsAndQuantilesOfTheFedPoints) {
    ProbeMetrics m(QStringLiteral("2.2.145"));
    m.RunStarted(kProbe);
    for (int64_t us : {80, 100, 101, 412, 412, 999, 1000, 2600000, 75000000})
        m.Point(Point(us));
    m.Point(Point(500, true, true));
    m.Point(Point(500, true, false));
    m.Failure(Failure("put", 2085));
    m.Failure(Failure("put", 2085));
    NotificationEvent n;
    n.probe = kProbe;
    n.result = "refused";
    m.Notification(n);
    const QByteArray text = m.Exposition();

    EXPECT_EQ(Sample(text, "kavelin_points_total" + kLabels + "}"), "11");
    EXPECT_EQ(Sample(text, "kavelin_running" + kLabels + "}"), "1");
    EXPECT_EQ(Sample(text, "kavelin_info" + kLabels + ",version=\"2.2.145\",library=\"built-in\"}"),
              "1");
    // Upper bounds are inclusive, counts cumulative: 80 and 100 us in the first.
    const QString bucket = "kavelin_response_time_seconds_bucket" + kLabels;
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.0001\"}"), "2");
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.0005\"}"), "7");
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.001\"}"), "9");
    EXPECT_EQ(Sample(text, bucket + ",le=\"2.5\"}"), "9");
    EXPECT_EQ(Sample(text, bucket + ",le=\"60\"}"), "10");
    EXPECT_EQ(Sample(text, bucket + ",le=\"+Inf\"}"), "11");
    EXPECT_EQ(Sample(text, "kavelin_response_time_seconds_count" + kLabels + "}"), "11");
    EXPECT_EQ(Sample(text, "kavelin_response_time_seconds_sum" + kLabels + "}"), "77.604104");
    EXPECT_EQ(
        Sample(text, "kavelin_response_time_quantile_seconds" + kLabels + ",quantile=\"0.5\"}"),
        "0.0005");
    EXPECT_EQ(
        Sample(text, "kavelin_response_time_quantile_seconds" + kLabels + ",quantile=\"0.999\"}"),
        "75");
    EXPECT_EQ(Sample(text, "kavelin_failures_total" + kLabels + ",stage=\"put\",reason=\"2085\"}"),
              "2");
    EXPECT_EQ(Sample(text, "kavelin_notifications_total" + kLabels + ",result=\"refused\"}"), "1");
    EXPECT_EQ(Sample(text, "kavelin_notifications_total" + kLabels + ",result=\"sent\"}"), "0");
    EXPECT_EQ(Sample(text, "kavelin_ping_rtt_seconds_count" + kLabels + ",host=\"10.0.0.1\"}"),
              "1");
    EXPECT_EQ(Sample(text, "kavelin_ping_rtt_seconds_bucket" + kLabels +
                               ",host=\"10.0.0.1\",le=\"0.001\"}"),
              "1");
    EXPECT_EQ(Sample(text, "kavelin_ping_failures_total" + kLabels + ",host=\"10.0.0.1\"}"), "1");
    EXPECT_EQ(Sample(text, "kavelin_last_point_timestamp_seconds" + kLabels + "}"),
              "1797926841.055738");
    EXPECT_FALSE(text.contains("@")) << "no personal data";

    m.RunEnded(kProbe);
    EXPECT_EQ(Sample(m.Exposition(), "kavelin_running" + kLabels + "}"), "0");
}

TEST(Exposition, PromtoolAcceptsItEmptyAndFull) {
    ProbeMetrics m(QStringLiteral("2.2.145"));
    for (int round = 0; round < 3; ++round) {
        QProcess promtool;
        promtool.start("promtool", {"check", "metrics"});
        ASSERT_TRUE(promtool.waitForStarted()) << "promtool is part of the prometheus package";
        promtool.write(m.Exposition());
        promtool.closeWriteChannel();
        ASSERT_TRUE(promtool.waitForFinished(30000));
        EXPECT_EQ(promtool.exitCode(), 0)
            << "round " << round << ": " << promtool.readAllStandardOutput().toStdString()
            << promtool.readAllStandardError().toStdString();
        // Round 1: a run without points; round 2: with everything.
        m.RunStarted(kProbe);
        m.Point(Point(412, true));
        m.Point(Point(412, true, false));
        m.Failure(Failure("get", 2033));
    }
}

TEST(Exposition, APushCarriesOneProfileWithoutItsLabel) {
    ProbeMetrics m(QStringLiteral("2.2.145"));
    ProbeLabels other = kProbe;
    other.profile = "Other";
    m.Point(Point(412));
    PointEvent p = Point(300);
    p.probe = other;
    m.Point(p);
    const QByteArray pushed = m.ProfileExposition("Other");
    EXPECT_FALSE(pushed.contains("profile=")) << pushed.toStdString();
    EXPECT_EQ(Sample(pushed, "kavelin_points_total{qmgr=\"QM1\""), "1");
    EXPECT_EQ(m.Exposition().count("kavelin_points_total{"), 2);
}

TEST(JsonEvents, PointFailureNotificationAndRunObjects) {
    const QJsonObject point = ToJson(Point(412, true));
    EXPECT_EQ(point["event"].toString(), "point");
    EXPECT_EQ(point["time"].toString(), "2026-12-22T08:07:21.055738Z");
    EXPECT_EQ(point["profile"].toString(), kProbe.profile);
    EXPECT_EQ(point["qmgr"].toString(), "QM1");
    EXPECT_EQ(point["sender_queue"].toString(), "TO.REMOTE");
    EXPECT_EQ(point["receiver_queue"].toString(), "BACK\nHOME");
    EXPECT_EQ(point["response_ms"].toInt(), 0);
    EXPECT_EQ(point["response_us"].toInt(), 412);
    EXPECT_EQ(point["bytes"].toInt(), 1024);
    EXPECT_EQ(point["persistent"].toBool(true), false);
    EXPECT_EQ(point["ping"].toObject(),
              (QJsonObject{{"host", "10.0.0.1"}, {"bytes", 32}, {"rtt_us", 830}, {"ttl", 64}}));
    EXPECT_EQ(ToJson(Point(412, true, false))["ping"].toObject(),
              (QJsonObject{{"host", "10.0.0.1"}, {"error", "Request timed out."}}));
    EXPECT_FALSE(ToJson(Point(412)).contains("ping"));

    FailureEvent f = Failure("put", 2085);
    f.reasonName = "MQRC_UNKNOWN_OBJECT_NAME";
    f.queue = "TO.REMOTE";
    const QJsonObject failure = ToJson(f);
    EXPECT_EQ(failure["event"].toString(), "failure");
    EXPECT_EQ(failure["time"].toString(), "1970-01-01T00:00:00.000000Z");
    EXPECT_EQ(failure["stage"].toString(), "put");
    EXPECT_EQ(failure["reason"].toInt(), 2085);
    EXPECT_EQ(failure["reason_name"].toString(), "MQRC_UNKNOWN_OBJECT_NAME");
    EXPECT_EQ(failure["queue"].toString(), "TO.REMOTE");
    EXPECT_FALSE(failure.contains("error"));

    NotificationEvent n;
    n.result = "failed";
    n.error = "no connection";
    EXPECT_EQ(ToJson(n)["event"].toString(), "notification");
    EXPECT_EQ(ToJson(n)["error"].toString(), "no connection");

    RunEvent r;
    r.plannedPoints = 100;
    r.points = 98;
    r.failures = 2;
    r.statistics.count = 98;
    r.statistics.p999Us = 5000;
    EXPECT_EQ(ToJson(r, true)["event"].toString(), "run_start");
    EXPECT_EQ(ToJson(r, true)["planned_points"].toInt(), 100);
    EXPECT_EQ(ToJson(r, false)["event"].toString(), "run_end");
    EXPECT_EQ(ToJson(r, false)["points"].toInt(), 98);
    EXPECT_EQ(ToJson(r, false)["statistics"].toObject()["p999_us"].toInt(), 5000);
}

TEST(JsonLinesWriter, AppendsWholeLinesAndRefusesWhatIsNoRegularFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("points.jsonl");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("{\"kept\":true}\n");
    }
    JsonLinesWriter w;
    ASSERT_TRUE(w.Open(path)) << w.Error().toStdString();
    ASSERT_TRUE(w.Write(QJsonObject{{"a", 1}}));
    ASSERT_TRUE(w.Write(QJsonObject{{"text", "line\nbreak"}}));
    w.Close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "{\"kept\":true}\n{\"a\":1}\n{\"text\":\"line\\nbreak\"}\n");

    // A FIFO without a reader must neither block nor be written.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(w.Open(fifo));
    EXPECT_TRUE(w.Error().contains(fifo)) << w.Error().toStdString();
    // With a reader it could be opened, but it is still no file to keep lines in.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_FALSE(w.Open(fifo));
    ::close(reader);
    EXPECT_TRUE(w.Error().contains("not a regular file")) << w.Error().toStdString();
    EXPECT_FALSE(w.Open(dir.path()));
    EXPECT_TRUE(w.Error().contains("is a folder, not a regular file")) << w.Error().toStdString();
    EXPECT_FALSE(w.Open(dir.filePath("no/such/folder/x.jsonl")));
    EXPECT_TRUE(w.Error().contains("No such file or directory")) << w.Error().toStdString();
    EXPECT_FALSE(w.Write(QJsonObject{{"a", 1}}));
}

// A file that reaches its size limit (the kernel cuts the write short, then
// refuses): the cut line is taken back out and the reason named.
TEST(JsonLinesWriter, ALineThatDoesNotFitIsTakenBackOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath("full.jsonl");
    JsonLinesWriter w;
    ASSERT_TRUE(w.Open(path));
    const QByteArray line = QByteArray(40, 'x').prepend("{\"p\":\"").append("\"}\n");
    ASSERT_TRUE(w.WriteLine(line));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = static_cast<rlim_t>(line.size() + line.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool second = w.WriteLine(line);
    const QString error = w.Error();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(second);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), line) << "only whole lines remain";
    EXPECT_TRUE(w.WriteLine(line)) << "writes go on once there is room";
}

TEST(ListenAddress, TheFormsThatParseAndThoseThatDoNot) {
    struct Case {
        QString text;
        QString parsed;  // "" = refused
    };
    const Case cases[] = {
        {"127.0.0.1:9464", "127.0.0.1:9464"},
        {":9464", "127.0.0.1:9464"},
        {"localhost:80", "127.0.0.1:80"},
        {"0.0.0.0:9464", "0.0.0.0:9464"},
        {"[::1]:9464", "[::1]:9464"},
        {" 10.1.2.3:65535 ", "10.1.2.3:65535"},
        {"127.0.0.1", ""},
        {"127.0.0.1:0", ""},
        {"127.0.0.1:65536", ""},
        {"127.0.0.1:+80", ""},
        {"127.0.0.1:http", ""},
        {"::1:9464", ""},
        {"probe.example:9464", ""},
        {"", ""},
        {"[127.0.0.1]:9464", ""},
    };
    for (const Case& c : cases) {
        QString error;
        const auto a = ListenAddress::Parse(c.text, &error);
        if (c.parsed.isEmpty()) {
            EXPECT_FALSE(a.has_value()) << c.text.toStdString();
            EXPECT_TRUE(error.contains("expected ADDRESS:PORT")) << error.toStdString();
            EXPECT_TRUE(error.contains(c.text)) << error.toStdString();
        } else {
            ASSERT_TRUE(a.has_value()) << c.text.toStdString() << ": " << error.toStdString();
            EXPECT_EQ(a->ToString(), c.parsed);
        }
    }
}

TEST(PushgatewayUrl, GroupOfAProfileAndUrlsThatAreRefused) {
    const QUrl base("http://127.0.0.1:9091");
    struct Case {
        QUrl base;
        QString profile;
        QString url;
    };
    const Case cases[] = {
        {base, "Loop", "http://127.0.0.1:9091/metrics/job/kavelin/profile/Loop"},
        {base, "Night run", "http://127.0.0.1:9091/metrics/job/kavelin/profile/Night%20run"},
        {base, "a/b", "http://127.0.0.1:9091/metrics/job/kavelin/profile@base64/YS9i"},
        {base, "", "http://127.0.0.1:9091/metrics/job/kavelin/profile@base64/="},
        {QUrl("https://gw.example/prefix/"), "Ü?",
         "https://gw.example/prefix/metrics/job/kavelin/profile/%C3%9C%3F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PushgatewayClient::GroupUrl(c.base, c.profile).toString(QUrl::FullyEncoded),
                  c.url)
            << c.profile.toStdString();

    for (const QString bad : {"127.0.0.1:9091", "ftp://gw:21", "http://", "http://gw:9091/?x=1",
                              "not a url at all", "http://gw:99999"}) {
        QString error;
        EXPECT_FALSE(PushgatewayClient::ParseUrl(bad, &error).has_value()) << bad.toStdString();
        EXPECT_TRUE(error.contains("unusable Pushgateway URL")) << error.toStdString();
    }
    EXPECT_TRUE(PushgatewayClient::ParseUrl("http://gw.example:9091/base", nullptr).has_value());
}

}  // namespace
