// The mail sender against a real SMTP server (aiosmtpd) on loopback.
#include "net/smpt.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "metrics/ThreadExit.h"
#include "net/SmtpMessage.h"
#include "settings/ForeignText.h"
#include "tests/net/QtPrinters.h"
#include "tests/net/ScriptedSmtpServer.h"
#include "tests/net/SmtpTestServer.h"

namespace {

constexpr int WaitMs = 15000;
// Reconnects and retries without the real waits, for tests that go through all of them.
const std::vector<int> FastRetries{50, 50, 50};

// The sender with spies on its events.
struct Client {
    smpt mail;
    QSignalSpy made{&mail, &smpt::ConnectionMade};
    QSignalSpy lost{&mail, &smpt::ConnectionLost};
    QSignalSpy errors{&mail, &smpt::Error};
    QSignalSpy delivered{&mail, &smpt::MailDelivered};
    QSignalSpy givenUp{&mail, &smpt::MailGivenUp};

    bool connectTo(const SmtpTestServer& server) {
        return mail.ConnectMailSrv(QStringLiteral("127.0.0.1"), server.port());
    }
    bool connectTo(const ScriptedSmtpServer& server) {
        return mail.ConnectMailSrv(QStringLiteral("127.0.0.1"), server.port());
    }
    bool waitDelivered(int count) {
        return QTest::qWaitFor([&] { return delivered.count() >= count; }, WaitMs);
    }
    bool waitReady() {
        return QTest::qWaitFor([&] { return mail.Connected() && mail.ProtocolState() == u"HELO"; },
                               WaitMs);
    }
    int errorCode(qsizetype i) const { return errors.at(i).at(0).value<int16_t>(); }
    QString errorText(qsizetype i) const { return errors.at(i).at(1).toString(); }
    QString givenUpTo(qsizetype i) const { return givenUp.at(i).at(0).toString(); }
    QString givenUpReason(qsizetype i) const { return givenUp.at(i).at(1).toString(); }
    bool waitGivenUp(int count) {
        return QTest::qWaitFor([&] { return givenUp.count() >= count; }, WaitMs);
    }
};

QByteArray headersOf(const ReceivedMail& m) {
    return m.content.left(m.content.indexOf("\r\n\r\n"));
}
QByteArray bodyOf(const ReceivedMail& m) {
    return m.content.mid(m.content.indexOf("\r\n\r\n") + 4);
}
// The message as it arrives: the sender ends it with a line end, and one more blank
// line goes out before the line holding the final dot.
QByteArray asSent(const QByteArray& message) {
    return message + "\r\n\r\n\r\n";
}

#define START_SERVER(var, mode)               \
    SmtpTestServer var(QStringLiteral(mode)); \
    ASSERT_TRUE(var.started()) << var.startupError().toStdString()

TEST(smpt, DeliversTheNotificationAsHandedOver) {
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.made.count() == 1; }, WaitMs));
    ASSERT_TRUE(c.waitReady());
    EXPECT_EQ(c.mail.RemoteHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.mail.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.mail.LocalHostIP(), QStringLiteral("127.0.0.1"));

    const QString body = QStringLiteral(
        "KAVELIN Notification Message , 12/22/26 01:02:03\r\n"
        "=================================================\r\n"
        "\r\n"
        "Active Profile     : Default\r\n"
        "Notification Value : 5 ms\r\n"
        "--------------------------------------------------\r\n"
        "\r\n"
        "Date, Time, Responsetime (ms)\r\n"
        "2026-12-22, 01:02:03, 17\r\n");
    ASSERT_TRUE(c.mail.SendMail(QStringLiteral("KAVELIN"),
                                QStringLiteral("first@one.test, second@two.test"),
                                QStringLiteral("Responstime Notification for [Night]"), 1, body));
    ASSERT_TRUE(c.waitDelivered(1));

    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail& m = mails[0];
    const QString machine = QSysInfo::machineHostName();
    EXPECT_EQ(m.helo, machine);
    EXPECT_EQ(m.mailFrom, QStringLiteral("KAVELIN@") + machine);
    // The last address of the list is sent first.
    EXPECT_EQ(m.rcptTos, (QStringList{"second@two.test", "first@one.test"}));
    EXPECT_GE(m.peerPort, 7001);
    EXPECT_LE(m.peerPort, 9000);
    EXPECT_EQ(m.peerPort, c.mail.LastLocalPort());

    const QList<QByteArray> headers = headersOf(m).split('\n');
    ASSERT_EQ(headers.size(), 7);
    ASSERT_TRUE(headers[0].startsWith("Date: ")) << headers[0].toStdString();
    const QDateTime date =
        QDateTime::fromString(QString::fromLatin1(headers[0].mid(6).trimmed()), Qt::RFC2822Date);
    ASSERT_TRUE(date.isValid()) << headers[0].toStdString();
    EXPECT_LT(std::abs(date.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(headers[1], "From: KAVELIN@" + machine.toUtf8() + "\r");
    EXPECT_EQ(headers[2], "To: first@one.test, second@two.test\r");
    EXPECT_EQ(headers[3], "Subject: Responstime Notification for [Night]\r");
    ASSERT_TRUE(headers[4].startsWith("Message-ID: <")) << headers[4].toStdString();
    EXPECT_TRUE(headers[4].endsWith("@" + machine.toUtf8() + ">\r")) << headers[4].toStdString();
    EXPECT_EQ(headers[5], "X-Priority: 1\r");
    EXPECT_EQ(headers[6], "X-Mailer: Hestle Mailer Ver 1.0 ");
    // The message, then the line end after it and the one before the final dot.
    EXPECT_EQ(bodyOf(m), asSent(body.toUtf8()));
    EXPECT_EQ(c.errors.count(), 0);
    // The first test of this program: nothing has looked a host up yet, and an
    // address is not looked up, so no lookup thread runs (it would still be
    // ending when a short run exits). Nor was a system proxy asked for, which
    // starts a thread of Qt's that is never joined.
    EXPECT_TRUE(ThreadIdsNamed("Thread (pooled)").isEmpty());
    EXPECT_TRUE(ThreadIdsNamed("QLibProxyWrapper").isEmpty());
}

TEST(smpt, ConnectsByHostName) {
    // The server listens on 127.0.0.1 only; where "localhost" also names ::1 first, the
    // refused ::1 attempt must lead on to 127.0.0.1.
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.mail.ConnectMailSrv(QStringLiteral("localhost"), server.port()));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_TRUE(c.waitDelivered(1));
    EXPECT_EQ(c.mail.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.errors.count(), 0);
}

