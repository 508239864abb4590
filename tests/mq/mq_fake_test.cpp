// The exact MQI calls and structures that the sessions hand to IBM's
// libraries, seen through a recording library loaded under IBM's names.
// Fields are read at their byte offsets, independent of mq/MQI.h.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "mq/clsMQ.h"
#include "tests/mq/fake/FakeState.h"

namespace {

// Drives clsMQ and compares the calls logged by the recording libraries, in order and field by
// field, with the expected ones. StateOf opens a library by name, fetches its log through
// FakeMQ_State and aborts the run if that symbol is missing. The FakeLibrary fixture holds one log
// for the server library and one for the client library and clears both before each test; a test
// then scripts answers, runs puts and gets, and reads the log. Expected handles follow the fake's
// defaults: 77 for the connection, then 11 and 12 for the two opens.
FakeState& StateOf(const char* library) {
    // Without the recording library on the loader path nothing here can work.
    void* h = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
    auto fn = h ? reinterpret_cast<FakeStateFn>(dlsym(h, "FakeMQ_State")) : nullptr;
    if (!fn) {
        std::fprintf(stderr, "%s is not the recording library: %s\n", library, dlerror());
        std::abort();
    }
    return *fn();
}

// EXPECT_GE only notes a failure and runs on, so the size is tested again before the copy; a block
// that is too short yields 0. memcpy also spares any concern about the alignment of the offset.
int32_t Long(const std::vector<unsigned char>& b, std::size_t offset) {
    int32_t v = 0;
    EXPECT_GE(b.size(), offset + 4);
    if (b.size() >= offset + 4)
        std::memcpy(&v, b.data() + offset, 4);
    return v;
}

std::string Text(const std::vector<unsigned char>& b, std::size_t offset, std::size_t length) {
    EXPECT_GE(b.size(), offset + length);
    if (b.size() < offset + length)
        return std::string();
    // The explicit length keeps embedded NULs, so fields filled with zeros compare in full.
    return std::string(reinterpret_cast<const char*>(b.data() + offset), length);
}

std::string Zeros(std::size_t n) {
    return std::string(n, '\0');
}
// s must not be longer than n, since the unsigned subtraction would wrap. Padded("Q.IN", 48) is
// four characters and 44 blanks.
std::string Padded(const std::string& s, std::size_t n) {
    return s + std::string(n - s.size(), ' ');
}

using Verbs = std::vector<std::string>;

class FakeLibrary : public ::testing::Test {
  protected:
    // The states belong to the loaded libraries and outlive each test, so calls, scripts, stored
    // messages and the identifier counter of the previous test have to go. With the counter back
    // at 0, the first put of a test gets identifier 1 again.
    void SetUp() override {
        server.reset();
        client.reset();
    }

    // Wait, expiry and persistence stay at the defaults of clsMQ; tests that check them set them
    // first.
    std::unique_ptr<clsMQ> Facade(int16_t type, bool keep) {
        auto mq = std::make_unique<clsMQ>();
        mq->setConnectiontype(type);
        mq->setQueueManager(QStringLiteral("QM1"));
        mq->setQueue(QStringLiteral("Q.OUT"));
        mq->setReplyQueue(QStringLiteral("Q.IN"));
        mq->setKeepConnection(keep);
        return mq;
    }

    // nth counts matching verbs from 0 and drops only on a match, as && skips the decrement
    // otherwise. For ("MQOPEN", 1) the MQCONN leaves it at 1, the first MQOPEN lowers it to 0 and
    // the second is returned. The reference points into s.calls, so it holds only until the next
    // call is logged or the state is reset.
    const FakeCall& Call(FakeState& s, const std::string& verb, int nth = 0) {
        for (const FakeCall& c : s.calls)
            if (c.verb == verb && nth-- == 0)
                return c;
        ADD_FAILURE() << "no " << verb;
        // An empty call lets the test run on after the failure; Long and Text then report its
        // missing blocks without reading them.
        static FakeCall none;
        return none;
    }

    FakeState& server = StateOf("libmqm_r.so");
    FakeState& client = StateOf("libmqic_r.so");
};

}  // namespace

