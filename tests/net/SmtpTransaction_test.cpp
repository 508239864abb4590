// One mail's dialogue over a channel that records what is sent: which recipients get the
// mail, which are given up or tried again, and when RSET lets the next mail follow.
#include "net/SmtpTransaction.h"

#include <gtest/gtest.h>
#include <vector>

#include "tests/net/MailTestDoubles.h"
#include "tests/net/QtPrinters.h"

namespace {

using Outcome = SmtpTransaction::Outcome;

struct RecordingChannel : ISmtpChannel {
    QList<QByteArray> sent;  // every command, without its line end
    QStringList states;
    QString dropped;  // the text of a Drop

    void Send(const QByteArray& command) override { sent << command.chopped(2); }
    void SetProtocolState(const QString& state) override { states << state; }
    void Drop(int16_t, const QString& text) override { dropped = text; }
};

SmtpReply Reply(int code) {
    return SmtpReply{code, {QStringLiteral("ok")}};
}

// A transaction over a queue holding a mail to `recipients` and one more mail after it.
struct Rig {
    RecordingChannel channel;
    FakeRetryTimer timer;
    RecordedReport recorded;
    MailQueue queue{timer, recorded.report, {}};
    SmtpTransaction transaction{channel, queue, recorded.report};

    explicit Rig(QStringList recipients) {
        for (QStringList to : {std::move(recipients), QStringList{"next@x.test"}}) {
            OutgoingMail mail;
            mail.envelopeSender = QStringLiteral("KAVELIN@probe");
            mail.recipients = std::move(to);
            mail.text = "Subject: s\r\n\r\nbody\r\n";
            queue.Add(std::move(mail));
        }
    }
    // Begins the first mail and gives the replies in turn; the outcome of the last.
    Outcome run(const std::vector<int>& codes) {
        transaction.Begin();
        Outcome outcome = Outcome::Continues;
        for (const int code : codes)
            outcome = transaction.OnReply(Reply(code));
        return outcome;
    }
    QStringList givenUpTo() const {
        QStringList to;
        for (const auto& lost : recorded.givenUp)
            to << lost.recipients;
        return to;
    }
};

TEST(SmtpTransaction, DeliversToTheRecipientsTheServerTakes) {
    Rig rig({"a@x.test", "b@x.test", "c@x.test", "d@x.test"});
    // MAIL taken; from the last recipient to the first: d refused for good, c for now, b
    // taken, a for good; DATA, the content.
    EXPECT_EQ(rig.run({250, 550, 450, 250, 553, 354}), Outcome::Continues);
    EXPECT_EQ(rig.channel.sent,
              (QList<QByteArray>{"MAIL FROM:<KAVELIN@probe>", "RCPT TO:<d@x.test>",
                                 "RCPT TO:<c@x.test>", "RCPT TO:<b@x.test>", "RCPT TO:<a@x.test>",
                                 "DATA ", "Subject: s\r\n\r\nbody\r\n\r\n\r\n."}));
    EXPECT_EQ(rig.givenUpTo(), (QStringList{"d@x.test", "a@x.test"}));
    EXPECT_EQ(rig.transaction.OnReply(Reply(250)), Outcome::Delivered);
    EXPECT_FALSE(rig.transaction.Busy());
    EXPECT_EQ(rig.channel.states, (QStringList{"MAIL", "RCPT", "DATA", "CONT", "EDOT", "HELO"}));
    // c gets the mail in a try of its own, after the wait.
    ASSERT_EQ(rig.queue.Size(), 2);
    EXPECT_EQ(rig.queue.Front().recipients, QStringList{"c@x.test"});
    EXPECT_TRUE(rig.queue.RetryPending());
}

TEST(SmtpTransaction, ARefusalEndsTheMailWithRsetAndIsRetriedOnlyForNow) {
    const struct {
        const char* name;
        std::vector<int> codes;
        int waiting;  // mails left, the next one included
        bool retry;   // the mail is tried again later
        int givenUp;
    } cases[] = {
        {"MAIL for now", {451}, 2, true, 0},
        {"MAIL for good", {550}, 1, false, 1},
        {"DATA for now", {250, 250, 250, 452}, 2, true, 0},
        {"content for good", {250, 250, 250, 354, 554}, 1, false, 1},
        {"every recipient for good", {250, 550, 551}, 1, false, 2},
        {"every recipient for now", {250, 450, 451}, 2, true, 0},
        {"for now and for good", {250, 550, 450}, 2, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig({"a@x.test", "b@x.test"});
        EXPECT_EQ(rig.run(c.codes), Outcome::Continues);
        EXPECT_EQ(rig.channel.sent.last(), "RSET");
        EXPECT_EQ(rig.channel.sent.count("DATA "), c.codes.size() > 3 ? 1 : 0);
        EXPECT_EQ(rig.queue.Size(), c.waiting);
        EXPECT_EQ(rig.queue.RetryPending(), c.retry);
        EXPECT_EQ(static_cast<int>(rig.recorded.givenUp.size()), c.givenUp);
        EXPECT_TRUE(rig.transaction.Busy());
        // The answer to RSET: the next mail may follow.
        EXPECT_EQ(rig.transaction.OnReply(Reply(250)), Outcome::Idle);
        EXPECT_FALSE(rig.transaction.Busy());
        EXPECT_EQ(rig.channel.states.last(), "HELO");
        EXPECT_TRUE(rig.channel.dropped.isEmpty());
    }
}

TEST(SmtpTransaction, RepliesOutOfStepDropTheConnection) {
    const struct {
        std::vector<int> codes;
        const char* dropped;
    } cases[] = {
        {{354}, "Mail server answered with: 354 ok"},
        {{250, 354}, "Mail server answered RCPT with: 354 ok"},
        {{250, 0}, "Mail server answered RCPT with: ok"},
        {{250, 250, 100}, "Mail server answered with: 100 ok"},
        {{250, 250, 354, 100}, "Mail server answered with: 100 ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        Rig rig({"a@x.test"});
        rig.run(c.codes);
        EXPECT_EQ(rig.channel.dropped, QString::fromLatin1(c.dropped));
        EXPECT_NE(rig.channel.sent.last(), "RSET");
        // What becomes of the mail is for the connection's end to decide.
        EXPECT_EQ(rig.queue.Size(), 2);
        EXPECT_TRUE(rig.transaction.Abandon());
    }
}

}  // namespace