TEST(smpt, SendsRecipientsOfEverySplittingCase) {
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    // Empty addresses get "RCPT TO:<>", which the server refuses; the others still get the mail.
    const struct {
        QString recipients;
        QStringList rcptTos;
        int refused;
    } cases[] = {
        {"a@x.test,,b@y.test", {"b@y.test", "a@x.test"}, 1},
        {"a@x.test,", {"a@x.test"}, 0},
        {",a@x.test", {"a@x.test"}, 1},
        {"bl ank@x.test,c@z.test", {"c@z.test", "blank@x.test"}, 0},
        {"in\r\nject@x.test", {"inject@x.test"}, 0},
    };
    int delivered = 0;
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.recipients.toStdString());
        c.errors.clear();
        ASSERT_TRUE(c.mail.SendMail("KAVELIN", cs.recipients, "s", 1, "b\r\n"));
        ASSERT_TRUE(c.waitDelivered(++delivered));
        EXPECT_EQ(server.mails().back().rcptTos, cs.rcptTos);
        EXPECT_EQ(c.errors.count(), cs.refused);
        if (cs.refused > 0) {
            ASSERT_GE(c.errors.count(), 1);
            EXPECT_TRUE(c.errorText(0).startsWith("Recipient <> refused"));
        }
    }
}

// An address with a '>' and a TAB or blank would carry ESMTP parameters of its own into
// "RCPT TO:<...>": such addresses are refused by name, and the mail goes to the others.
TEST(smpt, RefusesAddressesThatWouldAddToTheEnvelope) {
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    const QString unfit[] = {"a@x.test>\tNOTIFY=NEVER",
                             "a@x.test>\u00a0SIZE=1",
                             "<a@x.test",
                             QString("a@x.test") + QChar(0) + "x",
                             "a@x.test\x1b",
                             "a@x.test\u0085"};
    for (const QString& address : unfit) {
        SCOPED_TRACE(address.toStdString());
        c.errors.clear();
        EXPECT_FALSE(c.mail.SendMail("KAVELIN", address, "s", 1, "b"));
        ASSERT_EQ(c.errors.count(), 1);
        EXPECT_EQ(c.errorCode(0), smpt::ErrUnfitRecipients);
        EXPECT_TRUE(c.errorText(0).startsWith("Recipient \"" + PrintableText(address) +
                                              "\" refused: an address may not hold"))
            << c.errorText(0).toStdString();
        EXPECT_FALSE(c.errorText(0).contains('\t') || c.errorText(0).contains(QChar(0)));
    }
    c.errors.clear();
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "ok@x.test,b@x.test>\tNOTIFY=NEVER", "s", 1, "b"));
    ASSERT_TRUE(c.waitDelivered(1));
    EXPECT_EQ(server.mails().at(0).rcptTos, QStringList{"ok@x.test"});
    ASSERT_EQ(c.givenUp.count(), 1);
    EXPECT_EQ(c.givenUpTo(0), "b@x.test>\tNOTIFY=NEVER");
    EXPECT_TRUE(c.givenUpReason(0).startsWith("an address may not hold"));
    EXPECT_FALSE(headersOf(server.mails().at(0)).contains("NOTIFY"));
}

TEST(smpt, KeepsLineBreaksOutOfTheHeaders) {
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "Load\r\nBcc: victim@x.test", 1, "b"));
    ASSERT_TRUE(c.waitDelivered(1));
    const QByteArray headers = headersOf(server.mails().at(0));
    EXPECT_TRUE(headers.contains("\r\nSubject: Load  Bcc: victim@x.test\r\n"));
    EXPECT_FALSE(headers.contains("\nBcc:"));
}

TEST(smpt, DotLinesAndALargeBodyArriveWhole) {
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    const QString dots = QStringLiteral(".\r\nafter the lone dot\r\n..two\r\n.one\r\n");
    QString large;
    const QString line = QString(98, u'x') + QStringLiteral("\r\n");
    while (large.size() < 1024 * 1024)
        large += line;
    large += QStringLiteral(".\r\nend");
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "dots", 1, dots));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "large", 1, large));
    ASSERT_TRUE(c.waitDelivered(2));
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(bodyOf(mails[0]), asSent(dots.toUtf8()));
    EXPECT_EQ(bodyOf(mails[1]), asSent(large.toUtf8()));
}