TEST_F(FakeLibrary, ServerConnectOpensBothQueuesWithTheirOptions) {
    auto mq = Facade(1, true);
    // The blanks must be gone by the time the name reaches MQCONN, which is checked below as plain
    // "QM1".
    mq->setQueueManager(QStringLiteral("  QM1  "));
    ASSERT_EQ(mq->PutMsg("hello"), 0);
    EXPECT_EQ(server.verbs(), (Verbs{"MQCONN", "MQOPEN", "MQOPEN", "MQPUT"}));
    EXPECT_TRUE(client.calls.empty());
    // Thirteen characters cover the library name, a blank and the bracket; what follows in the
    // brackets is not compared.
    EXPECT_EQ(mq->LibraryStatus().left(13), QStringLiteral("libmqm_r.so ("));
    EXPECT_FALSE(mq->BuiltInQueueManager());

    const FakeCall& conn = Call(server, "MQCONN");
    EXPECT_EQ(conn.qmgrName, "QM1");
    EXPECT_TRUE(conn.qmgrNameTerminated);

    const FakeCall& out = Call(server, "MQOPEN", 0);
    const FakeCall& in = Call(server, "MQOPEN", 1);
    // The sender queue is opened first and the receiver second, each with its own option; the
    // order also decides which of them gets handle 11.
    EXPECT_EQ(out.options, 16);
    EXPECT_EQ(in.options, 2);
    EXPECT_EQ(out.hconn, 77);
    for (const FakeCall* c : {&out, &in}) {
        EXPECT_EQ(Text(c->first, 0, 4), "OD  ");
        EXPECT_EQ(Long(c->first, 4), 1);
        EXPECT_EQ(Long(c->first, 8), 1);  // a queue
        EXPECT_EQ(Text(c->first, 60, 48), Zeros(48));
        // Five characters and 43 NULs fill this 48-byte field, whereas the queue names at offset
        // 12 are padded with blanks.
        EXPECT_EQ(Text(c->first, 108, 48), "AMQ.*" + Zeros(43));
    }
    EXPECT_EQ(Text(out.first, 12, 48), Padded("Q.OUT", 48));
    EXPECT_EQ(Text(in.first, 12, 48), Padded("Q.IN", 48));
}

TEST_F(FakeLibrary, PutDescriptorAndOptions) {
    auto mq = Facade(1, true);
    mq->setPersistent(1);
    mq->setExpiryInterval(60);
    ASSERT_EQ(mq->PutMsg("hello"), 0);
    const FakeCall& put = Call(server, "MQPUT");
    EXPECT_EQ(put.hobj, 11);  // the sender handle the fake handed out
    EXPECT_EQ(put.bufferLength, 5);
    EXPECT_EQ(put.data, "hello");
    const auto& md = put.first;
    EXPECT_EQ(Text(md, 0, 4), "MD  ");
    EXPECT_EQ(Long(md, 4), 1);
    EXPECT_EQ(Long(md, 8), 0);     // Report
    EXPECT_EQ(Long(md, 12), 8);    // datagram
    EXPECT_EQ(Long(md, 16), 600);  // Expiry in tenths
    EXPECT_EQ(Long(md, 24), 546);
    EXPECT_EQ(Long(md, 28), 0);
    EXPECT_EQ(Text(md, 32, 8), "MQSTR   ");
    EXPECT_EQ(Long(md, 40), -1);  // Priority
    EXPECT_EQ(Long(md, 44), 1);   // Persistence
    // The put must pass an identifier of zeros. The fake copies the descriptor before it writes
    // the new identifier, so the log shows the field as sent.
    EXPECT_EQ(Text(md, 48, 24), Zeros(24));
    EXPECT_EQ(Text(md, 72, 24), Zeros(24));
    // 96 + 228 = 324, the end of the version 1 descriptor, so the rest of the structure is
    // covered.
    EXPECT_EQ(Text(md, 96, 228), Zeros(228));  // BackoutCount to ApplOriginData
    const auto& pmo = put.second;
    EXPECT_EQ(Text(pmo, 0, 4), "PMO ");
    EXPECT_EQ(Long(pmo, 4), 1);
    EXPECT_EQ(Long(pmo, 8), 0);
    EXPECT_EQ(Long(pmo, 12), -1);
    EXPECT_EQ(Text(pmo, 16, 112), Zeros(112));  // Context to ResolvedQMgrName
}

