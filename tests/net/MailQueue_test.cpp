// The waiting mails' rules for waits and give-ups, on a timer the test fires: no socket,
// no waiting, and the real delays of 1, 5 and 30 s.
#include "net/MailQueue.h"

#include <gtest/gtest.h>
#include <vector>

#include "tests/net/MailTestDoubles.h"
#include "tests/net/QtPrinters.h"

namespace {

using Retry = MailQueue::Retry;

// The size goes into the text alone, which is what the queue counts against its limit; the
// addresses add nothing to it.
OutgoingMail MailTo(QStringList recipients, qsizetype bytes = 10) {
    OutgoingMail mail;
    mail.envelopeSender = QStringLiteral("KAVELIN@probe");
    mail.recipients = std::move(recipients);
    mail.text = QByteArray(bytes, 'x');
    return mail;
}

// The queue is declared last because members are initialised in order: it takes the timer and the
// report, and its callback writes to due. It is also destroyed first, while these still exist.
struct QueueFixture : ::testing::Test {
    FakeRetryTimer timer;
    RecordedReport recorded;
    std::vector<Retry> due;  // what each wait asked for when it was over
    MailQueue queue{timer, recorded.report, [this](Retry retry) { due.push_back(retry); }};

    // The name appears in the error texts and reasons that the tests compare.
    QueueFixture() { queue.SetServerName(QStringLiteral("mx.test")); }
    // The first mail as the sender begins it: one more attempt.
    void begin() { ++queue.Front().attempts; }
};

// Three waits follow the first connection, which makes four attempts. ScheduleReconnect returns
// false here both when it starts a wait and when it gives up; true is kept for reconnecting at
// once.
TEST_F(QueueFixture, ReconnectsAfterOneFiveAndThirtySecondsThenGivesUpEveryWaitingMail) {
    ASSERT_TRUE(queue.Add(MailTo({"a@x.test", ""})));
    ASSERT_TRUE(queue.Add(MailTo({"b@x.test"})));
    for (int i = 0; i < 3; ++i) {
        // The text of the last error is what the final reason quotes in brackets.
        recorded.report.Error(111, QStringLiteral("Connection refused"));
        EXPECT_FALSE(queue.ScheduleReconnect());
        EXPECT_TRUE(queue.RetryPending());
        ASSERT_TRUE(timer.fire());
        EXPECT_FALSE(queue.RetryPending());
    }
    EXPECT_EQ(timer.started, (std::vector<int>{1000, 5000, 30000}));
    EXPECT_EQ(due, (std::vector<Retry>{Retry::Reconnect, Retry::Reconnect, Retry::Reconnect}));
    EXPECT_TRUE(recorded.givenUp.empty());

    // The fourth connection failed as well: no more waits, every mail is lost.
    recorded.errors.clear();
    EXPECT_FALSE(queue.ScheduleReconnect());
    EXPECT_FALSE(timer.running());
    EXPECT_TRUE(queue.Empty());
    const QString reason = QStringLiteral(
        "no connection to the mail server mx.test served it in 4 attempts (Connection refused)");
    // Losing the connection for good makes one error for the whole queue, but one givenUp record
    // for each mail.
    ASSERT_EQ(recorded.errors.size(), 1u);
    EXPECT_EQ(recorded.errors[0].code, MailQueue::ErrMailDropped);
    EXPECT_EQ(recorded.errors[0].text, QStringLiteral("2 mail(s) not sent: ") + reason + u'.');
    ASSERT_EQ(recorded.givenUp.size(), 2u);
    // The empty address is written as <> so that it stays visible in the list.
    EXPECT_EQ(recorded.givenUp[0].recipients, QStringLiteral("a@x.test, <>"));
    EXPECT_EQ(recorded.givenUp[1].recipients, QStringLiteral("b@x.test"));
    EXPECT_EQ(recorded.givenUp[1].reason, reason);

    // A mail handed over later starts with the first wait again.
    ASSERT_TRUE(queue.Add(MailTo({"c@x.test"})));
    EXPECT_FALSE(queue.ScheduleReconnect());
    EXPECT_EQ(timer.started.back(), 1000);
}

// What counts is whether the current connection has delivered a mail. If it has, its end is no
// failure and ScheduleReconnect returns true without starting the timer. ConnectionOpened begins a
// connection that has delivered nothing yet.
TEST_F(QueueFixture, AConnectionThatDeliveredIsReopenedAtOnceAndTheWaitsStartOver) {
    ASSERT_TRUE(queue.Add(MailTo({"a@x.test"})));
    ASSERT_TRUE(queue.Add(MailTo({"b@x.test"})));
    for (int i = 0; i < 2; ++i) {  // 1 s, then 5 s
        EXPECT_FALSE(queue.ScheduleReconnect());
        ASSERT_TRUE(timer.fire());
    }
    queue.ConnectionOpened();
    begin();
    queue.Delivered({});
    EXPECT_TRUE(queue.ScheduleReconnect());  // the server closed after a mail: no failure
    EXPECT_FALSE(queue.RetryPending());
    // That new connection delivers nothing: the waits begin at 1 s again, not at 30 s.
    queue.ConnectionOpened();
    EXPECT_FALSE(queue.ScheduleReconnect());
    EXPECT_EQ(timer.started, (std::vector<int>{1000, 5000, 1000}));
    // Nothing waits: nothing to reconnect for.
    queue.DropFront();
    // False has a third meaning here: the queue is empty and no wait was started. A caller that
    // needs to know whether a wait runs has to ask RetryPending.
    EXPECT_FALSE(queue.ScheduleReconnect());
    EXPECT_EQ(timer.started.size(), 3u);
}

// The mail's own attempts choose the wait: 1 gives 1 s, 2 gives 5 s, 3 gives 30 s, and at 4 the
// mail is given up. The sender therefore has to count the attempt before it calls RetryFront. The
// connection is still usable, so the callback gets Resume and not Reconnect.
TEST_F(QueueFixture, ARefusalForNowIsRetriedUpToTheFourthAttempt) {
    ASSERT_TRUE(queue.Add(MailTo({"a@x.test"})));
    ASSERT_TRUE(queue.Add(MailTo({"next@x.test"})));
    const QString refusal = QStringLiteral("451 4.3.0 try again later");
    for (int attempt = 1; attempt < MailQueue::MaxAttempts; ++attempt) {
        begin();
        queue.RetryFront(refusal);
        ASSERT_TRUE(timer.fire());
    }
    EXPECT_EQ(timer.started, (std::vector<int>{1000, 5000, 30000}));
    EXPECT_EQ(due, (std::vector<Retry>{Retry::Resume, Retry::Resume, Retry::Resume}));
    EXPECT_TRUE(recorded.givenUp.empty());

    begin();
    queue.RetryFront(refusal);
    // Giving up starts no wait for the mail behind it, which simply moves to the front.
    EXPECT_FALSE(timer.running());
    ASSERT_EQ(recorded.errors.size(), 1u);
    EXPECT_EQ(recorded.errors[0].code, MailQueue::ErrMailDropped);
    EXPECT_EQ(recorded.errors[0].text,
              QStringLiteral("A mail was given up after 4 attempts to send it to the mail server "
                             "mx.test."));
    ASSERT_EQ(recorded.givenUp.size(), 1u);
    EXPECT_EQ(recorded.givenUp[0].recipients, QStringLiteral("a@x.test"));
    EXPECT_EQ(recorded.givenUp[0].reason, refusal + QStringLiteral(" (4 attempts)"));
    ASSERT_EQ(queue.Size(), 1);
    EXPECT_EQ(queue.Front().recipients, QStringList{"next@x.test"});
}

// The wait is the entry at attempts - 1, or the last entry if the list ends sooner: with {10, 20},
// attempt 1 waits 10 and attempt 3 waits 20. An empty list gives 0, and the timer is still
// started, so the retry comes through the timer in that case too.
TEST_F(QueueFixture, TheRetryWaitIsTheLastOneGivenWhenTheListIsShort) {
    const struct {
        std::vector<int> delays;
        int attempts;
        int wait;
    } cases[] = {{{10}, 3, 10}, {{10, 20}, 1, 10}, {{10, 20}, 3, 20}, {{}, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts);
        FakeRetryTimer t;
        RecordedReport r;
        // The timer is not fired in this test, so the callback can stay empty.
        MailQueue q{t, r.report, {}};
        q.SetRetryDelays(c.delays);
        ASSERT_TRUE(q.Add(MailTo({"a@x.test"})));
        // All cases stay below MaxAttempts; at the limit RetryFront would give the mail up and
        // start no timer.
        q.Front().attempts = c.attempts;
        q.RetryFront(QStringLiteral("450 busy"));
        ASSERT_EQ(t.started.size(), 1u);
        EXPECT_EQ(t.started[0], c.wait);
    }
}

// The argument tells whether the mail was being sent when the connection broke. The mail is lost
// only if it was on the wire and has also used all its attempts; either one alone keeps it in the
// queue.
TEST_F(QueueFixture, ABrokenConnectionCostsTheMailOnTheWireItsLastAttemptOnly) {
    ASSERT_TRUE(queue.Add(MailTo({"a@x.test"})));
    // Remember stores a reason for later texts without reporting an error, which is why only one
    // error is recorded at the end.
    recorded.report.Remember(QStringLiteral("the mail server mx.test closed the connection"));
    for (int attempt = 1; attempt < MailQueue::MaxAttempts; ++attempt) {
        begin();
        queue.ConnectionBroke(true);
    }
    queue.ConnectionBroke(false);  // it was not on the wire this time
    // This is the fourth attempt, so from here on only the argument decides.
    begin();
    queue.ConnectionBroke(false);  // nor this time, though it had all its attempts
    EXPECT_EQ(queue.Size(), 1);
    EXPECT_TRUE(recorded.givenUp.empty());
    queue.ConnectionBroke(true);
    EXPECT_TRUE(queue.Empty());
    ASSERT_EQ(recorded.givenUp.size(), 1u);
    // Six breaks were reported, but the two that did not touch the mail are not in the count of 4.
    EXPECT_EQ(recorded.givenUp[0].reason,
              QStringLiteral("the connection to the mail server mx.test broke off 4 times (the "
                             "mail server mx.test closed the connection)"));
    ASSERT_EQ(recorded.errors.size(), 1u);
    EXPECT_EQ(recorded.errors[0].code, MailQueue::ErrMailDropped);
}

// An empty queue takes a mail of any size, since a mail above the limit could otherwise never be
// sent. Once something waits, the sum including the new mail may reach the limit but not pass it.
TEST_F(QueueFixture, WhatWaitsStaysWithinItsLimitButOneMailIsAlwaysTaken) {
    constexpr qsizetype Max = MailQueue::MaxPendingBytes;
    ASSERT_TRUE(queue.Add(MailTo({"alone@x.test"}, Max + 1)));
    EXPECT_FALSE(queue.Add(MailTo({"more@x.test"}, 1)));
    ASSERT_EQ(recorded.errors.size(), 1u);
    EXPECT_EQ(recorded.errors[0].code, MailQueue::ErrQueueFull);
    // The figures describe what waits already, not the refused mail; the one byte above the limit
    // is lost in rounding to 8.0 MiB.
    EXPECT_EQ(recorded.errors[0].text,
              QStringLiteral("1 mails (8.0 MiB) already wait for the mail server mx.test, the "
                             "most that may wait"));
    queue.DropFront();

    ASSERT_TRUE(queue.Add(MailTo({"a@x.test"}, Max - 100)));
    EXPECT_TRUE(queue.Add(MailTo({"b@x.test"}, 100)));  // exactly the limit
    EXPECT_FALSE(queue.Add(MailTo({"c@x.test"}, 1)));
    EXPECT_EQ(queue.Size(), 2);
    // The refused mail has left no trace in the count or the sum: (Max - 100) + 100 is Max.
    EXPECT_EQ(queue.Bytes(), Max);
}

// The wait reason comes first, then "; " and the reason passed to GiveUpAll. Full stops at the end
// of the wait reason are cut off, both of them in the last case. Without a wait reason the passed
// one stands alone.
TEST_F(QueueFixture, MailsGivenUpAtTheEndSayWhatKeptThemWaiting) {
    const struct {
        QString waitReason;
        QString said;
    } cases[] = {
        {QString(), QStringLiteral("the run ended")},
        {QStringLiteral("421 4.3.2 Too busy, try later"),
         QStringLiteral("421 4.3.2 Too busy, try later; the run ended")},
        {QStringLiteral("Mail server mx.test did not answer within 120 s.."),
         QStringLiteral("Mail server mx.test did not answer within 120 s; the run ended")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        // The cases share the fixture's queue and records, so the results of the case before have
        // to go.
        recorded.errors.clear();
        recorded.givenUp.clear();
        ASSERT_TRUE(queue.Add(MailTo({"a@x.test", ""})));
        ASSERT_TRUE(queue.Add(MailTo({"b@x.test"})));
        queue.SetWaitReason(c.waitReason);
        queue.GiveUpAll(QStringLiteral("the run ended"));
        EXPECT_TRUE(queue.Empty());
        ASSERT_EQ(recorded.givenUp.size(), 2u);
        EXPECT_EQ(recorded.givenUp[0].reason, c.said);
        EXPECT_EQ(recorded.givenUp[1].recipients, QStringLiteral("b@x.test"));
        // Here each mail gets an error of its own, unlike the single summary after the last failed
        // reconnect.
        ASSERT_EQ(recorded.errors.size(), 2u);
        EXPECT_EQ(recorded.errors[0].text,
                  QStringLiteral("A mail to a@x.test, <> was given up: ") + c.said + u'.');
    }
    // A delivered mail means the server serves again: nothing kept the rest waiting.
    ASSERT_TRUE(queue.Add(MailTo({"a@x.test"})));
    // A second mail is needed because Delivered removes the first, and GiveUpAll must still find
    // one to report.
    ASSERT_TRUE(queue.Add(MailTo({"b@x.test"})));
    queue.SetWaitReason(QStringLiteral("451 4.3.0 try again later"));
    begin();
    queue.Delivered({});
    recorded.givenUp.clear();
    queue.GiveUpAll(QStringLiteral("the run ended"));
    ASSERT_EQ(recorded.givenUp.size(), 1u);
    EXPECT_EQ(recorded.givenUp[0].reason, QStringLiteral("the run ended"));
}

TEST_F(QueueFixture, RecipientsRefusedForNowGetTheMailInATryOfTheirOwn) {
    OutgoingMail mail = MailTo({"a@x.test", "later@x.test", "c@x.test"});
    // Copied first, because the mail is moved into the queue.
    const QByteArray text = mail.text;
    ASSERT_TRUE(queue.Add(std::move(mail)));
    ASSERT_TRUE(queue.Add(MailTo({"next@x.test"})));
    begin();
    begin();  // the second attempt went out
    recorded.report.Error(450, QStringLiteral("Recipient <later@x.test> refused for now: 450"));
    queue.Delivered({"later@x.test"});
    ASSERT_EQ(queue.Size(), 2);
    EXPECT_EQ(queue.Front().recipients, QStringList{"later@x.test"});
    EXPECT_EQ(queue.Front().text, text);
    // The attempts carry over and do not start again at 0, so the limit still holds for the rest
    // of the recipients. Two attempts choose the second wait, 5000 ms.
    EXPECT_EQ(queue.Front().attempts, 2);
    ASSERT_EQ(timer.started, std::vector<int>{5000});
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(due, std::vector<Retry>{Retry::Resume});
}

// RetryNow ends a running wait and makes the callback at once with the kind of retry that was
// pending; without a wait it does nothing. CancelRetry ends the wait without a callback.
TEST_F(QueueFixture, AWaitCanBeCutShortOrCancelled) {
    ASSERT_TRUE(queue.Add(MailTo({"a@x.test"})));
    queue.RetryNow();  // nothing waits yet
    EXPECT_TRUE(due.empty());
    EXPECT_FALSE(queue.ScheduleReconnect());
    queue.RetryNow();
    EXPECT_EQ(due, std::vector<Retry>{Retry::Reconnect});
    EXPECT_FALSE(queue.RetryPending());
    EXPECT_FALSE(timer.running());

    EXPECT_FALSE(queue.ScheduleReconnect());
    queue.CancelRetry();
    EXPECT_FALSE(queue.RetryPending());
    // The timer was stopped, so there is nothing to fire, and due keeps only the entry from
    // RetryNow.
    EXPECT_FALSE(timer.fire());
    EXPECT_EQ(due.size(), 1u);
}

}  // namespace