TEST(smpt, GoesOnAfterARefusedSender) {
    START_SERVER(server, "refuse-first-mail");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.waitReady());
    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "first", 1, "one"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.errors.count() == 1; }, WaitMs));
    EXPECT_EQ(c.errorCode(0), 550);
    EXPECT_TRUE(c.errorText(0).contains("Sender refused")) << c.errorText(0).toStdString();

    // Given up with the server's own words, and never tried again.
    ASSERT_EQ(c.givenUp.count(), 1);
    EXPECT_EQ(c.givenUpTo(0), QStringLiteral("to@x.test"));
    EXPECT_TRUE(c.givenUpReason(0).startsWith(QStringLiteral("550 5.7.1 Sender refused")))
        << c.givenUpReason(0).toStdString();

    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "second", 1, "two"));
    ASSERT_TRUE(c.waitDelivered(1));
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(headersOf(mails[0]).contains("Subject: second"));
    EXPECT_EQ(bodyOf(mails[0]), asSent("two"));
    EXPECT_TRUE(server.events().filter("RCPT").size() == 1);
    EXPECT_EQ(server.events().filter("MAIL refused").size(), 1);
}

TEST(smpt, ReconnectsWhenTheServerClosedTheConnection) {
    START_SERVER(server, "close-after-mail");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "first", 1, "one"));
    ASSERT_TRUE(c.waitDelivered(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.lost.count() == 1; }, WaitMs));
    EXPECT_FALSE(c.mail.Connected());

    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "second", 1, "two"));
    ASSERT_TRUE(c.waitDelivered(2));
    EXPECT_EQ(c.made.count(), 2);
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_TRUE(headersOf(mails[1]).contains("Subject: second"));
    EXPECT_EQ(c.errors.count(), 0);
}

// One mail goes out, then the server stops and the client sees the connection go.
// Returns the server's port, free again (0 on a failure).
uint16_t DeliverOneAndStopTheServer(Client& c) {
    uint16_t port = 0;
    {
        SmtpTestServer first(QStringLiteral("normal"));
        if (!first.started() || !c.connectTo(first) ||
            !c.mail.SendMail("KAVELIN", "to@x.test", "before", 1, "one") || !c.waitDelivered(1))
            return 0;
        port = first.port();
    }
    return QTest::qWaitFor([&] { return c.lost.count() == 1; }, WaitMs) ? port : 0;
}

TEST(smpt, DeliversWhatWaitedWhileTheServerWasDown) {
    // A long run outlives a restart of its mail server. Mails handed over while it is
    // down wait, with a pause before each new attempt, and go out once it is back.
    Client c;
    c.mail.setRetryDelays({300, 1000, 5000});
    const uint16_t port = DeliverOneAndStopTheServer(c);
    ASSERT_NE(port, 0);
    for (const char* subject : {"down 1", "down 2", "down 3"})
        EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", subject, 1, "two"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.errors.isEmpty(); }, WaitMs));
    QTest::qWait(500);  // the first reconnect, 300 ms later, is refused as well

    SmtpTestServer again(QStringLiteral("normal"), false, port);
    ASSERT_TRUE(again.started()) << again.startupError().toStdString();
    ASSERT_TRUE(c.waitDelivered(4));
    const auto mails = again.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(headersOf(mails[i]).contains("Subject: down " + QByteArray::number(i + 1)));
    EXPECT_EQ(c.givenUp.count(), 0);
    EXPECT_GE(c.errors.count(), 2);  // the refused connections were reported
}

TEST(smpt, GivesUpWhatWaitedWhenTheServerStaysDownAndGoesOnLater) {
    Client c;
    c.mail.setRetryDelays(FastRetries);
    const uint16_t port = DeliverOneAndStopTheServer(c);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "a@x.test, b@x.test", "while down", 1, "two"));
    ASSERT_TRUE(c.waitGivenUp(1));
    EXPECT_EQ(c.mail.PendingMails(), 0);
    EXPECT_EQ(c.givenUpTo(0), QStringLiteral("a@x.test, b@x.test"));
    // The reason names the server, the attempts and what the last one met.
    EXPECT_TRUE(c.givenUpReason(0).contains(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(c.givenUpReason(0).contains(QStringLiteral("4 attempts")));
    EXPECT_TRUE(c.givenUpReason(0).contains(QStringLiteral("refused")))
        << c.givenUpReason(0).toStdString();

    SmtpTestServer again(QStringLiteral("normal"), false, port);
    ASSERT_TRUE(again.started()) << again.startupError().toStdString();
    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "after", 1, "three"));
    ASSERT_TRUE(c.waitDelivered(2));
    const auto mails = again.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(headersOf(mails[0]).contains("Subject: after"));
}

TEST(smpt, ResendsQueuedMailsOverANewConnection) {
    // The server drops the connection after each mail while more are waiting.
    START_SERVER(server, "close-after-mail");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    for (const char* subject : {"m1", "m2", "m3"})
        ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", subject, 1, subject));
    ASSERT_TRUE(c.waitDelivered(3));
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(headersOf(mails[i]).contains("Subject: m" + QByteArray::number(i + 1)));
}