// waitSeconds is what the test sets; the other two are the values expected in the get options.
struct GetCase {
    int32_t waitSeconds;
    int32_t options;
    int32_t waitMs;
};

// FakeLibrary already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GetOptions : public FakeLibrary, public ::testing::WithParamInterface<GetCase> {};

TEST_P(GetOptions, GetAsksForTheLastPutByItsIdentifier) {
    const GetCase c = GetParam();
    auto mq = Facade(1, true);
    mq->setWaitInterval(c.waitSeconds);
    // A positive code page is stored; the two values after it are ignored, so 437 must still be in
    // the descriptor of the get.
    mq->setCodePage(437);
    mq->setCodePage(-5);  // ignored
    mq->setCodePage(0);   // ignored
    ASSERT_EQ(mq->PutMsg("reply"), 0);
    std::string buffer(5, ' ');
    ASSERT_EQ(mq->GetMsg(buffer), 0);
    EXPECT_EQ(buffer, "reply");
    const FakeCall& get = Call(server, "MQGET");
    // Two calls, the connect and the first open, were logged before the receiver was opened: 10 +
    // 2.
    EXPECT_EQ(get.hobj, 12);  // receiver handle
    EXPECT_EQ(get.bufferLength, 5);
    const auto& gmo = get.second;
    EXPECT_EQ(Text(gmo, 0, 4), "GMO ");
    EXPECT_EQ(Long(gmo, 4), 1);
    EXPECT_EQ(Long(gmo, 8), c.options);
    EXPECT_EQ(Long(gmo, 12), c.waitMs);
    EXPECT_EQ(Text(gmo, 16, 56), Zeros(56));  // Signal1, Signal2, ResolvedQName
    const auto& md = get.first;
    EXPECT_EQ(Text(md, 0, 4), "MD  ");
    EXPECT_EQ(Long(md, 4), 1);
    EXPECT_EQ(Long(md, 8), 0);   // Report
    EXPECT_EQ(Long(md, 12), 8);  // datagram
    EXPECT_EQ(Long(md, 20), 0);  // Feedback
    EXPECT_EQ(Text(md, 32, 8), "        ");
    EXPECT_EQ(Long(md, 40), -1);  // Priority
    EXPECT_EQ(Long(md, 44), 2);   // Persistence as queue default
    EXPECT_EQ(Text(md, 96, 228), Zeros(228));
    // The get carries the identifier that the fake wrote into the put's descriptor, so the session
    // must have kept it between the two calls.
    EXPECT_EQ(Text(md, 48, 24), "FAKEMSGID000000000000001");
    EXPECT_EQ(Text(md, 72, 24), Zeros(24));
    EXPECT_EQ(Long(md, 28), 437);
    EXPECT_EQ(Long(md, 24), 546);
    EXPECT_EQ(Long(md, 16), -1);
}

// A wait above zero raises the options from 16384 to 16385 and is passed in milliseconds: 60
// becomes 60000. Zero and -3 both mean no wait. 3000000 seconds would be 3000000000 ms, more than
// 2147483647, so the limit is passed.
INSTANTIATE_TEST_SUITE_P(WaitIntervals, GetOptions,
                         ::testing::Values(GetCase{0, 16384, 0}, GetCase{-3, 16384, 0},
                                           GetCase{60, 16385, 60000},
                                           // beyond what MQLONG milliseconds hold: the longest wait
                                           GetCase{3000000, 16385, 2147483647}));

