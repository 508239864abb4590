// A counted unattended run of the program mails every point that exceeds the
// profile's limit to a real SMTP server on loopback.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "settings/AppSettings.h"
#include "settings/ProfileSettings.h"
#include "settings/ProfileStore.h"
#include "tests/net/QtPrinters.h"
#include "tests/net/SmtpTestServer.h"

namespace {

TEST(kavelinMail, CountedRunMailsEveryPointOverTheLimit) {
    // PortNumber is stored in 16 signed bits, so the server listens below 32768.
    SmtpTestServer server(QStringLiteral("normal"), true);
    ASSERT_TRUE(server.started()) << server.startupError().toStdString();
    ASSERT_LT(server.port(), 32768);

    CheckVersion();
    AppSettings settings = NewSettings();
    settings.SMTPServer = QStringLiteral("127.0.0.1");
    settings.PortNumber = static_cast<int16_t>(server.port());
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

    const QString results = QDir::temp().filePath(QStringLiteral("mailrun.txt"));
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(qEnvironmentVariable("KAVELIN_BUILD_DIR") + QStringLiteral("/bin/kavelin"),
              {"-p", "MailRun", "-n", "3", "-f", results, "-w", "0"});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (const ReceivedMail& m : mails) {
        EXPECT_TRUE(m.mailFrom.startsWith(QStringLiteral("KAVELIN@"))) << m.mailFrom.toStdString();
        EXPECT_EQ(m.rcptTos, (QStringList{"oncall@two.test", "ops@one.test"}));
        EXPECT_TRUE(
            m.content.contains("\r\nSubject: Responstime Notification for [Night shift]\r\n"));
        EXPECT_TRUE(m.content.contains("\r\n\r\nKAVELIN Notification Message , "));
        EXPECT_TRUE(m.content.contains("\r\nActive Profile     : MailRun\r\n"));
        EXPECT_TRUE(m.content.contains("\r\nNotification Value : -1 ms\r\n"));
    }
    // The table part of the last mail already holds the rows of the mails before it.
    EXPECT_EQ(mails[2].content.count("Email notification sent to : ops@one.test, oncall@two.test"),
              2);

    QFile file(results);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.count("Email notification sent to : ops@one.test, oncall@two.test"), 3)
        << text.toStdString();
    EXPECT_EQ(text.count("Send notification mail failed"), 0);
}

}  // namespace