TEST(smpt, TakesCallsMadeFromItsOwnEvents) {
    // A caller that reconnects when the connection is lost and sends the next mail as soon as
    // one is delivered calls back into the sender from inside its socket handling.
    START_SERVER(server, "close-after-mail");
    Client c;
    int reconnects = 0;
    QObject::connect(&c.mail, &smpt::ConnectionLost, [&] {
        if (c.mail.ConnectMailSrv(QStringLiteral("127.0.0.1"), server.port()))
            ++reconnects;
    });
    QObject::connect(&c.mail, &smpt::MailDelivered, [&] {
        if (c.delivered.count() < 3)
            c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, QString::number(c.delivered.count()));
    });
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "0"));
    ASSERT_TRUE(c.waitDelivered(3));
    EXPECT_EQ(c.errors.count(), 0);
    EXPECT_GE(reconnects, 2);
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bodyOf(mails[i]), asSent(QByteArray::number(i)));
}

TEST(smpt, GivesUpAMailAfterFourBrokenTransactions) {
    START_SERVER(server, "close-on-data");
    Client c;
    c.mail.setRetryDelays(FastRetries);
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_TRUE(c.waitGivenUp(1));
    EXPECT_EQ(c.errorCode(c.errors.count() - 1), smpt::ErrMailDropped);
    EXPECT_EQ(c.givenUpTo(0), QStringLiteral("to@x.test"));
    EXPECT_TRUE(c.givenUpReason(0).contains(QStringLiteral("broke off 4 times")))
        << c.givenUpReason(0).toStdString();
    EXPECT_EQ(server.events().filter("DATA closed").size(), smpt::MaxAttempts);
    EXPECT_EQ(c.made.count(), smpt::MaxAttempts);
    EXPECT_EQ(c.lost.count(), smpt::MaxAttempts);
    EXPECT_EQ(c.mail.PendingMails(), 0);
    EXPECT_TRUE(server.mails().empty());
}

TEST(smpt, LeavesAServerThatRefusesTheGreetingOrHelo) {
    // Such a server keeps the connection open but takes no mail: waiting on it forever
    // would hold every mail back without a word.
    const struct {
        const char* mode;
        int code;
        const char* event;
    } cases[] = {{"refuse-greeting", 554, "GREETING refused"}, {"refuse-helo", 550, "HELO"}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.mode);
        SmtpTestServer server{QString::fromLatin1(cs.mode)};
        ASSERT_TRUE(server.started()) << server.startupError().toStdString();
        Client c;
        c.mail.setRetryDelays(FastRetries);
        ASSERT_TRUE(c.connectTo(server));
        ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
        ASSERT_TRUE(c.waitGivenUp(1));
        EXPECT_EQ(c.errorCode(c.errors.count() - 1), smpt::ErrMailDropped);
        EXPECT_EQ(c.errorCode(0), cs.code);
        // The first connection and three more, each refused, then the mail is given up.
        EXPECT_EQ(server.events().filter(cs.event).size(), 4);
        EXPECT_EQ(c.mail.PendingMails(), 0);
        EXPECT_FALSE(c.mail.Connected());
        EXPECT_TRUE(server.mails().empty());
    }
}

TEST(smpt, ReportsAServerThatIsDown) {
    Client c;
    ASSERT_TRUE(c.mail.ConnectMailSrv(QStringLiteral("127.0.0.1"), UnusedLoopbackPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.errors.count() == 1; }, WaitMs));
    EXPECT_EQ(c.errorCode(0), static_cast<int16_t>(QAbstractSocket::ConnectionRefusedError));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, UnusedLoopbackPort());
    probe.waitForConnected(WaitMs);
    EXPECT_EQ(c.errorText(0), probe.errorString());
    EXPECT_EQ(c.made.count(), 0);
    EXPECT_FALSE(c.mail.Connected());

    EXPECT_FALSE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_EQ(c.errors.count(), 2);
    EXPECT_EQ(c.errorCode(1), smpt::ErrNotConnected);
    EXPECT_EQ(c.errorText(1),
              QStringLiteral("Mail server not connected or timeout by mail server."));
}

