// The notification mails of points over the limit, against the built-in
// queue manager: the rows, the status texts and the results file they leave.
#include "core_EngineFixture.h"
#include "engine/ResultTableModel.h"
#include "engine/ResultsFile.h"
#include "settings/Paths.h"

namespace {

const QString kLocal = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");

}  // namespace

class NotificationTest : public EngineTest {
  protected:
    void Prepare(int16_t limit, bool available = true) {
        ProfileSettings p = LoopProfile();
        p.EnableEMailNotification = true;
        p.EMail = "ops@example.org, lead@example.org";
        p.EMailSubject = "Nightly";
        p.ResponseLimit = limit;
        p.VisibleResultColumns = ColResponseTime | ColProgramMessages;
        Use(p);
        engine->State().MailAvailable = available;
    }
};

TEST_F(NotificationTest, LimitIsExceededOnlyByMore) {
    Prepare(5);  // every point takes 5 ms
    engine->MQPing();
    EXPECT_TRUE(mail.mails.empty());
    engine->ActiveProfile().ResponseLimit = 4;
    engine->MQPing();
    engine->MQPing();
    EXPECT_EQ(mail.mails.size(), 2u);
    const QString sent = "Email notification sent to : " + engine->ActiveProfile().EMail.full();
    EXPECT_EQ(sent.size(), 29 + 255);
    EXPECT_EQ(engine->Results().CellText(engine->Results().RowCount() - 1, 1), sent);
}

TEST_F(NotificationTest, NoMailWhenTheServerIsNotAvailable) {
    Prepare(0, false);
    engine->MQPing();
    EXPECT_TRUE(mail.mails.empty());
    EXPECT_EQ(engine->Results().RowCount(), 1);
}

TEST_F(NotificationTest, MailHoldsHeaderStatisticsAndTheWholeTable) {
    Prepare(4);
    engine->MQPing();
    ASSERT_EQ(mail.mails.size(), 1u);
    const RecordingMail::Mail& m = mail.mails[0];
    EXPECT_EQ(m.sender, "KAVELIN");
    EXPECT_EQ(m.recipients, "ops@example.org, lead@example.org");
    EXPECT_EQ(m.header, "Responstime Notification for [Nightly]");
    EXPECT_EQ(m.priority, 1);
    const QString first = "KAVELIN Notification Message , " + GeneralDateTimeText(FixedTime());
    const QStringList lines = {first,
                               QString(first.size(), '='),
                               "",
                               "Active Profile     : Test",
                               "QManager           : ",
                               "Sender Queue       : " + kLocal,
                               "Reciever Queue     : " + kLocal,
                               "Wait Interval      : 0 ms",
                               "Notification Value : 4 ms",
                               "",
                               "Statistics",
                               "  Min Value : 5 ms",
                               "  Max Value : 5 ms",
                               "  Average   : 5.0 ms",
                               QString(50, '-'),
                               "",
                               "Response Time, Program Messages",
                               "5 ms, "};
    EXPECT_EQ(m.message, lines.join("\r\n") + "\r\n");
}

