// Counted unattended runs of the program mail every point that exceeds the
// profile's limit to a real SMTP server (aiosmtpd) on loopback; the results
// file says what became of every mail.
#include <gtest/gtest.h>
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"
#include "settings/ProfileStore.h"
#include "tests/net/QtPrinters.h"
#include "tests/net/SmtpTestServer.h"

namespace {

const QString kSent = QStringLiteral("Email notification sent to : ops@one.test, oncall@two.test");

// The mail server and a profile whose every point is over the limit.
void StoreMailProfile(uint16_t port) {
    CheckVersion();
    AppSettings settings = NewSettings();
    settings.SMTPServer = QStringLiteral("127.0.0.1");
    settings.PortNumber = port;
    SaveSettings(settings);

    ProfileSettings profile = NewProfile();
    profile.ProfileName = QStringLiteral("MailRun");
    profile.EnableEMailNotification = true;
    profile.EMail = QStringLiteral("ops@one.test, oncall@two.test");
    profile.EMailSubject = QStringLiteral("Night shift");
    // A round trip on loopback may take 0 ms, which does not exceed 0: -1 is exceeded by every
    // point.
    profile.ResponseLimit = -1;
    ASSERT_TRUE(SaveProfile(profile, QStringLiteral("MailRun")));
}

struct RunOutcome {
    int exitCode = -1;
    QString err;
    QString results;
};

// Blocks until the program has ended (usable on any thread).
RunOutcome CountedRun(int points, int waitMs) {
    const QString file = QDir::temp().filePath(QStringLiteral("mailrun.txt"));
    QFile::remove(file);
    QProcess run;
    run.start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + QStringLiteral("/bin/kavelin"),
              {"-p", "MailRun", "-n", QString::number(points), "-f", file, "-w",
               QString::number(waitMs)});
    RunOutcome r;
    if (!run.waitForFinished(150000))
        return r;
    r.exitCode = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    r.err = QString::fromUtf8(run.readAllStandardError());
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        r.results = QString::fromUtf8(f.readAll());
    return r;
}

TEST(kavelinMail, CountedRunMailsEveryPointOverTheLimit) {
    // An ephemeral port, beyond what 16 signed bits hold.
    SmtpTestServer server;
    ASSERT_TRUE(server.started()) << server.startupError().toStdString();
    StoreMailProfile(server.port());
    const RunOutcome run = CountedRun(3, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 3u) << run.results.toStdString();
    for (const ReceivedMail& m : mails) {
        EXPECT_TRUE(m.mailFrom.startsWith(QStringLiteral("KAVELIN@"))) << m.mailFrom.toStdString();
        EXPECT_EQ(m.rcptTos, (QStringList{"oncall@two.test", "ops@one.test"}));
        EXPECT_TRUE(
            m.content.contains("\r\nSubject: Responstime Notification for [Night shift]\r\n"));
        EXPECT_TRUE(m.content.contains("\r\nMessage-ID: <"));
        EXPECT_TRUE(m.content.contains("\r\n\r\nKAVELIN Notification Message , "));
        EXPECT_TRUE(m.content.contains("\r\nActive Profile     : MailRun\r\n"));
        EXPECT_TRUE(m.content.contains("\r\nNotification Value : -1 ms\r\n"));
    }
    // The table part of the last mail already holds the rows of the mails before it.
    EXPECT_EQ(mails[2].content.count(kSent.toUtf8()), 2);
    EXPECT_EQ(run.results.count(kSent), 3) << run.results.toStdString();
    EXPECT_EQ(run.results.count(QStringLiteral("mail failed")), 0);
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
}

TEST(kavelinMail, EveryMailARowClaimsReachesTheServerAndEveryOtherIsSaid) {
    // As fast as the program can measure: mails pile up faster than the server takes them.
    SmtpTestServer server;
    ASSERT_TRUE(server.started()) << server.startupError().toStdString();
    StoreMailProfile(server.port());
    constexpr int kPoints = 300;
    const RunOutcome run = CountedRun(kPoints, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const qsizetype sent = run.results.count(kSent);
    const qsizetype dropped = run.results.count(
        QStringLiteral("Email notification to ops@one.test, oncall@two.test dropped : "));
    EXPECT_EQ(sent + dropped, kPoints) << run.results.toStdString();
    EXPECT_EQ(static_cast<qsizetype>(server.mails().size()), sent);
    EXPECT_EQ(run.results.count(QStringLiteral(" failed : ")), 0);
    EXPECT_EQ(run.results.count(QStringLiteral("Send notification mail failed")), 0);
    // A mail dropped at the waiting-mail limit is said on standard error as well.
    EXPECT_EQ(run.err.count(QStringLiteral(" dropped : ")), dropped) << run.err.toStdString();
}

TEST(kavelinMail, MailsHandedOverWhileTheServerIsDownArriveWhenItIsBack) {
    auto server = std::make_unique<SmtpTestServer>();
    ASSERT_TRUE(server->started()) << server->startupError().toStdString();
    const uint16_t port = server->port();
    StoreMailProfile(port);
    constexpr int kPoints = 16;
    RunOutcome run;
    QThread* runner = QThread::create([&] { run = CountedRun(kPoints, 500); });
    runner->start();
    // Down for 3.5 s once a few mails are in.
    QElapsedTimer waited;
    waited.start();
    while (server->mails().size() < 3 && waited.elapsed() < 60000)
        QThread::msleep(50);
    ASSERT_GE(server->mails().size(), 3u);
    const size_t before = server->mails().size();
    server.reset();
    QThread::msleep(3500);
    SmtpTestServer again(QStringLiteral("normal"), false, port);
    ASSERT_TRUE(again.started()) << again.startupError().toStdString();
    runner->wait();
    delete runner;

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.results.count(kSent), kPoints) << run.results.toStdString();
    EXPECT_EQ(before + again.mails().size(), static_cast<size_t>(kPoints)) << run.results.toStdString();
    EXPECT_EQ(run.results.count(QStringLiteral(" failed : ")), 0) << run.results.toStdString();
}

TEST(kavelinMail, MailsStillWaitingAtTheEndAreInTheResultsFileAsGivenUp) {
    // A server that takes the connection and never greets.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    StoreMailProfile(silent.serverPort());
    QElapsedTimer took;
    took.start();
    const RunOutcome run = CountedRun(2, 0);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The ten seconds of the drain, then the file.
    EXPECT_GE(took.elapsed(), 9000);
    EXPECT_EQ(run.results.count(kSent), 2) << run.results.toStdString();
    const QString given = QStringLiteral(
        "Email notification to ops@one.test, oncall@two.test failed : still waiting for the "
        "mail server when the run ended (after 10 s)");
    EXPECT_EQ(run.results.count(given), 2) << run.results.toStdString();
    EXPECT_EQ(run.err.count(given), 2) << run.err.toStdString();
}

}  // namespace