TEST(smpt, RefusesCallsItCannotServe) {
    Client c;
    EXPECT_FALSE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_EQ(c.errors.count(), 1);
    EXPECT_EQ(c.errorCode(0), smpt::ErrNotConnected);
    EXPECT_FALSE(c.mail.ConnectMailSrv(QString(), 25));
    EXPECT_FALSE(c.mail.ConnectMailSrv(QStringLiteral("  "), 25));
    EXPECT_EQ(c.mail.ProtocolState(), QString());

    START_SERVER(server, "normal");
    ASSERT_TRUE(c.connectTo(server));
    EXPECT_FALSE(c.connectTo(server));  // still connecting
    ASSERT_TRUE(c.waitReady());
    EXPECT_FALSE(c.mail.ConnectMailSrv(QStringLiteral("localhost"), server.port()));
    EXPECT_EQ(c.mail.RemoteHost(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(c.made.count(), 1);

    c.errors.clear();
    EXPECT_FALSE(c.mail.SendMail("KAVELIN", QString(), "s", 1, "b"));
    ASSERT_EQ(c.errors.count(), 1);
    EXPECT_EQ(c.errorCode(0), smpt::ErrNoRecipients);
    EXPECT_EQ(c.errorText(0), QStringLiteral("No recipients name provided in SendMail()."));
    EXPECT_EQ(c.mail.PendingMails(), 0);
}

TEST(smpt, QueuesMailsWhileConnectingAndDuringATransaction) {
    // Slow replies, so the client is seen in the middle of a transaction.
    START_SERVER(server, "split-replies");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m1", 1, "one"));  // before the greeting
    EXPECT_EQ(c.mail.ProtocolState(), QStringLiteral("CONN"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.mail.ProtocolState() == u"RCPT"; }, WaitMs));
    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m2", 1, "two"));  // mid-transaction
    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m3", 1, "three"));
    EXPECT_EQ(c.mail.ProtocolState(), QStringLiteral("RCPT"));
    EXPECT_EQ(c.mail.PendingMails(), 3);
    ASSERT_TRUE(c.waitDelivered(3));
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    const char* bodies[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bodyOf(mails[i]), asSent(QByteArray(bodies[i])));
    EXPECT_EQ(c.errors.count(), 0);
}

TEST(smpt, UnderstandsMultiLineAndSplitReplies) {
    for (const char* mode : {"multiline-greeting", "split-replies"}) {
        SCOPED_TRACE(mode);
        SmtpTestServer server{QString::fromLatin1(mode)};
        ASSERT_TRUE(server.started()) << server.startupError().toStdString();
        Client c;
        ASSERT_TRUE(c.connectTo(server));
        ASSERT_TRUE(c.mail.SendMail("KAVELIN", "a@x.test,b@x.test", "s", 1, "body"));
        ASSERT_TRUE(c.waitDelivered(1));
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].rcptTos, (QStringList{"b@x.test", "a@x.test"}));
        // One HELO per connection: a second would mean a greeting line was taken as a reply.
        EXPECT_EQ(server.events().filter("HELO").size(), 1);
    }
}

TEST(smpt, DropsRecipientsBeyondAHundred) {
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    QStringList addresses;
    for (int i = 1; i <= 101; ++i)
        addresses << QStringLiteral("r%1@x.test").arg(i);
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", addresses.join(u','), "s", 1, "b"));
    ASSERT_EQ(c.errors.count(), 1);
    EXPECT_EQ(c.errorCode(0), smpt::ErrTooManyRecipients);
    EXPECT_TRUE(c.errorText(0).contains("1 more were dropped")) << c.errorText(0).toStdString();
    ASSERT_TRUE(c.waitDelivered(1));
    const QStringList got = server.mails().at(0).rcptTos;
    ASSERT_EQ(got.size(), 100);
    EXPECT_EQ(got.first(), QStringLiteral("r100@x.test"));
    EXPECT_EQ(got.last(), QStringLiteral("r1@x.test"));
}

TEST(smpt, WaitsForHandedOverMailsAtTheEnd) {
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m1", 1, "one"));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m2", 1, "two"));
    EXPECT_TRUE(c.mail.WaitForPendingMails(10000));
    EXPECT_EQ(server.mails().size(), 2u);
    EXPECT_EQ(c.mail.PendingMails(), 0);
    EXPECT_TRUE(c.mail.WaitForPendingMails(10000));  // nothing left: returns at once
}

TEST(smpt, BoundsTheWaitWhenTheServerNeverAnswers) {
    START_SERVER(server, "silent");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m1", 1, "one"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(c.mail.WaitForPendingMails(300));
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(c.mail.PendingMails(), 1);
    EXPECT_EQ(c.mail.ProtocolState(), QStringLiteral("CONN"));
}

TEST(smpt, TriesANewConnectionWhenTheServerFallsSilent) {
    START_SERVER(server, "silent");
    Client c;
    c.mail.setReplyTimeout(100);
    c.mail.setRetryDelays(FastRetries);
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m1", 1, "one"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !c.errors.isEmpty() && c.errorCode(c.errors.count() - 1) == smpt::ErrMailDropped;
        },
        WaitMs));
    // The first connection and three more attempts, each ended by the timeout.
    EXPECT_EQ(c.made.count(), 4);
    ASSERT_EQ(c.errors.count(), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.errorCode(i), static_cast<int16_t>(QAbstractSocket::SocketTimeoutError));
    EXPECT_EQ(c.mail.PendingMails(), 0);
    EXPECT_TRUE(c.mail.WaitForPendingMails(1000));
}

TEST(smpt, KeepsAnIdleConnectionOpen) {
    // The reply timeout is for a server that owes an answer, not for a quiet connection.
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m1", 1, "one"));
    ASSERT_TRUE(c.waitDelivered(1));
    // Short only while idle, so a slow reply under load cannot trip it.
    constexpr int TimeoutMs = 100;
    c.mail.setReplyTimeout(TimeoutMs);
    // The fault is an event that should not come: give it five timeouts to show.
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return !c.errors.isEmpty() || !c.mail.Connected(); }, 5 * TimeoutMs));
    c.mail.setReplyTimeout(smpt::DefaultReplyTimeoutMs);
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "m2", 1, "two"));
    ASSERT_TRUE(c.waitDelivered(2));
    EXPECT_EQ(c.made.count(), 1);
    EXPECT_EQ(c.lost.count(), 0);
}

