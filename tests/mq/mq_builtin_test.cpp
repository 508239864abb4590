// clsMQ against the built-in queue manager (no IBM MQ library on the loader
// path of this test).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "mq/clsMQ.h"

namespace {

// Puts and gets messages through clsMQ and checks return codes, buffers, reported lengths and
// status text. MakeFacade builds a session whose put queue and reply queue are the same, so a
// session can fetch what it put. The tests use one queue and may leave messages behind for one
// another; they stay independent because a get asks for the identifier of its own session's last
// put. WriteDefinitions supplies a definition file for the test that needs a named queue manager,
// and has to run before that test connects.
const QString kQueue = QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEUE");

// Wait 0 makes a get return at once and expiry 0 means no limit, so a test that depends on time
// sets its own interval afterwards.
std::unique_ptr<clsMQ> MakeFacade(bool keepConnection, int16_t type = 1) {
    auto mq = std::make_unique<clsMQ>();
    mq->setConnectiontype(type);
    mq->setQueueManager(QString());
    mq->setQueue(kQueue);
    mq->setReplyQueue(kQueue);
    mq->setWaitInterval(0);
    mq->setExpiryInterval(0);
    mq->setKeepConnection(keepConnection);
    mq->setPersistent(0);
    return mq;
}

std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    // The letters repeat every 26 bytes, so 28 bytes end in "AB"; lost or shifted bytes show up in
    // a comparison, which a constant fill would hide.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('A' + i % 26);
    return s;
}

void WriteDefinitions(const std::string& qmgr, const std::string& text) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // ASSERT_NE needs a function returning void. On failure it leaves this helper only; the
    // calling test runs on.
    ASSERT_NE(config, nullptr);
    const std::filesystem::path dir = std::filesystem::path(config) / "Brondel/KAVELIN/qmgrs";
    std::filesystem::create_directories(dir);
    // Binary mode keeps the CR LF pairs as given. The temporary stream closes at the end of the
    // statement, so the file is complete before anyone connects.
    std::ofstream(dir / (qmgr + ".mqsc"), std::ios::binary) << text;
}

}  // namespace

TEST(BuiltInQueueManager, StatusNamesTheBuiltInLibraryAfterTheFirstConnect) {
    auto mq = MakeFacade(true);
    // No library has been chosen before the first connect, so the status is still empty.
    EXPECT_EQ(mq->LibraryStatus(), QString());
    EXPECT_EQ(mq->PutMsg("status"), 0);
    EXPECT_EQ(mq->LibraryStatus(),
              QStringLiteral("Using built-in queue manager (libmqm_r.so not found)"));
    EXPECT_TRUE(mq->BuiltInQueueManager());
    EXPECT_EQ(mq->LastFault(), QString());
    // The size of the string passed to GetMsg is the room offered for the message: six bytes for
    // "status".
    std::string buffer(6, ' ');
    EXPECT_EQ(mq->GetMsg(buffer), 0);
    EXPECT_EQ(buffer, "status");
}

// The size serves both as message length and as buffer length, so each case fits exactly, the
// empty message included.
struct RoundTripCase {
    std::size_t size;
    bool keepConnection;
    int16_t connectiontype;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, GetReturnsThePutMessage) {
    const RoundTripCase c = GetParam();
    auto mq = MakeFacade(c.keepConnection, c.connectiontype);
    const std::string sent = Pattern(c.size);
    ASSERT_EQ(mq->PutMsg(sent), 0);
    std::string buffer(c.size, ' ');
    ASSERT_EQ(mq->GetMsg(buffer), 0);
    EXPECT_EQ(buffer.size(), c.size);
    EXPECT_TRUE(buffer == sent);
    EXPECT_EQ(mq->MessageLength(), QString::number(c.size));
    EXPECT_EQ(mq->GetReason(), 0);
    // The message was taken: the same identifier finds nothing now.
    std::string again(c.size, ' ');
    EXPECT_EQ(mq->GetMsg(again), 2033);
}

// Empty, small and 4096000-byte messages run with the connection kept and with a reconnect between
// put and get; type 2 runs with 100 bytes only.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(RoundTripCase{0, true, 1}, RoundTripCase{100, true, 1},
                                           RoundTripCase{4096000, true, 1},
                                           RoundTripCase{0, false, 1}, RoundTripCase{100, false, 1},
                                           RoundTripCase{4096000, false, 1},
                                           RoundTripCase{100, true, 2},
                                           RoundTripCase{100, false, 2}));

