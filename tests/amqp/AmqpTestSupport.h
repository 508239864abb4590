#pragma once

// What the tests against a RabbitMQ node share: sessions of the facade, the
// kavelin program and its results file.

#include <chrono>
#include <gtest/gtest.h>
#include <string>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "mq/clsMQ.h"
#include "settings/AppSettings.h"
#include "settings/ProfileStore.h"
#include "tests/ResultsFileRows.h"
#include "tests/amqp/AmqpLab.h"

inline AmqpLab* g_lab = nullptr;

// main() of a test program: the node first, then the tests inside the
// client's namespace.
inline int RunWithLab(int argc, char** argv, const std::string& mode, int delayMs) {
    ::testing::InitGoogleTest(&argc, argv);
    AmqpLab lab;
    std::string error;
    if (!lab.Start(mode, delayMs, error) || !lab.EnterClientNamespace(error)) {
        std::fprintf(stderr, "No RabbitMQ node for the tests: %s\n", error.c_str());
        return 1;
    }
    g_lab = &lab;
    const int rc = RUN_ALL_TESTS();
    g_lab = nullptr;
    return rc;
}

inline QString BrokerUrl(bool tls = false, const QString& host = QString()) {
    const QString h = host.isEmpty() ? QString::fromStdString((*g_lab)["address"]) : host;
    const std::string port = (*g_lab)[tls ? "tls_port" : "port"];
    return (tls ? "amqps://" : "amqp://") + h + ":" + QString::fromStdString(port);
}

struct AmqpSettings {
    QString url = BrokerUrl();
    QString queueManager = {};
    QString queue = {};
    QString replyQueue = {};  // empty: the same as queue
    int32_t waitSeconds = 2;
    bool keepConnection = true;
};

inline void Configure(clsMQ& mq, const AmqpSettings& s) {
    mq.setConnectiontype(3);
    mq.setQueueManager(s.queueManager);
    mq.setConnectionName(s.url);
    mq.setQueue(s.queue);
    mq.setReplyQueue(s.replyQueue.isEmpty() ? s.queue : s.replyQueue);
    mq.setWaitInterval(s.waitSeconds);
    mq.setExpiryInterval(60);
    mq.setKeepConnection(s.keepConnection);
    mq.setPersistent(0);
}

// One put and the matching get, as a measurement point makes them.
inline int32_t PutGet(clsMQ& mq, const std::string& data, std::string* got = nullptr) {
    const int32_t put = mq.PutMsg(data);
    if (put != 0)
        return put;
    std::string buffer(data.size(), '\0');
    const int32_t reason = mq.GetMsg(buffer);
    if (got)
        *got = buffer;
    return reason;
}

inline double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A profile of connection type 3 in the test's own hive, for the program.
inline void SaveAmqpProfile(const QString& name, const QString& queue, int16_t waitSeconds = 2) {
    CheckVersion();
    ProfileSettings p = NewProfile();
    p.ProfileName = name;
    p.Connectiontype = 3;
    p.ConnectionName = BrokerUrl();
    p.SenderQueue = queue;
    p.RecieverQueue = queue;
    p.MessageDataSize = 100;
    p.MessageDataDescr = "100 Byte";
    p.WaitInterval = waitSeconds;
    p.HaltOnError = false;
    p.VisibleResultColumns = 1 | 2 | 4 | 512;  // date, time, response time, program messages
    p.AutoSaveResult = true;
    p.AutoSaveNo = 1;
    ASSERT_TRUE(SaveProfile(p, name));
}

// The least round trip the link gives: the minimum of `count` echoes by the
// system's ping to `host` (-1 when none came back). The link, not the client,
// bounds how fast a point can be.
inline double LinkMinimumRttMs(const QString& host, int count = 100) {
    QProcess ping;
    ping.start("ping", {"-n", "-q", "-c", QString::number(count), "-i", "0.01", "-W", "2", host});
    if (!ping.waitForFinished(count * 100 + 10000))
        return -1;
    // "rtt min/avg/max/mdev = 19.321/20.012/21.870/0.410 ms"
    static const QRegularExpression summary(R"(= ([0-9.]+)/[0-9.]+/[0-9.]+/)");
    const auto m = summary.match(QString::fromUtf8(ping.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

inline QString KavelinProgram() {
    return qEnvironmentVariable("KAVELIN_BUILD_DIR") + "/bin/kavelin";
}

// The response time of a measured row ("date, time, 21 ms, "); -1 for a
// program-message row.
inline int RowMs(const QString& row) {
    static const QRegularExpression measured(R"(^[^,]+, [^,]+, (?:< )?(\d+) ms, $)");
    const auto m = measured.match(row);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