TEST(smpt, CanBeDestroyedWithWorkPending) {
    START_SERVER(server, "split-replies");
    // While the name is looked up, while greeted, and in the middle of a transaction.
    const struct {
        const char* host;
        const char* state;
    } cases[] = {{"localhost", ""}, {"127.0.0.1", "HELO"}, {"127.0.0.1", "RCPT"}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.state);
        auto doomed = std::make_unique<smpt>();
        ASSERT_TRUE(doomed->ConnectMailSrv(QString::fromLatin1(cs.host), server.port()));
        ASSERT_TRUE(doomed->SendMail("KAVELIN", "a@x.test,b@x.test", "s", 1, "b"));
        if (*cs.state != 0) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return doomed->ProtocolState() == QLatin1StringView(cs.state); }, WaitMs));
        }
        doomed.reset();
    }
    // Events still under way for the destroyed ones are handled while another mail goes out.
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "after"));
    ASSERT_TRUE(c.waitDelivered(1));
    EXPECT_EQ(server.mails().size(), 1u);
}

TEST(smpt, RefusesMailsBeyondTheQueueLimit) {
    START_SERVER(server, "silent");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    // Alone, even a mail larger than the limit is taken.
    const QString huge(smpt::MaxPendingBytes + 1, u'x');
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, huge));
    EXPECT_FALSE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_EQ(c.errors.count(), 1);
    EXPECT_EQ(c.errorCode(0), smpt::ErrQueueFull);
    EXPECT_EQ(c.mail.PendingMails(), 1);
}

TEST(smpt, TakesManySmallMailsWhileTheServerIsSilent) {
    START_SERVER(server, "silent");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    QString table;  // a long result table
    while (table.size() < 100 * 1024)
        table += QString(98, u'r') + QStringLiteral("\r\n");
    const int fit = static_cast<int>(smpt::MaxPendingBytes / (table.size() + 1024));
    ASSERT_GE(fit, 50);
    for (int i = 0; i < fit; ++i)
        ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, table)) << i;
    EXPECT_EQ(c.errors.count(), 0);
    EXPECT_EQ(c.mail.PendingMails(), fit);
}

TEST(smpt, FallsBackToAnyLocalPortWhenItsRangeIsTaken) {
    START_SERVER(server, "normal");
    // Hold every port of 7001..9000 (where free), so the chosen local port cannot be bound.
    // Other programs on this machine (this test run in parallel, for one) may hold some of
    // them and free them meanwhile: the mail must not come from one held here.
    std::vector<std::unique_ptr<QTcpServer>> holders;
    std::set<int> held;
    for (quint16 port = 7001; port <= 9000; ++port) {
        auto holder = std::make_unique<QTcpServer>();
        if (holder->listen(QHostAddress::AnyIPv4, port)) {
            holders.push_back(std::move(holder));
            held.insert(port);
        }
    }
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_TRUE(c.waitDelivered(1));
    const int port = server.mails().at(0).peerPort;
    EXPECT_EQ(held.count(port), 0u) << port;
    EXPECT_EQ(port, c.mail.LastLocalPort());
}

// A local port that can be bound but already carries a connection to the
// same server (or one in TIME_WAIT) makes the connect fail: the system picks one.
TEST(smpt, TakesAnyLocalPortWhenItsOwnAlreadyGoesToTheServer) {
    START_SERVER(server, "normal");
    QTcpSocket holder;
    holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ReuseAddressHint);
    holder.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(holder.waitForConnected(WaitMs)) << holder.errorString().toStdString();
    const quint16 taken = holder.localPort();
    Client c;
    c.mail.SetLocalPortRange(taken, taken);
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_TRUE(c.waitDelivered(1));
    EXPECT_EQ(c.errors.count(), 0) << c.errorText(0).toStdString();
    EXPECT_NE(c.mail.LastLocalPort(), taken);
    EXPECT_EQ(server.mails().at(0).peerPort, c.mail.LastLocalPort());
}

// ---- Servers that misbehave as real ones do (scripted on loopback) ----

using Answer = ScriptedSmtpServer::Answer;

// The commands of a connection up to the mail content, as the server saw them.
QList<QByteArray> Verbs(const ScriptedSmtpServer::Connection& c) {
    QList<QByteArray> verbs;
    for (const QByteArray& command : c.commands)
        verbs << command.left(4);
    return verbs;
}

const QList<QByteArray> OneMail{"HELO", "MAIL", "RCPT", "DATA", "."};

// How many of the commands start with `prefix`.
qsizetype Count(const QList<QByteArray>& commands, const QByteArray& prefix) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const QByteArray& c) { return c.startsWith(prefix); });
}

TEST(smptScripted, AnOverLongReplyLineCountsAsOneReply) {
    // The greeting's only line is longer than what the reader holds of a line.
    const QByteArray greeting =
        "220 " + QByteArray(SmtpReplyReader::MaxLineLength + 40000, 'x') + "\r\n";
    ScriptedSmtpServer server(
        [&](int) { return Answer{greeting}; },
        [](int, const QByteArray& cmd) { return ScriptedSmtpServer::Usual(cmd); });
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "body"));
    ASSERT_TRUE(c.waitDelivered(1));
    ASSERT_EQ(server.connections().size(), 1u);
    EXPECT_EQ(Verbs(server.connections()[0]), OneMail);
    EXPECT_EQ(c.errors.count(), 0);
}