TEST(BuiltInQueueManager, ClientTypeIsServedByTheBuiltInQueueManagerToo) {
    auto mq = MakeFacade(true, 2);
    ASSERT_EQ(mq->PutMsg("x"), 0);
    // The library named in the status follows the connection type: libmqic_r.so for type 2, where
    // type 1 names libmqm_r.so.
    EXPECT_EQ(mq->LibraryStatus(),
              QStringLiteral("Using built-in queue manager (libmqic_r.so not found)"));
    std::string b(1, ' ');
    EXPECT_EQ(mq->GetMsg(b), 0);
}

TEST(BuiltInQueueManager, GetWaitsTheWaitIntervalThenReports2033) {
    auto mq = MakeFacade(true);
    mq->setWaitInterval(1);
    std::string buffer(10, 'x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mq->GetMsg(buffer), 2033);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Ten milliseconds below the full second allow for clock granularity; the five-second limit
    // leaves room for a busy machine and still catches a wait that never ends in time.
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::seconds(5));
    // A get that finds nothing empties the buffer; the ten x characters must not pass for data.
    EXPECT_EQ(buffer, "");
    EXPECT_EQ(mq->MessageLength(), "0");
    EXPECT_EQ(mq->GetReason(), 2033);
}

TEST(BuiltInQueueManager, FreshSessionFindsNoMessageOfAnotherSession) {
    auto other = MakeFacade(false);
    ASSERT_EQ(other->PutMsg("someone else's"), 0);
    auto fresh = MakeFacade(true);
    std::string buffer(14, ' ');
    // This session has put nothing, so it has no identifier to ask for and must not be given just
    // any message on the queue.
    EXPECT_EQ(fresh->GetMsg(buffer), 2033);
    fresh.reset();
    std::string mine(14, ' ');
    // The owner can still take its message, which shows that the failed get above did not remove
    // it.
    EXPECT_EQ(other->GetMsg(mine), 0);
    EXPECT_EQ(mine, "someone else's");
}

TEST(BuiltInQueueManager, ShortBufferGives2080AndTheMessageStays) {
    auto mq = MakeFacade(true);
    const std::string sent = Pattern(100);
    ASSERT_EQ(mq->PutMsg(sent), 0);
    std::string small(50, ' ');
    // Half the room needed: the get fills the 50 bytes, reports the real length of 100 and leaves
    // the message, so the caller can retry with a buffer of that size.
    EXPECT_EQ(mq->GetMsg(small), 2080);
    EXPECT_EQ(small.size(), 50u);
    EXPECT_EQ(small, sent.substr(0, 50));
    EXPECT_EQ(mq->MessageLength(), "100");
    std::string full(100, ' ');
    EXPECT_EQ(mq->GetMsg(full), 0);
    EXPECT_EQ(full, sent);
}

TEST(BuiltInQueueManager, ReconnectKeepsTheMessageIdentifier) {
    // Another message sits before ours; the get after the reconnect must still
    // take ours, by its identifier.
    auto before = MakeFacade(false);
    ASSERT_EQ(before->PutMsg("older message"), 0);
    auto mq = MakeFacade(false);
    ASSERT_EQ(mq->PutMsg("our message!!"), 0);
    std::string buffer(13, ' ');
    // Without a kept connection this get runs on a new connect, so the identifier has to live in
    // the session object and not in the connection.
    ASSERT_EQ(mq->GetMsg(buffer), 0);
    EXPECT_EQ(buffer, "our message!!");
    std::string older(13, ' ');
    EXPECT_EQ(before->GetMsg(older), 0);
    EXPECT_EQ(older, "older message");
}

TEST(BuiltInQueueManager, MisspeltQueueGives2085) {
    auto mq = MakeFacade(true);
    mq->setQueue(QStringLiteral("SYSTEM.DEFAULT.LOCAL.QUEU"));
    EXPECT_EQ(mq->PutMsg("x"), 2085);
    EXPECT_EQ(mq->GetReason(), 2085);
    // With the put queue put right, the second 2085 can come only from the reply queue.
    mq->setQueue(kQueue);
    mq->setReplyQueue(QStringLiteral("NO.SUCH.QUEUE"));
    std::string b(1, ' ');
    EXPECT_EQ(mq->GetMsg(b), 2085);
}

