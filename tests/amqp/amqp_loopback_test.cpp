// AMQP 1.0 sessions against a RabbitMQ node on loopback, in a namespace of
// the test's own: the facade directly, and the kavelin program.
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>

#include <QDir>
#include <QThread>

#include "tests/amqp/AmqpTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// $HOME/.netrc of this test (HOME is the test's own folder).
class Netrc {
  public:
    explicit Netrc(const QByteArray& text, mode_t mode = 0600) {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        ::chmod(QFile::encodeName(path()).constData(), mode);
    }
    ~Netrc() { QFile::remove(path()); }
    static QString path() { return QDir::homePath() + "/.netrc"; }
};

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    return data;
}

TEST(AmqpLoopback, PointsCarryTheirDataUnchangedWithOrWithoutAKeptConnection) {
    const struct {
        size_t size;
        bool keep;
    } cases[] = {{100, true}, {100, false}, {1048576, true}, {1048576, false}};
    for (const auto& c : cases) {
        clsMQ mq;
        Configure(mq, {.queue = "/queue/kv.data", .keepConnection = c.keep});
        EXPECT_TRUE(mq.LibraryStatus().isEmpty());
        const std::string data = Pattern(c.size);
        for (int point = 0; point < 3; ++point) {
            std::string got;
            ASSERT_EQ(PutGet(mq, data, &got), 0)
                << c.size << " bytes, keep " << c.keep << ": " << mq.LastFault().toStdString();
            EXPECT_TRUE(got == data) << c.size << " bytes came back changed";
            EXPECT_EQ(mq.MessageLength().toStdString(), std::to_string(c.size));
        }
        EXPECT_EQ(mq.LibraryStatus(), "AMQP 1.0 (Qpid Proton) to " + BrokerUrl());
        EXPECT_FALSE(mq.BuiltInQueueManager());
        // Without KeepConnection the point's connection is gone after its get.
        EXPECT_EQ(g_lab->Command("consumers kv.data"), c.keep ? "consumers 1" : "consumers 0");
    }
}