TEST(smptScripted, UnaskedRepliesDoNotShiftTheRepliesOntoOtherCommands) {
    // Extra lines after the answer to HELO, in the same write: a client that took them for
    // the answers to its next commands would send commands as mail content and the
    // content as commands.
    ScriptedSmtpServer server([](int) { return ScriptedSmtpServer::Greeting(); },
                              [](int, const QByteArray& cmd) {
                                  if (cmd.startsWith("HELO"))
                                      return Answer{
                                          "250 scripted.test\r\n250 unasked one\r\n"
                                          "354 unasked two\r\n"};
                                  return ScriptedSmtpServer::Usual(cmd);
                              });
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "the body"));
    ASSERT_TRUE(c.waitDelivered(1));
    ASSERT_EQ(server.connections().size(), 1u);
    const auto& conn = server.connections()[0];
    EXPECT_EQ(Verbs(conn), OneMail);
    EXPECT_EQ(conn.commands.value(1),
              "MAIL FROM:<KAVELIN@" + QSysInfo::machineHostName().toUtf8() + ">");
    ASSERT_EQ(conn.contents.size(), 1);
    EXPECT_TRUE(conn.contents[0].contains("\r\n\r\nthe body\r\n"));
    EXPECT_EQ(c.errors.count(), 0);
}

TEST(smptScripted, A421AtAnyTimeClosesAndTheMailGoesOverANewConnection) {
    // First connection: the server says it closes, right after its answer to HELO.
    ScriptedSmtpServer server([](int) { return ScriptedSmtpServer::Greeting(); },
                              [](int connection, const QByteArray& cmd) {
                                  if (connection == 0 && cmd.startsWith("HELO"))
                                      return Answer{
                                          "250 scripted.test\r\n421 4.3.2 closing "
                                          "soon\r\n",
                                          true};
                                  return ScriptedSmtpServer::Usual(cmd);
                              });
    Client c;
    c.mail.setRetryDelays(FastRetries);
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "body"));
    ASSERT_TRUE(c.waitDelivered(1));
    ASSERT_EQ(server.connections().size(), 2u);
    EXPECT_EQ(Verbs(server.connections()[0]), QList<QByteArray>{"HELO"});
    EXPECT_EQ(Verbs(server.connections()[1]), OneMail);
    ASSERT_GE(c.errors.count(), 1);
    EXPECT_EQ(c.errorCode(0), 421);
    EXPECT_EQ(c.givenUp.count(), 0);
}

// A server that greets with 421 and closes: the mail still waits for the next try when the run
// ends, and what it is given up with names the server's words, not only the wait.
TEST(smptScripted, MailsGivenUpAfterA421NameIt) {
    ScriptedSmtpServer server(
        [](int) { return Answer{"421 4.3.2 Too busy, try later\r\n", true}; },
        [](int, const QByteArray& cmd) { return ScriptedSmtpServer::Usual(cmd); });
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connections().empty(); }, WaitMs));
    EXPECT_FALSE(c.mail.WaitForPendingMails(300));
    c.mail.GiveUpPendingMails(QStringLiteral("still waiting when the run ended"));
    ASSERT_EQ(c.givenUp.count(), 1);
    EXPECT_EQ(c.givenUpReason(0),
              QStringLiteral("421 4.3.2 Too busy, try later; still waiting when the run ended"));
}

TEST(smptScripted, RefusalsForNowAreRetriedRefusalsForGoodAreNot) {
    // The first MAIL of every mail is refused for now; the address bad@ is refused for good,
    // later@ for now once.
    int mailCommands = 0;
    int laterRefusals = 0;
    ScriptedSmtpServer server([](int) { return ScriptedSmtpServer::Greeting(); },
                              [&](int, const QByteArray& cmd) {
                                  if (cmd.startsWith("MAIL") && ++mailCommands == 1)
                                      return Answer{"451 4.3.0 try again later\r\n"};
                                  if (cmd == "RCPT TO:<bad@x.test>")
                                      return Answer{"550 5.1.1 no such user\r\n"};
                                  if (cmd == "RCPT TO:<later@x.test>" && ++laterRefusals == 1)
                                      return Answer{"450 4.2.1 mailbox busy\r\n"};
                                  return ScriptedSmtpServer::Usual(cmd);
                              });
    Client c;
    c.mail.setRetryDelays(FastRetries);
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "ok@x.test,bad@x.test,later@x.test", "s", 1, "b"));
    ASSERT_TRUE(c.waitDelivered(2));
    QTest::qWait(200);  // nothing more may follow
    ASSERT_EQ(server.connections().size(), 1u);
    const QList<QByteArray>& commands = server.connections()[0].commands;
    // 451: the whole mail again; then ok@ gets it, bad@ never again, later@ in a try of its own.
    EXPECT_EQ(Count(commands, "RCPT TO:<bad@x.test>"), 1);
    EXPECT_EQ(Count(commands, "RCPT TO:<later@x.test>"), 2);
    EXPECT_EQ(Count(commands, "RCPT TO:<ok@x.test>"), 1);
    EXPECT_EQ(server.contents().size(), 2);
    ASSERT_EQ(c.givenUp.count(), 1);
    EXPECT_EQ(c.givenUpTo(0), QStringLiteral("bad@x.test"));
    EXPECT_EQ(c.givenUpReason(0), QStringLiteral("550 5.1.1 no such user"));
    EXPECT_EQ(c.mail.PendingMails(), 0);
}