TEST_F(NotificationTest, WhatTheSenderSaysBecomesTheRowOfTheMail) {
    Prepare(0);
    const QString to = "Email notification to ops@example.org, lead@example.org";
    const struct {
        int16_t code;
        QString text;
        bool accepted;
        QString row;
    } cases[] = {
        {19999, "Mail server not connected or timeout by mail server.", false,
         to + " failed : Mail server not connected or timeout by mail server."},
        {IMailSender::ErrQueueFull, "40 mails (8.0 MiB) already wait for the mail server mx", false,
         to + " dropped : 40 mails (8.0 MiB) already wait for the mail server mx"},
        // A warning while the mail is taken leaves the row of the mail handed over.
        {19997, "Only 100 recipients fit in one mail; 1 more were dropped.", true,
         "Email notification sent to : " + engine->ActiveProfile().EMail.full()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        mail.sendAnswer = c.accepted;
        mail.duringSend = [&] { mail.listener.error(c.code, c.text); };
        engine->MQPing();
        const int last = engine->Results().RowCount() - 1;
        ASSERT_TRUE(engine->Results().IsProgramMessage(last));
        EXPECT_EQ(engine->Results().CellText(last, 1), c.row);
        if (!c.accepted) {
            EXPECT_EQ(view.LastStatus(), c.row);
        }
    }
}

TEST_F(NotificationTest, AMailGivenUpLaterLeavesARowWithRecipientsAndReason) {
    Prepare(0);
    engine->MQPing();
    ASSERT_TRUE(mail.listener.givenUp);
    mail.listener.givenUp("lead@example.org", "550 5.1.1 no such user");
    const QString row = "Email notification to lead@example.org failed : 550 5.1.1 no such user";
    const int last = engine->Results().RowCount() - 1;
    EXPECT_EQ(engine->Results().CellText(last, 1), row);
    EXPECT_EQ(view.LastStatus(), row);
    // Given up while the mail is handed over: after the row of that mail.
    mail.duringSend = [&] { mail.listener.givenUp("r101@example.org", "only 100 fit"); };
    engine->MQPing();
    const int n = engine->Results().RowCount();
    EXPECT_TRUE(engine->Results().CellText(n - 2, 1).startsWith("Email notification sent to : "));
    EXPECT_EQ(engine->Results().CellText(n - 1, 1),
              "Email notification to r101@example.org failed : only 100 fit");
}

TEST_F(NotificationTest, ADrainThatRunsOutGivesUpTheRestWithARow) {
    Prepare(0);
    engine->MQPing();
    EXPECT_TRUE(engine->DrainMail(1234));
    mail.drainAnswer = false;
    EXPECT_FALSE(engine->DrainMail(10000));
    EXPECT_EQ(mail.drainTimeouts, (std::vector<int>{1234, 10000}));
    ASSERT_EQ(mail.givenUpReasons.size(), 1);
    EXPECT_EQ(mail.givenUpReasons[0],
              "still waiting for the mail server when the run ended (after 10 s)");
    const int last = engine->Results().RowCount() - 1;
    EXPECT_EQ(engine->Results().CellText(last, 1),
              "Email notification to ops@example.org, lead@example.org failed : still waiting "
              "for the mail server when the run ended (after 10 s)");
}

TEST_F(NotificationTest, AScheduledRunWritesItsResultsAfterTheDrain) {
    Prepare(0);
    engine->MQPing();
    mail.drainAnswer = false;
    engine->State().ScheduledRun = true;
    engine->State().ResultsFileName = DataFolder() + "/scheduled.txt";
    ASSERT_TRUE(engine->Unload());
    const QByteArray text = ReadAll(engine->State().ResultsFileName);
    EXPECT_TRUE(text.contains("Email notification sent to : ops@example.org"));
    EXPECT_TRUE(text.contains("Email notification to ops@example.org, lead@example.org failed : "
                              "still waiting for the mail server"))
        << text.toStdString();
}

// Settings imported from elsewhere and a server's words reach the mail, the
// rows and the results file with their line breaks shown, never as lines.
TEST_F(NotificationTest, ForeignLineBreaksReachMailRowsAndFileAsEscapes) {
    Prepare(0);
    engine->Settings().ActiveProfile = "Test\r\nQManager           : forged";
    engine->ActiveProfile().EMailSubject = "Nightly\r\nBcc: someone@example.org";
    engine->ActiveProfile().PingAddress = "nohost.invalid\r\n2030-01-01";
    engine->ActiveProfile().ShowPingStatistics = true;
    engine->ActiveProfile().VisibleResultColumns |= ColPingAdress;
    engine->ShowResultColumns();
    mail.sendAnswer = false;
    mail.duringSend = [&] { mail.listener.error(19999, "421 closing\r\n2030-01-01, 5 ms, "); };
    engine->MQPing();
    ASSERT_EQ(mail.mails.size(), 1u);
    EXPECT_EQ(mail.mails[0].header,
              "Responstime Notification for [Nightly\\x0d\\x0aBcc: someone@example.org]");
    EXPECT_TRUE(mail.mails[0].message.contains(
        "Active Profile     : Test\\x0d\\x0aQManager           : forged\r\n"));
    const ResultTableModel& table = engine->Results();
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.CellText(0, 1), "Unable to resolve nohost.invalid\\x0d\\x0a2030-01-01");
    EXPECT_EQ(table.CellText(1, 2), "Email notification to ops@example.org, lead@example.org "
                                    "failed : 421 closing\\x0d\\x0a2030-01-01, 5 ms, ");

    const QString file = DataFolder() + "/foreign.txt";
    ASSERT_TRUE(engine->SaveToFile(file));
    const QStringList lines = QString::fromUtf8(ReadAll(file)).split("\r\n");
    EXPECT_EQ(lines.filter("forged").size(), 1);
    EXPECT_TRUE(lines.contains("Active Profile : Test\\x0d\\x0aQManager           : forged"))
        << lines.join("|").toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains('\r') || line.contains('\n')) << line.toStdString();
    EXPECT_EQ(lines.filter("2030-01-01").size(), 2) << "the ping text and the server's words";
}

TEST_F(NotificationTest, RefusedAndFailedMailsLeaveTheirMessage) {
    Prepare(0);
    mail.sendAnswer = false;
    engine->MQPing();
    mail.throwText = "connection reset";
    engine->MQPing();
    ASSERT_EQ(engine->Results().RowCount(), 4);
    EXPECT_EQ(engine->Results().CellText(1, 1), "Send notification mail failed!");
    EXPECT_EQ(engine->Results().CellText(3, 1), "Send notification mail failed: connection reset");
    EXPECT_EQ(engine->PointCount(), 2);  // mail failures never stop the cycle
}