TEST(BuiltInQueueManager, UnknownQueueManagerGives2058) {
    auto mq = MakeFacade(true);
    mq->setQueueManager(QStringLiteral("  NOT.DEFINED.QM  "));
    // The setter strips the surrounding blanks, so the lookup that fails below uses the bare name.
    EXPECT_EQ(mq->QueueManager(), QStringLiteral("NOT.DEFINED.QM"));
    EXPECT_EQ(mq->PutMsg("x"), 2058);
    EXPECT_EQ(mq->GetReason(), 2058);
}

TEST(BuiltInQueueManager, ExpiredMessageIsNeverReturned) {
    auto mq = MakeFacade(true);
    mq->setExpiryInterval(1);  // ten tenths of a second
    ASSERT_EQ(mq->PutMsg("short-lived"), 0);
    // Expiry is the passing of time itself; nothing to await but the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::string buffer(11, ' ');
    EXPECT_EQ(mq->GetMsg(buffer), 2033);

    // The same session with a longer expiry gets its message, so the 2033 above came from expiry
    // and not from a broken session.
    mq->setExpiryInterval(60);
    ASSERT_EQ(mq->PutMsg("long-lived!"), 0);
    // The failed get emptied the buffer; without a refill there would be no room for the eleven
    // bytes.
    buffer.assign(11, ' ');
    EXPECT_EQ(mq->GetMsg(buffer), 0);
    EXPECT_EQ(buffer, "long-lived!");
}

TEST(BuiltInQueueManager, RemoteQueueDefinitionRoundTrip) {
    // The shape of the generated setup script: quoted names, continuations, CR LF.
    WriteDefinitions("KVQM1",
                     "DEFINE  QLOCAL('LQKVQM1.KAVELIN') +\r\n"
                     "    REPLACE +\r\n"
                     "    DESCR('Local Queue for KAVELIN')\r\n"
                     "\r\n"
                     "DEFINE  QREMOTE('RKVQM1.KAVELIN') +\r\n"
                     "    RNAME('LQKVQM1.KAVELIN') +\r\n"
                     "    RQMNAME('KVQM1') +\r\n"
                     "    XMITQ('KVQM1.KAVELIN') +\r\n"
                     "    REPLACE +\r\n"
                     "    DESCR('Remote Queue for KAVELIN')\r\n"
                     "\r\n"
                     "DEFINE  CHANNEL('KVLN.KVQM1.KVQM1') +\r\n"
                     "    CHLTYPE(SDR) +\r\n"
                     "    CONNAME('localhost(1414)') +\r\n"
                     "    REPLACE\r\n");
    auto mq = MakeFacade(false);
    mq->setQueueManager(QStringLiteral("KVQM1"));
    // The put goes to the remote definition, whose RNAME and RQMNAME lead back to the local queue
    // on KVQM1 itself. That queue is the reply queue, so the get finds the message only if the
    // definition was resolved.
    mq->setQueue(QStringLiteral("RKVQM1.KAVELIN"));
    mq->setReplyQueue(QStringLiteral("LQKVQM1.KAVELIN"));
    ASSERT_EQ(mq->PutMsg("through the remote queue"), 0);
    std::string buffer(24, ' ');
    ASSERT_EQ(mq->GetMsg(buffer), 0);
    EXPECT_EQ(buffer, "through the remote queue");
}

TEST(BuiltInQueueManager, SessionsOnSeveralThreadsShareTheQueueAndKeepTheirOwnMessages) {
    // Every thread has its own session on the same queue; each get must find
    // the message of its own put among everybody else's.
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    // Each thread writes only its own element and the vector never grows, so no lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t, &mismatches] {
            // Even threads keep their connection and odd ones reconnect for every put and get, so
            // both modes compete for the queue.
            auto mq = MakeFacade(t % 2 == 0);
            for (int i = 0; i < kRounds; ++i) {
                const std::string sent =
                    "thread " + std::to_string(t) + " round " + std::to_string(i);
                std::string buffer(sent.size(), ' ');
                // A failed put skips the get, so a round adds at most one mismatch.
                if (mq->PutMsg(sent) != 0 || mq->GetMsg(buffer) != 0 || buffer != sent)
                    ++mismatches[t];
            }
        });
    }
    // The counts may be read only after every thread has been joined.
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