TEST_F(FakeLibrary, ExpiryInTenthsUnlimitedAtZeroOrLessLongestBeyondMQLONG) {
    // 214748364 * 10 = 2147483640 just fits; 300000000 * 10 does not and is held at 2147483647.
    // Zero and negative values turn into -1, unlimited.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, -1}, {-5, -1}, {1, 10}, {214748364, 2147483640}, {300000000, 2147483647}};
    for (const auto& [seconds, tenths] : cases) {
        // Without the reset Call would return the first round's MQPUT every time. The facade of
        // the previous round is already destroyed, so its closing calls are cleared as well.
        server.reset();
        auto mq = Facade(1, true);
        mq->setExpiryInterval(seconds);
        ASSERT_EQ(mq->PutMsg("x"), 0);
        EXPECT_EQ(Long(Call(server, "MQPUT").first, 16), tenths) << seconds;
    }
}

TEST_F(FakeLibrary, FreshSessionAsksForABlankIdentifier) {
    auto mq = Facade(1, true);
    std::string buffer(3, ' ');
    EXPECT_EQ(mq->GetMsg(buffer), 2033);
    // Blanks and not zeros: MQ takes an identifier of zeros as a match for any message, which
    // would hand a fresh session somebody else's.
    EXPECT_EQ(Text(Call(server, "MQGET").first, 48, 24), std::string(24, ' '));
    EXPECT_EQ(buffer, "");
}

TEST_F(FakeLibrary, WithoutKeepConnectionEveryPutAndGetRunsTheWholeSequence) {
    auto mq = Facade(1, false);
    ASSERT_EQ(mq->PutMsg("ping"), 0);
    std::string buffer(4, ' ');
    ASSERT_EQ(mq->GetMsg(buffer), 0);
    EXPECT_EQ(buffer, "ping");
    const Verbs once{"MQCONN", "MQOPEN", "MQOPEN", "MQPUT", "MQCLOSE", "MQCLOSE", "MQDISC",
                     "MQCONN", "MQOPEN", "MQOPEN", "MQGET", "MQCLOSE", "MQCLOSE", "MQDISC"};
    EXPECT_EQ(server.verbs(), once);
    // Both queues are closed with MQCO_NONE, the sender first.
    EXPECT_EQ(server.calls[4].hobj, 11);
    EXPECT_EQ(server.calls[5].hobj, 12);
    EXPECT_EQ(server.calls[4].options, 0);
    // The identifier of the put survives the reconnect.
    EXPECT_EQ(Text(server.calls[10].first, 48, 24), "FAKEMSGID000000000000001");
}

TEST_F(FakeLibrary, PutWithoutKeepConnectionReturnsThePutsReasonNotTheDisconnects) {
    auto mq = Facade(1, false);
    // The scripted failure is used up by the first put, whose own result of 0 must not be replaced
    // by 2009.
    server.script["MQDISC"].push_back({2, 2009, 0});
    EXPECT_EQ(mq->PutMsg("x"), 0);
    EXPECT_EQ(mq->GetReason(), 0);
    // Now the put fails and the disconnect succeeds; 2053 must survive that success just the same.
    server.script["MQPUT"].push_back({2, 2053, 0});
    EXPECT_EQ(mq->PutMsg("x"), 2053);
    EXPECT_EQ(server.verbs().back(), "MQDISC");
}

TEST_F(FakeLibrary, ALostConnectionIsGivenUpAndTheNextPutConnectsAgain) {
    const Verbs open{"MQCONN", "MQOPEN", "MQOPEN"};
    const Verbs close{"MQCLOSE", "MQCLOSE", "MQDISC"};
    // Each of these reasons means the connection can no longer be used, so the session has to drop
    // it even though it was asked to keep it.
    for (int32_t lost : {2009, 2018, 2059, 2161, 2162, 2202, 2203}) {
        server.reset();
        auto mq = Facade(1, true);
        // One entry answers one call, so the second put below meets the fake's default success.
        server.script["MQPUT"].push_back({2, lost, 0});
        EXPECT_EQ(mq->PutMsg("x"), lost);
        EXPECT_EQ(mq->PutMsg("x"), 0);
        Verbs expected = open;
        expected.push_back("MQPUT");
        // The lost connection is still closed and disconnected in full before the new connect.
        expected.insert(expected.end(), close.begin(), close.end());
        expected.insert(expected.end(), open.begin(), open.end());
        expected.push_back("MQPUT");
        EXPECT_EQ(server.verbs(), expected) << lost;
    }
    // Failures of the message itself keep the connection.
    server.reset();
    auto mq = Facade(1, true);
    // 2053 and 2033 concern the message or the queue, so three calls in a row must share one
    // connect.
    server.script["MQPUT"].push_back({2, 2053, 0});
    server.script["MQGET"].push_back({2, 2033, 0});
    EXPECT_EQ(mq->PutMsg("x"), 2053);
    std::string buffer(1, '\0');
    EXPECT_EQ(mq->GetMsg(buffer), 2033);
    EXPECT_EQ(mq->PutMsg("x"), 0);
    EXPECT_EQ(server.verbs(), (Verbs{"MQCONN", "MQOPEN", "MQOPEN", "MQPUT", "MQGET", "MQPUT"}));
}

