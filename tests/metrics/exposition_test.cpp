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

// Holds a quote, a backslash and a line feed, the three characters that need escaping in a label
// value of the text exposition, so each test that uses it covers the escaping too.
const ProbeLabels kProbe{"Night \"run\"\\1", "QM1", "TO.REMOTE", "BACK\nHOME"};

// The ping fields are filled even when `pinged` is false or no reply came, so the tests can show
// that the two flags, not the leftover numbers, decide what is reported. Whole milliseconds are
// cut off, not rounded: 412 us gives responseMs 0.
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

// The time and the error text stay at their defaults; the JSON test relies on both, expecting the
// epoch as time and no "error" key.
FailureEvent Failure(const char* stage, int32_t reason) {
    FailureEvent f;
    f.probe = kProbe;
    f.stage = QLatin1String(stage);
    f.reason = reason;
    return f;
}

RunEvent RunOf(int64_t limitMs = -1, QString pingHost = QString()) {
    RunEvent r;
    r.probe = kProbe;
    r.utcMicros = 1797926800000000;
    r.responseLimitMs = limitMs;
    r.pingHost = std::move(pingHost);
    return r;
}

// The value of the one sample line that starts with `prefix`.
QString Sample(const QByteArray& text, const QString& prefix) {
    QString found;
    int hits = 0;
    for (const QString& line : QString::fromUtf8(text).split('\n')) {
        if (line.startsWith(prefix)) {
            // The value follows the last space, because label values such as the profile name
            // contain spaces themselves.
            found = line.mid(line.lastIndexOf(' ') + 1);
            ++hits;
        }
    }
    // A prefix that matches no line or several fails the test here but does not stop it, so
    // callers need a prefix long enough to pick out a single series.
    EXPECT_EQ(hits, 1) << prefix.toStdString();
    return found;
}

// The label set of kProbe as it must appear in the text, with quote, backslash and line feed
// escaped. The closing brace is left off so that a test can append either "}" or further labels
// such as le or quantile.
const QString kLabels = QStringLiteral(
    "{profile=\"Night \\\"run\\\"\\\\1\",qmgr=\"QM1\",sender_queue=\"TO.REMOTE\","
    "receiver_queue=\"BACK\\nHOME\"");

