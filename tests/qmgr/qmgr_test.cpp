// The built-in queue manager through its MQI entry points.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "qmgr/MessageId.h"
#include "qmgr/QmRegistry.h"
#include "tests/qmgr/QmClient.h"

namespace {

constexpr MQLONG kIn = mqc::MQOO_INPUT_SHARED;
constexpr MQLONG kOut = mqc::MQOO_OUTPUT;
// The tests that connect with an empty name open this queue without defining it. It is shared by
// them within the process, so they select by message identifier where leftovers could matter.
const std::string kDefaultQueue = "SYSTEM.DEFAULT.LOCAL.QUEUE";

// Replaces the whole definition of a queue manager and returns the file's path, which the tests
// look for in error messages.
std::string Define(const std::string& qmgr, const std::string& mqsc) {
    const std::filesystem::path dir = QmRegistry::DefinitionsFolder();
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / (qmgr + ".mqsc");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a connect reads it. Binary mode keeps control bytes as they are.
    std::ofstream(file, std::ios::binary) << mqsc;
    return file.string();
}

// Copies at most 24 bytes and leaves the rest zero; the identifier has a fixed length and needs no
// terminator.
MQBYTE24 Id(const char* text) {
    MQBYTE24 id{};
    std::memcpy(id.bytes, text, std::min<std::size_t>(24, std::strlen(text)));
    return id;
}

// One connection of this thread, with the queues opened for input and output.
class QmTest : public ::testing::Test {
  protected:
    // The tests may share one thread, and a connection left open would make the next Conn return
    // 2002 or 2103. The check skips tests that never connected, failed to, or reset h_ themselves.
    void TearDown() override {
        if (h_ > 0)
            Disc(h_);
    }
    void Connect(const std::string& qmgr, const std::string& queue = kDefaultQueue) {
        ASSERT_EQ(Conn(qmgr, h_).reason, 0);
        ASSERT_EQ(Open(h_, queue, kOut, out_).reason, 0);
        ASSERT_EQ(Open(h_, queue, kIn, in_).reason, 0);
    }
    MQHCONN h_ = 0;
    MQHOBJ out_ = 0;
    MQHOBJ in_ = 0;
};

}  // namespace

TEST_F(QmTest, MessageIdentifiersAreAssignedAndUnique) {
    Define("IDS", "DEFINE QLOCAL('IDS.Q')\n");
    Connect("IDS", "IDS.Q");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        // A fresh descriptor each time, because the put writes the identifier into it and a second
        // put would take that one as chosen by the application.
        MQMD md = MQMD::Default();
        ASSERT_EQ(Put(h_, out_, "x", md).reason, 0);
        EXPECT_FALSE(md.MsgId.allZero());
        // The length is given because an identifier may contain zero bytes, at which a C string
        // would end.
        seen.insert(std::string(reinterpret_cast<char*>(md.MsgId.bytes), 24));
    }
    EXPECT_EQ(seen.size(), 1000u);
    // An identifier the application chose is kept.
    MQMD own = MQMD::Default();
    own.MsgId = Id("MY-OWN-ID");
    ASSERT_EQ(Put(h_, out_, "own", own).reason, 0);
    // The queue holds 1001 messages by now and this one is the last, so only the selection can
    // find it.
    MQMD sel = MQMD::Default();
    sel.MsgId = Id("MY-OWN-ID");
    EXPECT_EQ(Get(h_, in_, 10, sel).data, "own");
}