TEST_F(FakeLibrary, ALostConnectionOnGetIsGivenUpToo) {
    auto mq = Facade(1, true);
    // The script applies to the get, so the put before it succeeds; the second put then has to
    // connect again.
    server.script["MQGET"].push_back({2, 2009, 0});
    EXPECT_EQ(mq->PutMsg("x"), 0);
    std::string buffer(1, '\0');
    EXPECT_EQ(mq->GetMsg(buffer), 2009);
    EXPECT_EQ(mq->PutMsg("y"), 0);
    EXPECT_EQ(server.verbs(), (Verbs{"MQCONN", "MQOPEN", "MQOPEN", "MQPUT", "MQGET", "MQCLOSE",
                                     "MQCLOSE", "MQDISC", "MQCONN", "MQOPEN", "MQOPEN", "MQPUT"}));
}

TEST_F(FakeLibrary, ServerGoesOnWithAUsableHandleWhateverTheReason) {
    // Completion code 1 with a reason but a usable handle: for the server library the handle
    // decides, so the session carries on and the put returns 0.
    server.script["MQCONN"].push_back({1, 2002, 77});
    auto mq = Facade(1, true);
    EXPECT_EQ(mq->PutMsg("x"), 0);
    EXPECT_EQ(server.verbs(), (Verbs{"MQCONN", "MQOPEN", "MQOPEN", "MQPUT"}));
}

TEST_F(FakeLibrary, ServerStopsAtAnUnusableHandle) {
    // A failed MQCONN hands back MQHC_UNUSABLE_HCONN (-1) or nothing (0).
    for (int32_t handle : {-1, 0}) {
        server.reset();
        server.script["MQCONN"].push_back({2, 2058, handle});
        auto mq = Facade(1, true);
        EXPECT_EQ(mq->PutMsg("x"), 2058) << handle;
        // Without a usable handle nothing may follow, neither an open nor a close or disconnect.
        EXPECT_EQ(server.verbs(), (Verbs{"MQCONN"})) << handle;
    }
}

TEST_F(FakeLibrary, ClientStopsAtAWarningReason) {
    // The same answer that the server session accepts: for the client library the reason decides,
    // so 2002 ends the attempt despite handle 77.
    client.script["MQCONNX"].push_back({1, 2002, 77});
    auto mq = Facade(2, true);
    EXPECT_EQ(mq->PutMsg("x"), 2002);
    EXPECT_EQ(mq->GetReason(), 2002);
    EXPECT_EQ(client.verbs(), (Verbs{"MQCONNX"}));
    EXPECT_TRUE(server.calls.empty());
}

TEST_F(FakeLibrary, FailedOpenGivesBackWhatTheConnectGot) {
    // Answers are taken in order, so the first open needs a scripted success for the failure to
    // land on the second.
    server.script["MQOPEN"].push_back({0, 0, 11});
    server.script["MQOPEN"].push_back({2, 2085, -1});
    auto mq = Facade(1, true);
    EXPECT_EQ(mq->PutMsg("x"), 2085);
    // Only one MQCLOSE: the second open gave no handle to close, while the first queue and the
    // connection are released.
    EXPECT_EQ(server.verbs(), (Verbs{"MQCONN", "MQOPEN", "MQOPEN", "MQCLOSE", "MQDISC"}));
    EXPECT_EQ(server.calls[3].hobj, 11);
}