TEST(Exposition, CountersBucketsAndQuantilesOfTheFedPoints) {
    ProbeMetrics m(QStringLiteral("2.2.145"));
    m.RunStarted(RunOf());
    for (int64_t us : {80, 100, 101, 412, 412, 999, 1000, 2600000, 75000000})
        m.Point(Point(us));
    m.Point(Point(500, true, true));
    m.Point(Point(500, true, false));
    m.Failure(Failure("put", 2085));
    FailureEvent named = Failure("put", 2085);
    named.reasonName = "MQRC_UNKNOWN_OBJECT_NAME";
    m.Failure(named);
    NotificationEvent n;
    n.probe = kProbe;
    n.result = "refused";
    m.Notification(n);
    const QByteArray text = m.Exposition();

    EXPECT_EQ(Sample(text, "kavelin_points_total" + kLabels + "}"), "11");
    EXPECT_EQ(Sample(text, "kavelin_running" + kLabels + "}"), "1");
    EXPECT_EQ(Sample(text, "kavelin_build_info{version=\"2.2.145\",library=\"built-in\"}"), "1");
    // Upper bounds are inclusive, counts cumulative: 80 and 100 us in the first.
    const QString bucket = "kavelin_response_time_seconds_bucket" + kLabels;
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.0001\"}"), "2");
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.00042\"}"), "5");
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.0005\"}"), "7");
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.001\"}"), "9");
    EXPECT_EQ(Sample(text, bucket + ",le=\"2.4\"}"), "9");
    EXPECT_EQ(Sample(text, bucket + ",le=\"2.6\"}"), "10");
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
    // Both failures under one reason, named by the failure that had the name.
    EXPECT_EQ(Sample(text, "kavelin_failures_total" + kLabels +
                               ",stage=\"put\",reason=\"2085\",reason_name=\"MQRC_UNKNOWN_OBJECT_NAME\"}"),
              "2");
    EXPECT_EQ(Sample(text, "kavelin_failed_points_total" + kLabels + "}"), "2");
    EXPECT_EQ(Sample(text, "kavelin_last_point_success" + kLabels + "}"), "0");
    EXPECT_EQ(Sample(text, "kavelin_last_response_time_seconds" + kLabels + "}"), "0.0005");
    EXPECT_EQ(Sample(text, "kavelin_notifications_total" + kLabels + ",result=\"refused\"}"), "1");
    EXPECT_EQ(Sample(text, "kavelin_notifications_total" + kLabels + ",result=\"sent\"}"), "0");
    EXPECT_EQ(Sample(text, "kavelin_ping_rtt_seconds_count" + kLabels + ",host=\"10.0.0.1\"}"),
              "1");
    EXPECT_EQ(Sample(text, "kavelin_ping_rtt_seconds_bucket" + kLabels +
                               ",host=\"10.0.0.1\",le=\"0.00085\"}"),
              "1");
    EXPECT_EQ(Sample(text, "kavelin_ping_failures_total" + kLabels + ",host=\"10.0.0.1\"}"), "1");
    EXPECT_EQ(Sample(text, "kavelin_last_point_timestamp_seconds" + kLabels + "}"),
              "1797926841.055738");
    EXPECT_EQ(Sample(text, "kavelin_run_start_timestamp_seconds" + kLabels + "}"), "1797926800");
    EXPECT_EQ(Sample(text, "kavelin_run_end_timestamp_seconds" + kLabels + "}"), "0");
    EXPECT_EQ(Sample(text, "kavelin_run_points" + kLabels + "}"), "11");
    EXPECT_EQ(Sample(text, "kavelin_run_failed_points" + kLabels + "}"), "2");
    EXPECT_EQ(Sample(text, "kavelin_run_success" + kLabels + "}"), "0");
    EXPECT_FALSE(text.contains("@")) << "no personal data";

    RunEvent end = RunOf();
    end.utcMicros = 1797926900500000;
    m.RunEnded(end);
    const QByteArray ended = m.Exposition();
    EXPECT_EQ(Sample(ended, "kavelin_running" + kLabels + "}"), "0");
    EXPECT_EQ(Sample(ended, "kavelin_run_end_timestamp_seconds" + kLabels + "}"), "1797926900.5");
}

// What a rule needs is there before the first event that changes it: the
// counters at 0, the limit, and the build, also with no probe at all.
TEST(Exposition, RulesFindTheirSeriesBeforeTheFirstFailure) {
    ProbeMetrics idle(QStringLiteral("2.2.145"));
    EXPECT_EQ(Sample(idle.Exposition(), "kavelin_build_info{version=\"2.2.145\",library=\"unknown\"}"),
              "1");

    ProbeMetrics m(QStringLiteral("2.2.145"));
    m.RunStarted(RunOf(45, "10.0.0.1"));
    QByteArray text = m.Exposition();
    EXPECT_EQ(Sample(text, "kavelin_failed_points_total" + kLabels + "}"), "0");
    EXPECT_EQ(Sample(text, "kavelin_ping_failures_total" + kLabels + ",host=\"10.0.0.1\"}"), "0");
    EXPECT_EQ(Sample(text, "kavelin_over_limit_points_total" + kLabels + "}"), "0");
    EXPECT_EQ(Sample(text, "kavelin_response_limit_seconds" + kLabels + "}"), "0.045");
    EXPECT_FALSE(text.contains("kavelin_last_point_success{")) << "no point yet";

    // The limit is a bound of its own (45 ms lies between 44 and 46 ms). The
    // bucket holds what is at most 45.000 ms; the counter counts as the mail
    // does, by whole milliseconds.
    for (int64_t us : {44000, 45000, 45999, 46000, 52000})
        m.Point(Point(us));
    text = m.Exposition();
    const QString bucket = "kavelin_response_time_seconds_bucket" + kLabels;
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.044\"}"), "1");
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.045\"}"), "2");
    EXPECT_EQ(Sample(text, bucket + ",le=\"0.046\"}"), "4");
    EXPECT_EQ(Sample(text, "kavelin_over_limit_points_total" + kLabels + "}"), "2")
        << "45.999 ms is 45 ms in the mail's reckoning";
    const qsizetype at44 = text.indexOf("le=\"0.044\"");
    EXPECT_TRUE(at44 < text.indexOf("le=\"0.045\"") &&
                text.indexOf("le=\"0.045\"") < text.indexOf("le=\"0.046\""))
        << "bounds in ascending order";
    EXPECT_EQ(Sample(text, "kavelin_run_success" + kLabels + "}"), "1");

    // Without notification there is no limit, and nothing is over it.
    ProbeMetrics quiet(QStringLiteral("2.2.145"));
    quiet.RunStarted(RunOf());
    quiet.Point(Point(52000));
    text = quiet.Exposition();
    EXPECT_FALSE(text.contains("kavelin_response_limit_seconds{"));
    EXPECT_FALSE(text.contains("le=\"0.045\""));
    EXPECT_EQ(Sample(text, "kavelin_over_limit_points_total" + kLabels + "}"), "0");
}

