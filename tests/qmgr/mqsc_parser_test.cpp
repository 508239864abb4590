/*
 * Feeds MQSC scripts as text to MqscParser::Parse and checks the outcome: the local and remote
 * queues, the queue manager's message limit, or the line of the first fault. No file or queue
 * manager is involved. A failed parse is expected to return no local queues at all.
 */
#include <gtest/gtest.h>

#include "qmgr/MqscParser.h"

TEST(MqscParser, UnderstandsQueuesAndIgnoresTheRest) {
    const auto r = MqscParser::Parse(
        "* comment line\r\n"
        "DEFINE  QLOCAL('LQ.Lower') +\r\n"
        "    REPLACE +\r\n"
        "    DESCR('it''s (here)') MAXDEPTH(7)\r\n"
        "\r\n"
        "def ql(upper.me) maxmsgl(100)\r\n"
        "DEFINE QREMOTE('R.Q') RNAME('LQ.Lower') RQMNAME('QM1') XMITQ('X')\r\n"
        "DEFINE CHANNEL('CH') CHLTYPE(SDR) CONNAME('h(1414)') MAXDEPTH(oops)\r\n"
        "DEFINE QLOCAL('SPLIT') MAX-\r\n"
        "DEPTH(9)\r\n"
        "ALTER QLOCAL('LQ.Lower') MAXDEPTH(1)\r\n"
        "START CHANNEL('CH')\r\n");
    ASSERT_TRUE(r.ok) << r.errorLine << ": " << r.error;
    const auto& local = r.definitions.local;
    ASSERT_EQ(local.size(), 3u);
    // The later ALTER QLOCAL sets 1 but is skipped, so 7 from the definition stands. Likewise the
    // bad MAXDEPTH of the channel causes no error.
    EXPECT_EQ(local.at("LQ.Lower").maxDepth, 7);
    EXPECT_EQ(local.at("LQ.Lower").maxMsgLength, 4194304);
    EXPECT_EQ(local.at("UPPER.ME").maxMsgLength, 100);
    EXPECT_EQ(local.at("UPPER.ME").maxDepth, 5000);
    // A trailing minus joins the next line directly, so "MAX-" and "DEPTH(9)" read as MAXDEPTH(9).
    EXPECT_EQ(local.at("SPLIT").maxDepth, 9);
    ASSERT_EQ(r.definitions.remote.count("R.Q"), 1u);
    EXPECT_EQ(r.definitions.remote.at("R.Q").remoteName, "LQ.Lower");
    EXPECT_EQ(r.definitions.remote.at("R.Q").remoteQueueManager, "QM1");
}

TEST(MqscParser, SyntaxErrorsNameTheirLine) {
    struct Case {
        const char* text;
        int line;
    };
    // The expected line is that of the faulty word, not of the command's start. Several values sit
    // one past a limit: 104857601, 32767 and a name of 49 characters.
    const Case cases[] = {
        {"DEFINE QLOCAL('A) MAXDEPTH(1)\n", 1},
        {"\n\nDEFINE QLOCAL(A) MAXDEPTH(x)\n", 3},
        {"DEFINE QLOCAL(A) +\n   MAXDEPTH(-1)\n", 2},
        {"DEFINE QLOCAL(A) MAXMSGL(104857601)\n", 1},
        {"DEFINE QLOCAL\n", 1},
        {"DEFINE QLOCAL('')\n", 1},
        {"DEFINE QLOCAL(A\n", 1},
        {"DEFINE QLOCAL(A) )\n", 1},
        {"DEFINE\n", 1},
        {"DEFINE QLOCAL(A) +\n", 1},
        {"DEFINE QREMOTE(R) RNAME\n", 1},
        {"ALTER QMGR MAXMSGL(32767)\n", 1},
        {"* qm\nALTER QMGR +\n  MAXMSGL(104857601)\n", 3},
        {"* fine\nDEFINE QLOCAL('0123456789012345678901234567890123456789012345678')\n", 2},
    };
    for (const Case& c : cases) {
        const auto r = MqscParser::Parse(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.errorLine, c.line) << c.text << " -> " << r.error;
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.definitions.local.empty());
    }
}

TEST(MqscParser, QueueManagerMessageLimit) {
    EXPECT_EQ(MqscParser::Parse("DEFINE QLOCAL(A)\n").definitions.queueManagerMaxMsgLength, 4194304);
    const auto r = MqscParser::Parse(
        "ALTER QMGR DESCR('test') MAXMSGL(104857600)\n"
        "ALTER QLOCAL(A) MAXMSGL(1)\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Only the queue manager's own ALTER counts; the one for QLOCAL(A) neither changes this limit
    // nor creates a queue.
    EXPECT_EQ(r.definitions.queueManagerMaxMsgLength, 104857600);
    EXPECT_TRUE(r.definitions.local.empty());
    EXPECT_EQ(MqscParser::Parse("alt qmgr maxmsgl(32768)\n").definitions.queueManagerMaxMsgLength,
              32768);
}