// The process id in an identifier is kept, not asked for at every put: a
// forked child must still put its own, or it repeats its parent's identifiers.
TEST(MessageIdTest, AForkedChildMakesIdentifiersOfItsOwn) {
    const MQBYTE24 parent = NewMessageId();
    uint32_t pid = 0;
    std::memcpy(&pid, parent.bytes + 4, 4);
    EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const MQBYTE24 id = NewMessageId();
        const ssize_t n = write(pipeFds[1], id.bytes, sizeof id.bytes);
        _exit(n == static_cast<ssize_t>(sizeof id.bytes) ? 0 : 1);
    }
    close(pipeFds[1]);
    MQBYTE24 fromChild{};
    EXPECT_EQ(read(pipeFds[0], fromChild.bytes, sizeof fromChild.bytes),
              static_cast<ssize_t>(sizeof fromChild.bytes));
    close(pipeFds[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    std::memcpy(&pid, fromChild.bytes + 4, 4);
    EXPECT_EQ(pid, static_cast<uint32_t>(child));
    // The parent's next identifier is not the child's.
    const MQBYTE24 next = NewMessageId();
    EXPECT_NE(std::memcmp(next.bytes, fromChild.bytes, 24), 0);
}

TEST_F(QmTest, GetSelectsByMsgIdAndCorrelIdElseFirstInFirstOut) {
    Define("SELECT", "DEFINE QLOCAL('SEL.Q')\n");
    Connect("SELECT", "SEL.Q");
    MQMD a = MQMD::Default(), b = MQMD::Default(), c = MQMD::Default();
    a.CorrelId = Id("C1");
    b.CorrelId = Id("C2");
    c.CorrelId = Id("C2");
    ASSERT_EQ(Put(h_, out_, "a", a).reason, 0);
    ASSERT_EQ(Put(h_, out_, "b", b).reason, 0);
    ASSERT_EQ(Put(h_, out_, "c", c).reason, 0);

    MQMD byMsgId = MQMD::Default();
    // Takes the newest message past a and b, leaving b as the only one with C2 for the next get.
    byMsgId.MsgId = c.MsgId;
    EXPECT_EQ(Get(h_, in_, 5, byMsgId).data, "c");
    MQMD byCorrel = MQMD::Default();
    byCorrel.CorrelId = Id("C2");
    GetOutcome g = Get(h_, in_, 5, byCorrel);
    EXPECT_EQ(g.data, "b");
    EXPECT_TRUE(g.md.MsgId == b.MsgId);  // the descriptor of the message comes back
    // Both identifiers have to match the same message. The one with a's MsgId is still queued but
    // carries C1, so nothing is found, and the plain get afterwards shows that it was left in
    // place.
    MQMD both = MQMD::Default();
    both.MsgId = a.MsgId;
    both.CorrelId = Id("C2");
    EXPECT_EQ(Get(h_, in_, 5, both).reason, 2033);
    EXPECT_EQ(GetAny(h_, in_, 5).data, "a");
    GetOutcome none = GetAny(h_, in_, 5);
    EXPECT_EQ(none.reason, 2033);
    EXPECT_EQ(none.compCode, mqc::MQCC_FAILED);
    // Get presets the length to 99, so this 0 was written by the failing call.
    EXPECT_EQ(none.dataLength, 0);
}

TEST_F(QmTest, TruncationFailsAndKeepsTheMessageUnlessAccepted) {
    Define("TRUNC", "DEFINE QLOCAL('T.Q')\n");
    Connect("TRUNC", "T.Q");
    ASSERT_EQ(Put(h_, out_, "0123456789").reason, 0);
    // The warning still delivers the first 4 bytes and reports the full length of 10, so a caller
    // could get the message again with a larger buffer.
    GetOutcome g = GetAny(h_, in_, 4);
    EXPECT_EQ(g.reason, 2080);
    EXPECT_EQ(g.compCode, mqc::MQCC_WARNING);
    EXPECT_EQ(g.dataLength, 10);
    EXPECT_EQ(g.data, "0123");
    g = GetAny(h_, in_, 4, mqc::MQGMO_ACCEPT_TRUNCATED_MSG);
    EXPECT_EQ(g.reason, 2079);
    EXPECT_EQ(g.data, "0123");
    EXPECT_EQ(GetAny(h_, in_, 10).reason, 2033);  // taken by the accepted get
}

TEST_F(QmTest, WaitingGetWakesWhenItsMessageArrives) {
    Define("WAIT", "DEFINE QLOCAL('W.Q')\n");
    Connect("WAIT", "W.Q");
    GetOutcome got;
    std::chrono::steady_clock::duration took{};
    // The thread makes its own connection, since a handle is refused with 2018 outside the thread
    // that made it. It writes got and took, which are read only after the join.
    std::thread getter([&] {
        MQHCONN h = 0;
        MQHOBJ in = 0;
        ASSERT_EQ(Conn("WAIT", h).reason, 0);
        ASSERT_EQ(Open(h, "W.Q", kIn, in).reason, 0);
        MQMD sel = MQMD::Default();
        sel.CorrelId = Id("WANTED");
        const auto start = std::chrono::steady_clock::now();
        got = Get(h, in, 20, sel, mqc::MQGMO_WAIT, 30000);
        took = std::chrono::steady_clock::now() - start;
        Disc(h);
    });
    // Put only once the get is waiting, so that the put has to wake it.
    ASSERT_TRUE(
        QmRegistry::Instance().FindQueue("WAIT", "W.Q")->AwaitWaiters(1, std::chrono::seconds(20)));
    // This message must not satisfy the waiting get, whose selection it doesn't match; the last
    // line of the test finds it still queued.
    MQMD other = MQMD::Default();
    other.CorrelId = Id("OTHER");
    ASSERT_EQ(Put(h_, out_, "not this one", other).reason, 0);
    MQMD wanted = MQMD::Default();
    wanted.CorrelId = Id("WANTED");
    ASSERT_EQ(Put(h_, out_, "this one", wanted).reason, 0);
    getter.join();
    EXPECT_EQ(got.reason, 0);
    EXPECT_EQ(got.data, "this one");
    // Far below the 30 seconds the get was willing to wait, so the put must have ended the wait
    // and not the interval.
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(GetAny(h_, in_, 20).data, "not this one");
}

TEST_F(QmTest, WaitEndsWith2033AfterTheInterval) {
    Connect("");
    MQMD sel = MQMD::Default();
    // No test puts this identifier, so messages left in the shared default queue can't end the
    // wait early.
    sel.MsgId = Id("NEVER-PUT");
    const auto start = std::chrono::steady_clock::now();
    GetOutcome g = Get(h_, in_, 10, sel, mqc::MQGMO_WAIT, 200);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(g.reason, 2033);
    EXPECT_EQ(g.dataLength, 0);
    // Slightly less than the 200 asked for, to allow for timer rounding.
    EXPECT_GE(took, std::chrono::milliseconds(195));
    EXPECT_LT(took, std::chrono::seconds(5));
    // The interval is checked even though it is never waited for: -1 stands for an unlimited wait
    // in the MQI, and lower values are refused with 2090.
    EXPECT_EQ(Get(h_, in_, 10, sel, mqc::MQGMO_WAIT, -2).reason, 2090);
}

TEST_F(QmTest, ExpiredMessagesAreNeverReturned) {
    Define("EXPIRY", "DEFINE QLOCAL('E.Q')\n");
    Connect("EXPIRY", "E.Q");
    MQMD md = MQMD::Default();
    md.Expiry = 1;  // a tenth of a second
    ASSERT_EQ(Put(h_, out_, "gone", md).reason, 0);
    MQMD keep = MQMD::Default();
    // Expiry counts tenths of a second, so this is a minute. After the sleep of 150 ms about 598
    // should be left, inside the range checked below.
    keep.Expiry = 600;
    ASSERT_EQ(Put(h_, out_, "kept", keep).reason, 0);
    // Nothing but the clock can make a message expire.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    GetOutcome g = GetAny(h_, in_, 10);
    EXPECT_EQ(g.data, "kept");
    EXPECT_GT(g.md.Expiry, 500);  // what is left of it
    EXPECT_LE(g.md.Expiry, 600);
    EXPECT_EQ(GetAny(h_, in_, 10).reason, 2033);

    // In the MQI -1 means that a message never expires, which makes these the nearest invalid
    // values on either side of it.
    for (MQLONG bad : {0, -2}) {
        MQMD b = MQMD::Default();
        b.Expiry = bad;
        EXPECT_EQ(Put(h_, out_, "x", b).reason, 2013) << bad;
    }
}

TEST_F(QmTest, QueueLimitsFromTheDefinitionsAndTheirDefaults) {
    Define("LIMITS",
           "* limits\n"
           "DEFINE QLOCAL('SMALL') MAXDEPTH(2) MAXMSGL(10)\n"
           "DEFINE QLOCAL('PLAIN')\n");
    Connect("LIMITS", "SMALL");
    EXPECT_EQ(Put(h_, out_, std::string(11, 'x')).reason, 2030);
    EXPECT_EQ(Put(h_, out_, std::string(10, 'x')).reason, 0);
    EXPECT_EQ(Put(h_, out_, "2").reason, 0);
    QmResult full = Put(h_, out_, "3");
    EXPECT_EQ(full.reason, 2053);
    EXPECT_EQ(full.compCode, mqc::MQCC_FAILED);
    // Takes one message off the full queue, so the next put fits again.
    GetAny(h_, in_, 20);
    EXPECT_EQ(Put(h_, out_, "3").reason, 0);

    MQHOBJ plain = 0;
    ASSERT_EQ(Open(h_, "PLAIN", kOut, plain).reason, 0);
    EXPECT_EQ(Put(h_, plain, std::string(4194305, 'x')).reason, 2030);
    EXPECT_EQ(Put(h_, plain, std::string(4194304, 'x')).reason, 0);
    // Starts at 1 because the large message above already counts. With 4999 more the queue reaches
    // the default depth of 5000, and the put after the loop is one too many.
    for (int i = 1; i < 5000; ++i)
        ASSERT_EQ(Put(h_, plain, "m").reason, 0) << i;
    EXPECT_EQ(Put(h_, plain, "m").reason, 2053);
}

TEST_F(QmTest, TheQueueManagersOwnMessageLimitAlsoHolds) {
    Define("QMLIMIT", "DEFINE QLOCAL('BIG') MAXMSGL(104857600)\n");
    Connect("QMLIMIT", "BIG");
    // The queue itself would allow 104857600 bytes, so it is the queue manager's default of
    // 4194304 that refuses this. The reason is 2031 here and 2030 where the queue's own limit is
    // exceeded.
    EXPECT_EQ(Put(h_, out_, std::string(4194305, 'x')).reason, 2031);
    EXPECT_EQ(Put(h_, out_, std::string(4194304, 'x')).reason, 0);

    Define("QMRAISED",
           "ALTER QMGR MAXMSGL(104857600)\n"
           "DEFINE QLOCAL('BIG') MAXMSGL(104857600)\n"
           "DEFINE QLOCAL('SMALL') MAXMSGL(100)\n");
    // A thread can't be connected to two queue managers at once, so the first connection has to
    // go. Clearing h_ keeps TearDown from disconnecting it again.
    Disc(h_);
    h_ = 0;
    MQHCONN h = 0;
    ASSERT_EQ(Conn("QMRAISED", h).reason, 0);
    MQHOBJ big = 0;
    MQHOBJ small = 0;
    ASSERT_EQ(Open(h, "BIG", kOut, big).reason, 0);
    ASSERT_EQ(Open(h, "SMALL", kOut, small).reason, 0);
    EXPECT_EQ(Put(h, big, std::string(4194305, 'x')).reason, 0);
    // Raising the queue manager's limit leaves the smaller limit of a queue in force.
    EXPECT_EQ(Put(h, small, std::string(101, 'x')).reason, 2030);
    Disc(h);
}

TEST_F(QmTest, RemoteQueueOfThisQueueManagerResolvesToItsLocalQueue) {
    Define("REMOTE",
           "DEFINE QLOCAL('LQ') REPLACE\n"
           "DEFINE QREMOTE('TO.LQ') RNAME('LQ') RQMNAME('REMOTE') XMITQ('X')\n"
           "DEFINE QREMOTE('ELSEWHERE') RNAME('LQ') RQMNAME('OTHER')\n"
           "DEFINE QREMOTE('DANGLING') RNAME('MISSING') RQMNAME('REMOTE')\n");
    Connect("REMOTE", "LQ");
    MQHOBJ remote = 0;
    ASSERT_EQ(Open(h_, "TO.LQ", kOut, remote).reason, 0);
    ASSERT_EQ(Put(h_, remote, "via remote").reason, 0);
    EXPECT_EQ(GetAny(h_, in_, 20).data, "via remote");

    MQHOBJ o = 0;
    // A remote definition can only be opened for output, even when it leads to a local queue.
    EXPECT_EQ(Open(h_, "TO.LQ", kIn, o).reason, 2045);
    // RQMNAME names another queue manager here, which gives 2087. The next one names this queue
    // manager but a queue that doesn't exist, and so fails with 2085 just like a name with no
    // definition.
    EXPECT_EQ(Open(h_, "ELSEWHERE", kOut, o).reason, 2087);
    EXPECT_EQ(Open(h_, "DANGLING", kOut, o).reason, 2085);
    EXPECT_EQ(Open(h_, "NOT.DEFINED", kOut, o).reason, 2085);
    EXPECT_EQ(o, mqc::MQHO_UNUSABLE_HOBJ);
}

// The name becomes part of a file name, as Define shows, so path parts in it have to be refused in
// the same way as a name without a file.
TEST(QmDefinitions, UnknownOrUnsafeQueueManagerNamesGive2058) {
    for (const std::string& name :
         std::vector<std::string>{"NO.SUCH.QM", "../REMOTE", "a/b", "."}) {
        MQHCONN h = 0;
        QmResult r = Conn(name, h);
        EXPECT_EQ(r.reason, 2058) << name;
        EXPECT_EQ(r.compCode, mqc::MQCC_FAILED) << name;
        EXPECT_EQ(h, mqc::MQHC_UNUSABLE_HCONN) << name;
    }
}

TEST(QmDefinitions, OnlyARegularFileDefinesAQueueManager) {
    // A folder, a FIFO or a device under the file's name is no definition; a
    // FIFO must not block the connect, nor /dev/zero fill the memory. A link
    // to a real file is followed.
    const std::filesystem::path dir = QmRegistry::DefinitionsFolder();
    std::filesystem::create_directories(dir / "FOLDER.mqsc");
    ASSERT_EQ(mkfifo((dir / "PIPE.mqsc").c_str(), 0600), 0);
    const std::string real = Define("REAL.TARGET", "DEFINE QLOCAL('LINKED.Q')\n");
    std::filesystem::create_symlink(real, dir / "LINKED.mqsc");
    std::filesystem::create_symlink("/dev/zero", dir / "ZERO.mqsc");
    const std::pair<std::string, std::string> cases[] = {
        {"FOLDER", "a folder"}, {"PIPE", "a FIFO"}, {"ZERO", "a character device"}};
    for (const auto& [name, kind] : cases) {
        testing::internal::CaptureStderr();
        MQHCONN h = 0;
        const QmResult r = Conn(name, h);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.reason, 2058) << name;
        EXPECT_EQ(err, (dir / (name + ".mqsc")).string() + ": is " + kind + ", not a regular file\n");
        if (r.reason == 0)
            Disc(h);
    }
    MQHCONN h = 0;
    ASSERT_EQ(Conn("LINKED", h).reason, 0);
    MQHOBJ o = 0;
    EXPECT_EQ(Open(h, "LINKED.Q", kOut, o).reason, 0);
    Disc(h);
}