// No bucket is wider than a tenth of its lower bound, so that
// histogram_quantile lands within 10 % of the exact quantile of any path.
TEST(Exposition, BucketsAreLogLinearFromTenMicrosecondsToAMinute) {
    const auto& b = ProbeMetrics::kBucketBoundsUs;
    EXPECT_EQ(b.front(), 10);
    EXPECT_EQ(b.back(), 60000000);
    for (size_t i = 1; i < b.size(); ++i) {
        ASSERT_GT(b[i], b[i - 1]);
        EXPECT_LE(static_cast<double>(b[i] - b[i - 1]), 0.1 * static_cast<double>(b[i - 1]) + 1e-9)
            << b[i - 1] << " .. " << b[i];
    }
}

// The quantiles cover the window: a slowdown shows within it, and what is
// older than the window is forgotten. The clock is the test's.
TEST(Exposition, QuantilesCoverTheLastWindowOnly) {
    int64_t now = 1000000000;
    ProbeMetrics m(QStringLiteral("2.2.145"), 60, [&] { return now; });
    const QString p50 = "kavelin_response_time_quantile_seconds" + kLabels + ",quantile=\"0.5\"}";
    for (int i = 0; i < 1000; ++i) {
        m.Point(Point(45000));
        now += 100000;  // 100 s of 45 ms points
    }
    EXPECT_EQ(Sample(m.Exposition(), p50), "0.045");
    for (int i = 0; i < 300; ++i) {
        m.Point(Point(1600000));
        now += 100000;  // then 30 s of 1.6 s points: most of the window
    }
    EXPECT_NEAR(Sample(m.Exposition(), p50).toDouble(), 1.6, 0.002);
    now += 61000000;  // a quiet minute
    const QByteArray quiet = m.Exposition();
    EXPECT_EQ(Sample(quiet, p50), "NaN");
    EXPECT_EQ(Sample(quiet, "kavelin_response_time_quantile_seconds_count" + kLabels + "}"), "1300")
        << "count and sum stay since the start";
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
        m.RunStarted(RunOf(45, "10.0.0.1"));
        FailureEvent named = Failure("get", 2033);
        named.reasonName = "MQRC_NO_MSG_AVAILABLE";
        m.Failure(named);
        m.Point(Point(412, true));
        m.Point(Point(412, true, false));
        m.Failure(Failure("get", 2033));
    }
}

// Two profiles share one ProbeMetrics object, with every other label equal, so only the profile
// can separate them.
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
    // With the profile gone, qmgr is the first label after the brace. Sample also demands a single
    // hit, which proves that the other profile's point stayed out.
    EXPECT_EQ(Sample(pushed, "kavelin_points_total{qmgr=\"QM1\""), "1");
    // The full text still has one series per profile; the brace in the search text limits the
    // count to lines with labels.
    EXPECT_EQ(m.Exposition().count("kavelin_points_total{"), 2);
}

