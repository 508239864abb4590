// The mail sender against a real SMTP server (aiosmtpd) on loopback.
#include "net/smpt.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

#include "tests/net/QtPrinters.h"
#include "tests/net/SmtpTestServer.h"

namespace {

constexpr int WaitMs = 15000;

// The sender with spies on its events.
struct Client {
    smpt mail;
    QSignalSpy made{&mail, &smpt::ConnectionMade};
    QSignalSpy lost{&mail, &smpt::ConnectionLost};
    QSignalSpy errors{&mail, &smpt::Error};
    QSignalSpy delivered{&mail, &smpt::MailDelivered};

    bool connectTo(const SmtpTestServer& server) {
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
    ASSERT_EQ(headers.size(), 6);
    ASSERT_TRUE(headers[0].startsWith("Date: ")) << headers[0].toStdString();
    const QDateTime date =
        QDateTime::fromString(QString::fromLatin1(headers[0].mid(6).trimmed()), Qt::RFC2822Date);
    ASSERT_TRUE(date.isValid()) << headers[0].toStdString();
    EXPECT_LT(std::abs(date.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(headers[1], "From: KAVELIN@" + machine.toUtf8() + "\r");
    EXPECT_EQ(headers[2], "To: first@one.test, second@two.test\r");
    EXPECT_EQ(headers[3], "Subject: Responstime Notification for [Night]\r");
    EXPECT_EQ(headers[4], "X-Priority: 1\r");
    EXPECT_EQ(headers[5], "X-Mailer: Hestle Mailer Ver 1.0 ");
    // The message, then the line end after it and the one before the final dot.
    EXPECT_EQ(bodyOf(m), asSent(body.toUtf8()));
    EXPECT_EQ(c.errors.count(), 0);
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

    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "second", 1, "two"));
    ASSERT_TRUE(c.waitDelivered(1));
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(headersOf(mails[0]).contains("Subject: second"));
    EXPECT_EQ(bodyOf(mails[0]), asSent("two"));
    EXPECT_TRUE(server.events().filter("RCPT").size() == 1);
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

TEST(smpt, KeepsTryingAServerThatWasDownForAWhile) {
    // A long run outlives a restart of its mail server: mails handed over while the server
    // is down are given up, and the next one after its return goes out again.
    Client c;
    uint16_t port = 0;
    {
        START_SERVER(first, "normal");
        port = first.port();
        ASSERT_TRUE(c.connectTo(first));
        ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "before", 1, "one"));
        ASSERT_TRUE(c.waitDelivered(1));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.lost.count() == 1; }, WaitMs));
    EXPECT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "while down", 1, "two"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.mail.PendingMails() == 0; }, WaitMs));
    EXPECT_GE(c.errors.count(), 1);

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

TEST(smpt, GivesUpAMailAfterThreeBrokenTransactions) {
    START_SERVER(server, "close-on-data");
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.errors.count() == 1; }, WaitMs));
    EXPECT_EQ(c.errorCode(0), smpt::ErrMailDropped);
    EXPECT_EQ(server.events().filter("DATA closed").size(), 3);
    EXPECT_EQ(c.made.count(), 3);
    EXPECT_EQ(c.lost.count(), 3);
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
        ASSERT_TRUE(c.connectTo(server));
        ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !c.errors.isEmpty() &&
                       c.errorCode(c.errors.count() - 1) == smpt::ErrMailDropped;
            },
            WaitMs));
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
    const QString table(100 * 1024, u'r');  // a long result table
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, table)) << i;
    EXPECT_EQ(c.errors.count(), 0);
    EXPECT_EQ(c.mail.PendingMails(), 300);
}

TEST(smpt, FallsBackToAnyLocalPortWhenItsRangeIsTaken) {
    START_SERVER(server, "normal");
    // Hold every port of 7001..9000 (where free), so the chosen local port cannot be bound.
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (quint16 port = 7001; port <= 9000; ++port) {
        auto holder = std::make_unique<QTcpServer>();
        if (holder->listen(QHostAddress::AnyIPv4, port))
            holders.push_back(std::move(holder));
    }
    Client c;
    ASSERT_TRUE(c.connectTo(server));
    ASSERT_TRUE(c.mail.SendMail("KAVELIN", "to@x.test", "s", 1, "b"));
    ASSERT_TRUE(c.waitDelivered(1));
    const int port = server.mails().at(0).peerPort;
    EXPECT_TRUE(port < 7001 || port > 9000) << port;
    EXPECT_EQ(port, c.mail.LastLocalPort());
}

}  // namespace