TEST(AmqpLoopback, FailuresGiveTheMappedReasonsAndSayWhy) {
    const QString closedPort = "amqp://127.0.0.1:1";
    const struct {
        const char* what;
        AmqpSettings settings;
        QByteArray netrc;
        mode_t netrcMode;
        size_t size;
        int32_t reason;
        const char* said;
    } cases[] = {
        {"no broker",
         {.url = closedPort, .queue = "/queue/kv.f"},
         "",
         0600,
         100,
         2059,
         "Connection refused"},
        {"unknown receiver address",
         {.queue = "/queue/kv.f", .replyQueue = "/amq/queue/kv.none"},
         "",
         0600,
         100,
         2085,
         "no queue 'kv.none'"},
        {"unknown sender address",
         {.queue = "/exchange/kv.none", .replyQueue = "/queue/kv.f"},
         "",
         0600,
         100,
         2085,
         "no exchange 'kv.none'"},
        {"wrong password",
         {.queue = "/queue/kv.f"},
         "machine 127.0.0.1 login guest password wrong\n",
         0600,
         100,
         2035,
         "Authentication failed"},
        {"unknown virtual host",
         {.queueManager = "vhost:kv.none", .queue = "/queue/kv.f"},
         "",
         0600,
         100,
         2035,
         "amqp:unauthorized-access"},
        {"password in the URL",
         {.url = "amqp://guest:guest@127.0.0.1:1", .queue = "/queue/kv.f"},
         "",
         0600,
         100,
         2035,
         "~/.netrc"},
        {".netrc others can read",
         {.queue = "/queue/kv.f"},
         "machine 127.0.0.1 login guest password guest\n",
         0644,
         100,
         2035,
         "chmod 600"},
        {"message over the broker's limit",
         {.queue = "/queue/kv.f"},
         "",
         0600,
         2500000,
         2030,
         "larger than configured max size"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Netrc> netrc;
        if (!c.netrc.isEmpty())
            netrc = std::make_unique<Netrc>(c.netrc, c.netrcMode);
        clsMQ mq;
        Configure(mq, c.settings);
        const auto t0 = Clock::now();
        EXPECT_EQ(mq.PutMsg(std::string(c.size, 'x')), c.reason) << c.what;
        EXPECT_EQ(mq.GetReason(), c.reason) << c.what;
        EXPECT_TRUE(mq.LastFault().contains(c.said))
            << c.what << ": " << mq.LastFault().toStdString();
        EXPECT_FALSE(mq.LastFault().contains("guest:guest")) << c.what;
        EXPECT_LT(MsSince(t0), 5000.0 + 500) << c.what << ": a connect gives up after 5 s";
    }
}

TEST(AmqpLoopback, CredentialsFromNetrcLogIn) {
    const Netrc netrc("machine 127.0.0.1\n  login guest\n  password guest\n");
    clsMQ mq;
    Configure(mq, {.queue = "/queue/kv.login"});
    EXPECT_EQ(PutGet(mq, "hello"), 0) << mq.LastFault().toStdString();
    // The URL names the login; the entry must be that login's.
    Configure(mq, {.url = "amqp://someone@127.0.0.1:" + QString::fromStdString((*g_lab)["port"]),
                   .queue = "/queue/kv.login"});
    EXPECT_EQ(mq.PutMsg("hello"), 2035);
    EXPECT_TRUE(mq.LastFault().contains("no password for someone")) << mq.LastFault().toStdString();
}

TEST(AmqpLoopback, AGetWithoutItsMessageWaitsTheIntervalThenGives2033) {
    clsMQ mq;
    Configure(mq, {.queue = "/queue/kv.empty", .waitSeconds = 1});
    std::string buffer(100, '\0');
    const auto t0 = Clock::now();
    EXPECT_EQ(mq.GetMsg(buffer), 2033);
    const double waited = MsSince(t0);
    EXPECT_GE(waited, 1000.0);
    EXPECT_LT(waited, 1000.0 + 3000);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(mq.MessageLength(), "0");
    EXPECT_TRUE(mq.LastFault().isEmpty());
}

TEST(AmqpLoopback, MessagesThatAreNotTheAwaitedOneAreDroppedAndCounted) {
    // Another producer leaves two messages on the probe's receiver queue.
    clsMQ other;
    Configure(other, {.queue = "/queue/kv.shared", .replyQueue = "/queue/kv.other"});
    ASSERT_EQ(other.PutMsg("stray 1"), 0) << other.LastFault().toStdString();
    ASSERT_EQ(other.PutMsg("stray 2"), 0);

    clsMQ mq;
    Configure(mq, {.queue = "/queue/kv.shared"});
    std::string got;
    ASSERT_EQ(PutGet(mq, "the probe's own", &got), 0) << mq.LastFault().toStdString();
    EXPECT_EQ(got, "the probe's own");
    EXPECT_EQ(
        mq.TakeNotices(),
        QStringList{"Dropped 2 messages from [/queue/kv.shared] that were not the awaited one"});
    EXPECT_TRUE(mq.TakeNotices().isEmpty()) << "each notice is handed out once";
}

TEST(AmqpLoopback, TlsTrustsTheSystemStoreAndChecksTheHostName) {
    const QByteArray ca = QByteArray::fromStdString((*g_lab)["ca"]);
    const struct {
        const char* what;
        bool trustTestCa;
        QString host;
        int32_t reason;
    } cases[] = {
        {"trusted", true, "localhost", 0},
        {"CA not trusted", false, "localhost", 2059},
        {"host name not in the certificate", true, "127.0.0.1", 2059},
    };
    for (const auto& c : cases) {
        // OpenSSL's default verify paths read SSL_CERT_FILE at every new context.
        if (c.trustTestCa)
            ::setenv("SSL_CERT_FILE", ca.constData(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
        clsMQ mq;
        Configure(mq, {.url = BrokerUrl(true, c.host), .queue = "/queue/kv.tls"});
        EXPECT_EQ(PutGet(mq, "over TLS"), c.reason)
            << c.what << ": " << mq.LastFault().toStdString();
        if (c.reason != 0) {
            EXPECT_TRUE(mq.LastFault().contains("certificate verify failed"))
                << c.what << ": " << mq.LastFault().toStdString();
        }
    }
    ::unsetenv("SSL_CERT_FILE");
}

// --- the program ------------------------------------------------------------

class AmqpProgram : public ::testing::Test {
  protected:
    QString dir = QDir::tempPath();
};

TEST_F(AmqpProgram, ACountedRunOfTwentyPointsGivesTwentyRows) {
    SaveAmqpProfile("Rabbit", "/queue/kv.counted");
    // Left over on the receiver queue: dropped by the first get and said so.
    clsMQ other;
    Configure(other, {.queue = "/queue/kv.counted", .replyQueue = "/queue/kv.other"});
    ASSERT_EQ(other.PutMsg("stray"), 0) << other.LastFault().toStdString();

    const QString file = dir + "/counted.txt";
    QProcess p;
    p.start(KavelinProgram(), {"-p", "Rabbit", "-n", "20", "-w", "0", "-f", file});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList rows = ResultRows(file);
    int measured = 0;
    for (const QString& row : rows)
        measured += RowMs(row) >= 0;
    EXPECT_EQ(measured, 20) << rows.join('\n').toStdString();
    EXPECT_EQ(rows.filter("Dropped 1 message from [/queue/kv.counted]").size(), 1)
        << rows.join('\n').toStdString();
    EXPECT_EQ(rows.filter("Reason").size(), 0) << rows.join('\n').toStdString();
}

TEST_F(AmqpProgram, ABrokerStoppedInMidRunGives2009Or2059RowsAndMeasuringResumes) {
    SaveAmqpProfile("Restart", "/queue/kv.restart");
    const QString file = dir + "/restart.txt";
    const QString autosave =
        qEnvironmentVariable("XDG_DATA_HOME") + "/Brondel/KAVELIN/Restart_Autosave.txt";
    QProcess p;
    p.start(KavelinProgram(), {"-p", "Restart", "-n", "30000", "-w", "200", "-f", file});
    ASSERT_TRUE(p.waitForStarted());
    const auto waitFor = [&](const std::function<bool(const QStringList&)>& done, int ms) {
        QDeadlineTimer deadline(ms);
        while (!done(ResultRows(autosave)) && !deadline.hasExpired() &&
               p.state() == QProcess::Running)
            QThread::msleep(100);
        return done(ResultRows(autosave));
    };
    ASSERT_TRUE(waitFor([](const QStringList& r) { return r.size() >= 3; }, 30000));
    ASSERT_EQ(g_lab->Command("stop"), "stopped");
    QThread::msleep(2000);  // failing points meanwhile
    ASSERT_EQ(g_lab->Command("start"), "ready");
    // The autosave after the first point that succeeds again holds the
    // failures; three measured rows after the last of them show the run goes on.
    const auto resumed = [](const QStringList& rows) {
        qsizetype last = rows.size() - 1;
        while (last >= 0 && !rows[last].contains("Reason : "))
            --last;
        int after = 0;
        for (qsizetype i = last + 1; last >= 0 && i < rows.size(); ++i)
            after += RowMs(rows[i]) >= 0;
        return after >= 3;
    };
    EXPECT_TRUE(waitFor(resumed, 60000));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QStringList rows = ResultRows(file);
    const QStringList failures = rows.filter("Reason : ");
    ASSERT_FALSE(failures.isEmpty()) << rows.join('\n').toStdString();
    static const QRegularExpression mapped(
        "Reason : (2009, Description : MQRC_CONNECTION_BROKEN|2059, Description : "
        "MQRC_Q_MGR_NOT_AVAILABLE)");
    for (const QString& row : failures)
        EXPECT_TRUE(mapped.match(row).hasMatch()) << row.toStdString();
    EXPECT_TRUE(resumed(rows)) << rows.join('\n').toStdString();
    EXPECT_GE(RowMs(rows.first()), 0) << "measured before the stop";
}

}  // namespace

int main(int argc, char** argv) {
    return RunWithLab(argc, argv, "loopback", 0);
}