TEST(JsonEvents, PointFailureNotificationAndRunObjects) {
    const QJsonObject point = ToJson(Point(412, true));
    EXPECT_EQ(point["event"].toString(), "point");
    // The same instant as utcMicros in Point, 1797926841055738, with all six decimals kept.
    EXPECT_EQ(point["time"].toString(), "2026-12-22T08:07:21.055738Z");
    EXPECT_EQ(point["profile"].toString(), kProbe.profile);
    EXPECT_EQ(point["qmgr"].toString(), "QM1");
    EXPECT_EQ(point["sender_queue"].toString(), "TO.REMOTE");
    EXPECT_EQ(point["receiver_queue"].toString(), "BACK\nHOME");
    EXPECT_EQ(point["response_ms"].toInt(), 0);
    EXPECT_EQ(point["response_us"].toInt(), 412);
    EXPECT_EQ(point["bytes"].toInt(), 1024);
    // The default of true makes a missing key fail, so "persistent" must really be written as
    // false.
    EXPECT_EQ(point["persistent"].toBool(true), false);
    EXPECT_EQ(point["ping"].toObject(),
              (QJsonObject{{"host", "10.0.0.1"}, {"bytes", 32}, {"rtt_us", 830}, {"ttl", 64}}));
    // Comparing the whole object shows that bytes, rtt_us and ttl are dropped for an unanswered
    // ping, although Point filled them in.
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

    // One event serves both ends of a run; the flag given to ToJson selects run_start or run_end.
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
    // 6 + 40 + 3 = 49 bytes, counting the line feed.
    const QByteArray line = QByteArray(40, 'x').prepend("{\"p\":\"").append("\"}\n");
    ASSERT_TRUE(w.WriteLine(line));
    // Exceeding the limit raises SIGXFSZ, which ends the process by default; ignored, it lets
    // write fail with an error the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // 49 + 24 = 73 bytes: the first line fits, and of the second only 24 bytes do.
    limit.rlim_cur = static_cast<rlim_t>(line.size() + line.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool second = w.WriteLine(line);
    const QString error = w.Error();
    // The limit holds for the whole process, test output redirected to a file included, so it is
    // lifted before any check can print; the results wait in local variables.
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
    // A missing host means loopback, not all interfaces, and outer blanks are dropped. Ports run
    // from 1 to 65535 in plain digits, without a sign. IPv6 needs brackets, which IPv4 may not
    // have, and localhost is the one name taken among these.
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
            // Must be an ASSERT, because the next line dereferences the result.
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
    const QString group = "http://127.0.0.1:9091/metrics/job/kavelin/instance/probe-1/";
    const Case cases[] = {
        {base, "Loop", group + "profile/Loop"},
        {base, "Night run", group + "profile/Night%20run"},
        {base, "a/b", group + "profile@base64/YS9i"},
        {base, "", group + "profile@base64/="},
        {QUrl("https://user:secret@gw.example/prefix/"), "Ü?",
         "https://gw.example/prefix/metrics/job/kavelin/instance/probe-1/profile/%C3%9C%3F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PushgatewayClient::GroupUrl(c.base, "probe-1", c.profile)
                      .toString(QUrl::FullyEncoded),
                  c.url)
            << c.profile.toStdString();
    EXPECT_EQ(PushgatewayClient::GroupUrl(base, "rack/7", "Loop").toString(QUrl::FullyEncoded),
              "http://127.0.0.1:9091/metrics/job/kavelin/instance@base64/cmFjay83/profile/Loop");

    for (const QString bad : {"127.0.0.1:9091", "ftp://gw:21", "http://", "http://gw:9091/?x=1",
                              "not a url at all", "http://gw:99999"}) {
        QString error;
        EXPECT_FALSE(PushgatewayClient::ParseUrl(bad, &error).has_value()) << bad.toStdString();
        EXPECT_TRUE(error.contains("unusable Pushgateway URL")) << error.toStdString();
    }
    EXPECT_TRUE(PushgatewayClient::ParseUrl("http://gw.example:9091/base", nullptr).has_value());
    // Credentials in a URL that cannot be used are not repeated either.
    for (const QString bad : {"ftp://probe:s3cret@gw:21", "http://probe:s3cret@gw:99999",
                              "http://probe:s3cret@/x", "http://probe:s3/cret@gw:9091",
                              "http://probe:s3cret@gw:9091/a@b?x=1"}) {
        QString error;
        EXPECT_FALSE(PushgatewayClient::ParseUrl(bad, &error).has_value()) << bad.toStdString();
        EXPECT_FALSE(error.contains("s3cret") || error.contains("cret")) << error.toStdString();
        EXPECT_FALSE(error.contains("probe:")) << error.toStdString();
    }
}

}  // namespace