TEST(QmDefinitions, SyntaxErrorIsReportedWithFileAndLine) {
    const std::string file = Define("BROKEN",
                                    "DEFINE QLOCAL('OK.Q')\n"
                                    "\n"
                                    "DEFINE QLOCAL('BAD.Q') +\n"
                                    "    MAXDEPTH(lots)\n");
    testing::internal::CaptureStderr();
    MQHCONN h = 0;
    const QmResult r = Conn("BROKEN", h);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.reason, 2058);
    EXPECT_NE(err.find(file + ":4: "), std::string::npos) << err;
    // Every connect reads the file again, but says its fault only once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Conn("BROKEN", h).reason, 2058);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Once mended, the next connect reads it.
    Define("BROKEN", "DEFINE QLOCAL('OK.Q')\n");
    ASSERT_EQ(Conn("BROKEN", h).reason, 0);
    MQHOBJ o = 0;
    EXPECT_EQ(Open(h, "OK.Q", kOut, o).reason, 0);
    Disc(h);
}

TEST(QmDefinitions, RawBytesOfAFaultyFileAreEscaped) {
    // The explicit length of 19 is 17 characters of command plus the control byte and the newline.
    // In the UTF-8 case only the first byte of the two-byte character is reported.
    const struct {
        const char* name;
        std::string text;
        std::string said;
    } cases[] = {
        {"BARE.CR", "DEFINE QLOCAL(A)\rMAXDEPTH(1)\n", "unexpected '\\x0d'"},
        {"BINARY", std::string("DEFINE QLOCAL(A) \x01\n", 19), "unexpected '\\x01'"},
        {"HALF.UTF8", "DEFINE QLOCAL(A) \xc3\xa9\n", "unexpected '\\xc3'"},
    };
    for (const auto& c : cases) {
        const std::string file = Define(c.name, c.text);
        testing::internal::CaptureStderr();
        MQHCONN h = 0;
        EXPECT_EQ(Conn(c.name, h).reason, 2058);
        // Connects a second time inside the same capture. The comparison below is with exactly one
        // line, so it also fails if the fault is repeated.
        EXPECT_EQ(Conn(c.name, h).reason, 2058);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, file + ":1: " + c.said + "\n") << c.name;
    }
}