TEST_F(FakeLibrary, ClientWithQueueManagerConnectsWithTheChannelBlock) {
    auto mq = Facade(2, false);
    EXPECT_EQ(mq->ChannelName(), QStringLiteral("SYSTEM.DEF.SVRCONN"));
    mq->setChannelName(QStringLiteral("  KVLN.CH  "));
    mq->setConnectionName(QStringLiteral(" mqhost(1414) "));
    EXPECT_EQ(mq->ChannelName(), QStringLiteral("KVLN.CH"));
    ASSERT_EQ(mq->PutMsg("x"), 0);
    std::string b(1, ' ');
    ASSERT_EQ(mq->GetMsg(b), 0);
    EXPECT_EQ(client.verbs()[0], "MQCONNX");
    // The first round takes seven calls, indexes 0 to 6, so the connect for the get is at 7.
    EXPECT_EQ(client.verbs()[7], "MQCONNX");  // afresh for the get's connect
    EXPECT_EQ(mq->LibraryStatus().left(14), QStringLiteral("libmqic_r.so ("));

    // Both connects are checked, because a block altered or reused after the first one would show
    // only in the second.
    for (int nth : {0, 1}) {
        const FakeCall& c = Call(client, "MQCONNX", nth);
        EXPECT_EQ(c.qmgrName, "QM1");
        const auto& b = c.first;
        // 24 bytes of connect options and 1688 of channel definition. ASSERT stops here on a wrong
        // size, as each offset below would then fail too.
        ASSERT_EQ(b.size(), 1712u);
        EXPECT_EQ(Text(b, 0, 4), "CNO ");
        EXPECT_EQ(Long(b, 4), 2);
        EXPECT_EQ(Long(b, 8), 0);
        // The offset from the start of the options to the channel definition, the same 24 as cd
        // below.
        EXPECT_EQ(Long(b, 12), 24);
        EXPECT_EQ(Text(b, 16, 8), Zeros(8));  // ClientConnPtr
        const std::size_t cd = 24;
        EXPECT_EQ(Text(b, cd + 0, 20), Padded("KVLN.CH", 20));
        EXPECT_EQ(Long(b, cd + 20), 6);    // Version
        EXPECT_EQ(Long(b, cd + 24), 6);    // CLNTCONN
        EXPECT_EQ(Long(b, cd + 28), 2);    // TCP
        EXPECT_EQ(Long(b, cd + 304), 50);  // BatchSize
        EXPECT_EQ(Long(b, cd + 308), 6000);
        EXPECT_EQ(Long(b, cd + 312), 10);  // ShortRetryCount
        EXPECT_EQ(Long(b, cd + 316), 60);
        EXPECT_EQ(Long(b, cd + 320), 999999999);
        EXPECT_EQ(Long(b, cd + 324), 1200);       // LongRetryInterval
        EXPECT_EQ(Long(b, cd + 840), 999999999);  // SeqNumberWrap
        EXPECT_EQ(Long(b, cd + 844), 4194304);
        EXPECT_EQ(Long(b, cd + 848), 1);                 // PutAuthority
        EXPECT_EQ(Long(b, cd + 852), 0);                 // DataConversion
        EXPECT_EQ(Text(b, cd + 96, 208), Zeros(208));    // QMgrName to TpName
        EXPECT_EQ(Text(b, cd + 328, 512), Zeros(512));   // the four exit names
        EXPECT_EQ(Text(b, cd + 856, 164), Zeros(164));   // user data, user ids
        EXPECT_EQ(Text(b, cd + 1288, 184), Zeros(184));  // remote ids, retry exit
        EXPECT_EQ(Text(b, cd + 1504, 16), Zeros(16));    // exits defined
        EXPECT_EQ(Text(b, cd + 1576, 32), Zeros(32));    // clusters, long user ids
        EXPECT_EQ(Long(b, cd + 1020), 1);                // MCAType
        // 1024 + 264 = 1288, where the block of zeros checked above begins, so the name is padded
        // with blanks to the last byte of its field.
        EXPECT_EQ(Text(b, cd + 1024, 264), Padded("mqhost(1414)", 264));
        EXPECT_EQ(Long(b, cd + 1472), 10);
        EXPECT_EQ(Long(b, cd + 1476), 1000);
        EXPECT_EQ(Long(b, cd + 1480), 1);  // HeartbeatInterval
        EXPECT_EQ(Long(b, cd + 1488), 2);
        // The definition states its own length, which has to agree with the 1712 - 24 bytes
        // passed.
        EXPECT_EQ(Long(b, cd + 1492), 1688);
        EXPECT_EQ(Long(b, cd + 1496), 128);
        EXPECT_EQ(Long(b, cd + 1500), 32);
        EXPECT_EQ(Text(b, cd + 32, 64), Zeros(64));    // Desc
        EXPECT_EQ(Text(b, cd + 1520, 56), Zeros(56));  // exit pointers
        EXPECT_EQ(Text(b, cd + 1608, 80), Zeros(80));  // security ids
    }
}