TEST(smptScripted, APermanentRefusalOfTheContentIsNotRetried) {
    ScriptedSmtpServer server([](int) { return ScriptedSmtpServer::Greeting(); },
                              [](int, const QByteArray& cmd) {
                                  if (cmd == ".")
                                      return Answer{"554 5.6.0 content rejected\r\n"};
                                  return ScriptedSmtpServer::Usual(cmd);
                              });
    Client c;
    c.mail.setRetryDelays(FastRetries);
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "a@x.test,b@x.test", "s", 1, "b"));
    ASSERT_TRUE(c.waitGivenUp(1));
    QTest::qWait(300);  // no retry follows
    ASSERT_EQ(server.connections().size(), 1u);
    EXPECT_EQ(Count(server.connections()[0].commands, "MAIL"), 1);
    EXPECT_EQ(c.givenUpTo(0), QStringLiteral("a@x.test, b@x.test"));
    EXPECT_EQ(c.givenUpReason(0), QStringLiteral("554 5.6.0 content rejected"));
    EXPECT_EQ(c.delivered.count(), 0);
}

TEST(smptScripted, ReconnectsAfterAPauseThatGrows) {
    // A server that takes the connection and closes it at once: the real waits apply.
    ScriptedSmtpServer server(
        [](int) {
            return Answer{{}, true};
        },
        [](int, const QByteArray& cmd) { return ScriptedSmtpServer::Usual(cmd); });
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections().size() >= 2; }, WaitMs));
    // The second connection comes a second after the first, not at once; the third only
    // five seconds after that.
    const auto& conns = server.connections();
    EXPECT_GE(conns[1].openedMs - conns[0].openedMs, 900);
    QTest::qWait(1500);
    EXPECT_EQ(server.connections().size(), 2u);
    EXPECT_EQ(c.mail.PendingMails(), 1);
    // The end of the program does not sit out the pause: it tries at once.
    c.mail.WaitForPendingMails(200);
    EXPECT_EQ(server.connections().size(), 3u);
}

TEST(smptScripted, WaitingMailsAreGivenUpOnRequestWithTheReason) {
    ScriptedSmtpServer server(
        [](int) { return Answer{}; },  // never greets
        [](int, const QByteArray& cmd) { return ScriptedSmtpServer::Usual(cmd); });
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "a@x.test", "s", 1, "1"));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "b@x.test", "s", 1, "2"));
    EXPECT_FALSE(c.mail.WaitForPendingMails(200));
    c.mail.GiveUpPendingMails(QStringLiteral("the run ended"));
    ASSERT_EQ(c.givenUp.count(), 2);
    EXPECT_EQ(c.givenUpTo(0), QStringLiteral("a@x.test"));
    EXPECT_EQ(c.givenUpTo(1), QStringLiteral("b@x.test"));
    EXPECT_EQ(c.givenUpReason(1), QStringLiteral("the run ended"));
    EXPECT_EQ(c.mail.PendingMails(), 0);
    EXPECT_TRUE(c.mail.WaitForPendingMails(0));
}

// ---- What goes out is 7-bit and within the line limits ----

QByteArray DecodeQuotedPrintable(const QByteArray& in) {
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && in[i + 1] == '\r' && in[i + 2] == '\n') {
            i += 2;  // soft line break
        } else if (in[i] == '=' && i + 2 < in.size()) {
            out += static_cast<char>(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

TEST(smpt, TextOutsideAsciiTravelsEncodedWithinTheLineLimits) {
    START_SERVER(server, "normal");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    const QString subject =
        QStringLiteral("Responstime Notification for [Zürich – Übersee – 東京 ") +
        QString(40, QChar(0x00e9)) + QStringLiteral(" 🙂]");
    const QString body = QStringLiteral(
                             "Active Profile     : Zürich\r\nQManager : QM=1\r\n"
                             ".leading dot, trailing blank \r\n") +
                         QString(200, QChar(0x00fc)) + QStringLiteral("\r\n");
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", subject, 1, body));
    ASSERT_TRUE(c.waitDelivered(1));
    const QByteArray content = server.mails().at(0).content;
    for (const char byte : content)
        ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << "8-bit byte on the wire";
    const QByteArray headers = headersOf(server.mails().at(0));
    for (const QByteArray& line : headers.split('\n'))
        EXPECT_LE(line.chopped(line.endsWith('\r') ? 1 : 0).size(), SmtpMessage::MaxHeaderLine)
            << line.toStdString();
    EXPECT_TRUE(headers.endsWith("\r\nContent-Transfer-Encoding: quoted-printable"));
    EXPECT_TRUE(headers.contains("\r\nContent-Type: text/plain; charset=UTF-8\r\n"));

    // The subject: encoded words of at most 75 characters that give the text back whole.
    const qsizetype at = headers.indexOf("\r\nSubject: ") + 11;
    const QByteArray folded = headers.mid(at, headers.indexOf("\r\nMessage-ID:") - at);
    QByteArray decoded;
    for (QByteArray word : folded.split('\n')) {
        word = word.trimmed();
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
        EXPECT_LE(word.size(), SmtpMessage::EncodedWordLength);
        const QByteArray part = QByteArray::fromBase64(word.mid(10, word.size() - 12));
        EXPECT_TRUE(QString::fromUtf8(part).toUtf8() == part) << "a character split between words";
        decoded += part;
    }
    EXPECT_EQ(QString::fromUtf8(decoded), subject);

    const QByteArray wireBody = bodyOf(server.mails().at(0));
    for (const QByteArray& line : wireBody.split('\n'))
        EXPECT_LE(line.chopped(line.endsWith('\r') ? 1 : 0).size(), 76);
    EXPECT_EQ(QString::fromUtf8(DecodeQuotedPrintable(wireBody)),
              body + QStringLiteral("\r\n\r\n\r\n"));
}

}  // namespace