TEST(QmHandles, BadHandlesAndWrongOpenOptions) {
    MQHCONN h = 0;
    ASSERT_EQ(Conn("", h).reason, 0);
    MQHOBJ out = 0, in = 0;
    ASSERT_EQ(Open(h, kDefaultQueue, kOut, out).reason, 0);
    ASSERT_EQ(Open(h, kDefaultQueue, kIn, in).reason, 0);
    // Each handle permits only what it was opened for: a put through the input handle gives 2039,
    // a get through the output handle 2037.
    EXPECT_EQ(Put(h, in, "x").reason, 2039);
    EXPECT_EQ(GetAny(h, out, 5).reason, 2037);
    EXPECT_EQ(Put(h, 9999, "x").reason, 2019);
    EXPECT_EQ(GetAny(h, 9999, 5).reason, 2019);
    EXPECT_EQ(Put(h + 1000, out, "x").reason, 2018);
    MQHOBJ o = 0;
    EXPECT_EQ(Open(h + 1000, kDefaultQueue, kOut, o).reason, 2018);
    EXPECT_EQ(Open(h, kDefaultQueue, 0, o).reason, 2046);

    MQLONG cc = 0, rc = 0;
    // A copy, because MQCLOSE overwrites the handle it is given. The old number stays in out, to
    // show that it is no longer accepted.
    MQHOBJ closed = out;
    MQCLOSE(h, &closed, mqc::MQCO_NONE, &cc, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(closed, mqc::MQHO_UNUSABLE_HOBJ);
    EXPECT_EQ(Put(h, out, "x").reason, 2019);
    MQCLOSE(h, &closed, mqc::MQCO_NONE, &cc, &rc);
    EXPECT_EQ(rc, 2019);

    // Copied for the same reason: h keeps the old number for the calls that must now fail with
    // 2018.
    MQHCONN gone = h;
    MQDISC(&gone, &cc, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(gone, mqc::MQHC_UNUSABLE_HCONN);
    EXPECT_EQ(GetAny(h, in, 5).reason, 2018);
    MQHCONN again = h;
    MQDISC(&again, &cc, &rc);
    EXPECT_EQ(rc, 2018);
}

TEST(QmHandles, SecondConnectOfAThread) {
    // An empty file is enough to define a queue manager.
    Define("SECOND", "");
    MQHCONN h = 0, h2 = 0, h3 = 0;
    ASSERT_EQ(Conn("", h).reason, 0);
    // The warning comes with the handle already in use and not a second connection, so the single
    // Disc below ends it.
    const QmResult same = Conn("", h2);
    EXPECT_EQ(same.reason, 2002);
    EXPECT_EQ(same.compCode, mqc::MQCC_WARNING);
    EXPECT_EQ(h2, h);
    // While connected to one queue manager, the thread is refused another with 2103; once
    // disconnected, the same connect succeeds.
    const QmResult other = Conn("SECOND", h3);
    EXPECT_EQ(other.reason, 2103);
    EXPECT_EQ(h3, mqc::MQHC_UNUSABLE_HCONN);
    Disc(h);
    EXPECT_EQ(Conn("SECOND", h3).reason, 0);
    Disc(h3);
}

TEST(QmHandles, HandlesBelongToTheirThreadQueuesToTheProcess) {
    MQHCONN h = 0;
    MQHOBJ out = 0;
    ASSERT_EQ(Conn("", h).reason, 0);
    ASSERT_EQ(Open(h, kDefaultQueue, kOut, out).reason, 0);
    MQMD md = MQMD::Default();
    ASSERT_EQ(Put(h, out, "shared", md).reason, 0);
    QmResult foreign;
    GetOutcome got;
    std::thread other([&] {
        // The handles are valid in the main thread, which is still connected, so only the change
        // of thread can cause the 2018.
        foreign = Put(h, out, "from another thread");
        MQHCONN mine = 0;
        MQHOBJ in = 0;
        ASSERT_EQ(Conn("", mine).reason, 0);  // its own connection, not a 2002
        ASSERT_NE(mine, h);
        ASSERT_EQ(Open(mine, kDefaultQueue, kIn, in).reason, 0);
        MQMD sel = MQMD::Default();
        // The put filled in this identifier, so the get finds the message whatever else the
        // default queue holds.
        sel.MsgId = md.MsgId;
        got = Get(mine, in, 10, sel);
        Disc(mine);
    });
    other.join();
    EXPECT_EQ(foreign.reason, 2018);
    EXPECT_EQ(got.data, "shared");
    Disc(h);
}

TEST_F(QmTest, ConvertPassesMatchingOrUnsetCodePagesUnchanged) {
    Define("CONVERT", "DEFINE QLOCAL('C.Q')\n");
    Connect("CONVERT", "C.Q");
    struct Case {
        MQLONG putCcsid;
        MQLONG getCcsid;
        std::string data;
        MQLONG reason;
    };
    // Code page 0 on the put side or equal pages need no conversion. From 1208 to 819 plain ASCII
    // has the same bytes and passes, while the accented letter is two bytes in one and a single
    // byte in the other. Page 500 is EBCDIC, where even ASCII letters differ. The cases that would
    // need real conversion give 2119.
    const Case cases[] = {
        {0, 0, "plain", 0},           {1208, 1208, "caf\xc3\xa9", 0},   {0, 1208, "caf\xc3\xa9", 0},
        {1208, 819, "ascii only", 0}, {1208, 819, "caf\xc3\xa9", 2119}, {819, 500, "ebcdic", 2119},
    };
    for (const Case& c : cases) {
        MQMD md = MQMD::Default();
        md.Format.set(mqc::MQFMT_STRING);
        md.CodedCharSetId = c.putCcsid;
        ASSERT_EQ(Put(h_, out_, c.data, md).reason, 0);
        MQMD sel = MQMD::Default();
        sel.MsgId = md.MsgId;
        sel.CodedCharSetId = c.getCcsid;
        GetOutcome g = Get(h_, in_, 20, sel, mqc::MQGMO_CONVERT);
        EXPECT_EQ(g.reason, c.reason) << c.putCcsid << "->" << c.getCcsid;
        // The data arrives unconverted even with 2119, and the message is gone from the queue, so
        // a caller can't ask for it again in another code page.
        EXPECT_EQ(g.data, c.data);
        EXPECT_EQ(GetAny(h_, in_, 20).reason, 2033);  // taken either way
    }
}

TEST(QmConnect, ConnxWithAChannelBlockReachesTheSameQueues) {
    MQCNOWithCD block = MQCNOWithCD::ClientDefault();
    block.cd.ChannelName.set("SYSTEM.DEF.SVRCONN");
    block.cd.ConnectionName.set("localhost(1414)");
    // An empty name, as in Conn with "", which the other tests use to reach the default queue
    // manager.
    char name[49] = {};
    MQHCONN h = 0;
    MQLONG cc = -1, rc = -1;
    MQCONNX(name, &block.cno, &h, &cc, &rc);
    EXPECT_EQ(rc, 0);
    Disc(h);
    // The same block and channel as before, now with the pointer set as well; that alone turns the
    // successful connect into 2278.
    block.cno.ClientConnPtr = &block.cd;
    MQCONNX(name, &block.cno, &h, &cc, &rc);
    EXPECT_EQ(rc, 2278);
}