TEST_F(FakeLibrary, ChannelNameOfTwentyCharactersFillsTheField) {
    auto mq = Facade(2, true);
    mq->setChannelName(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    ASSERT_EQ(mq->PutMsg("x"), 0);
    // Twenty characters leave no room for a blank or a NUL, so the last letter shows that no
    // terminator was written over it.
    EXPECT_EQ(Text(Call(client, "MQCONNX").first, 24, 20), "ABCDEFGHIJKLMNOPQRST");
}

TEST_F(FakeLibrary, ClientWithoutQueueManagerUsesPlainMqconn) {
    // A name of blanks has to act like an empty one, since the setter trims it.
    for (const char* qm : {"", "   "}) {
        client.reset();
        auto mq = Facade(2, true);
        mq->setQueueManager(QString::fromLatin1(qm));
        mq->setChannelName(QStringLiteral("KVLN.CH"));
        mq->setConnectionName(QStringLiteral("mqhost(1414)"));
        ASSERT_EQ(mq->PutMsg("x"), 0);
        // MQCONN has no parameter for a channel block, so the channel and connection names set
        // above do not reach the library.
        EXPECT_EQ(client.verbs(), (Verbs{"MQCONN", "MQOPEN", "MQOPEN", "MQPUT"}));
        EXPECT_EQ(Call(client, "MQCONN").qmgrName, "");
    }
}

TEST_F(FakeLibrary, ServerIgnoresChannelFields) {
    auto mq = Facade(1, true);
    mq->setChannelName(QStringLiteral("KVLN.CH"));
    mq->setConnectionName(QStringLiteral("mqhost"));
    // For a server session the setters keep nothing, so both getters return an empty string.
    EXPECT_EQ(mq->ChannelName(), QString());
    EXPECT_EQ(mq->ConnectionName(), QString());
}

TEST_F(FakeLibrary, WritingConnectiontypeReleasesTheConnectedSession) {
    auto mq = Facade(1, true);
    ASSERT_EQ(mq->PutMsg("x"), 0);
    // The closing calls are checked while mq is still alive, so they come from this setter and not
    // from the destructor.
    mq->setConnectiontype(2);
    EXPECT_EQ(mq->Connectiontype(), 2);
    EXPECT_EQ(server.verbs(),
              (Verbs{"MQCONN", "MQOPEN", "MQOPEN", "MQPUT", "MQCLOSE", "MQCLOSE", "MQDISC"}));
    // A value other than 1 or 2 is returned as written, but the session behaves as a server one: a
    // new client session would report SYSTEM.DEF.SVRCONN as its channel name.
    mq->setConnectiontype(7);
    EXPECT_EQ(mq->Connectiontype(), 7);
    EXPECT_EQ(mq->ChannelName(), QString());  // a server session again
}

TEST_F(FakeLibrary, LongQueueNameIsCutTo48) {
    auto mq = Facade(1, true);
    const std::string name(60, 'Q');
    mq->setQueue(QString::fromStdString(name));
    ASSERT_EQ(mq->PutMsg("x"), 0);
    // Of 60 characters the first 48 fill the field from offset 12 to 59, with no padding and no
    // NUL.
    EXPECT_EQ(Text(Call(server, "MQOPEN").first, 12, 48), std::string(48, 'Q'));
}
