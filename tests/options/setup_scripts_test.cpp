// The MQSC setup scripts and the file they are saved in, without a window.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "options/SetupScripts.h"
#include "tests/net/QtPrinters.h"

namespace {

// The expected text is written here with LF; every line of a script ends with CR LF.
QString CrLf(const char* text) {
    // The input must hold bare LF only: an existing CR LF would come out as CR CR LF.
    return QString::fromUtf8(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// The local side for QM1 and QUEUEMANAGER2. Its remote queue names RQM1.KAVELIN on the other queue
// manager, which the remote script defines as a remote queue leading back to
// LQQUEUEMANAGER2.KAVELIN here. A message put on the local remote queue thus makes a round trip.
// The names have to agree between the two texts, so a change in one needs its counterpart in the
// other.
const char* const kLocalQm1 = R"(DEFINE  QLOCAL('LQQUEUEMANAGER2.KAVELIN') +
    REPLACE +
    DESCR('Local Queue for KAVELIN')

DEFINE  QREMOTE('RQUEUEMANAGER2.KAVELIN') +
    RNAME('RQM1.KAVELIN') +
    RQMNAME('QUEUEMANAGER2') +
    XMITQ('QUEUEMANAGER2.KAVELIN') +
    REPLACE +
    DESCR('Remote Queue for KAVELIN')

DEFINE  CHANNEL('KVLN.QM1.QUEUEMA') +
    CHLTYPE(SDR) +
    TRPTYPE(TCP) +
    NPMSPEED(NORMAL) +
    XMITQ('QUEUEMANAGER2.KAVELIN') +
    SEQWRAP(999999) +
    CONNAME('mq2.example.org(1414)') +
    REPLACE +
    DESCR('Channel for KAVELIN')

DEFINE  CHANNEL('KVLN.QUEUEMA.QM1') +
    CHLTYPE(RCVR) +
    TRPTYPE(TCP) +
    NPMSPEED(NORMAL) +
    SEQWRAP(999999) +
    REPLACE +
    DESCR('Channel for KAVELIN')

DEFINE  QLOCAL('QUEUEMANAGER2.KAVELIN') +
    USAGE(XMITQ) +
    TRIGGER +
    INITQ('SYSTEM.CHANNEL.INITQ') +
    TRIGDATA('KVLN.QM1.QUEUEMA') +
    REPLACE +
    DESCR('XmitQ for KAVELIN')
)";

// The mirror image of the local script, one definition shorter: there is no queue for arriving
// messages, because its remote queue sends them back. The sender here bears the name of the local
// receiver, and the transmission queue is named after QM1, the queue manager it leads to.
const char* const kRemoteQm1 = R"(DEFINE  QREMOTE('RQM1.KAVELIN') +
    RNAME('LQQUEUEMANAGER2.KAVELIN') +
    RQMNAME('QM1') +
    XMITQ('QM1.KAVELIN') +
    REPLACE +
    DESCR('Remote Queue for KAVELIN')

DEFINE  CHANNEL('KVLN.QUEUEMA.QM1') +
    CHLTYPE(SDR) +
    TRPTYPE(TCP) +
    NPMSPEED(NORMAL) +
    XMITQ('QM1.KAVELIN') +
    SEQWRAP(999999) +
    CONNAME('10.1.2.3(1414)') +
    REPLACE +
    DESCR('Channel for KAVELIN')

DEFINE  CHANNEL('KVLN.QM1.QUEUEMA') +
    CHLTYPE(RCVR) +
    TRPTYPE(TCP) +
    NPMSPEED(NORMAL) +
    SEQWRAP(999999) +
    REPLACE +
    DESCR('Channel for KAVELIN')

DEFINE  QLOCAL('QM1.KAVELIN') +
    USAGE(XMITQ) +
    TRIGGER +
    INITQ('SYSTEM.CHANNEL.INITQ') +
    TRIGDATA('KVLN.QUEUEMA.QM1') +
    REPLACE +
    DESCR('XmitQ for KAVELIN')
)";

// The one input that the byte-for-byte texts above were written for; other tests use it as a
// sample of ordinary output.
SetupScriptTexts Qm1Scripts() {
    return GenerateSetupScripts(
        DefaultSetupScriptInput("QM1", "QUEUEMANAGER2", "10.1.2.3", "mq2.example.org"));
}

// The names inside CHANNEL(...) and TRIGDATA(...), quotes removed.
QStringList ChannelNames(const QString& script) {
    // The names come back in the order of the script: sender, receiver, then the trigger data of
    // the transmission queue. The pattern stops at the first quote, so it only suits names without
    // quotes in them. SYSTEM.CHANNEL.INITQ isn't picked up, since no bracket follows its CHANNEL.
    QStringList names;
    static const QRegularExpression channel(QStringLiteral(R"((?:CHANNEL|TRIGDATA)\('([^']*)'\))"));
    for (const QRegularExpressionMatch& m : channel.globalMatch(script))
        names << m.captured(1);
    return names;
}

TEST(SetupScripts, BothScriptsByteForByte) {
    const SetupScriptTexts texts = Qm1Scripts();
    EXPECT_EQ(texts.local, CrLf(kLocalQm1));
    EXPECT_EQ(texts.remote, CrLf(kRemoteQm1));
    EXPECT_EQ(ShortName("QUEUEMANAGER2"), "QUEUEMA");
    EXPECT_EQ(ShortName("QM1"), "QM1");
}

TEST(SetupScripts, EveryLineEndsWithCrLfAndTheLastCommandHasNoEmptyLineAfterIt) {
    for (const QString& script : {Qm1Scripts().local, Qm1Scripts().remote}) {
        // The two patterns complement each other: this one finds an LF without a CR before it, the
        // next a CR without an LF behind it.
        EXPECT_FALSE(script.contains(QRegularExpression("[^\r]\n"))) << script.toStdString();
        EXPECT_FALSE(script.contains(QRegularExpression("\r[^\n]")));
        // The final command must end in its own line end and no empty line. The additional CR LF
        // belongs to the file and is added by SetupScriptFileBytes.
        EXPECT_TRUE(script.endsWith("')\r\n"));
        EXPECT_FALSE(script.endsWith("\r\n\r\n"));
    }
}

TEST(SetupScripts, ChannelNamesComeFromTheShortNames) {
    struct Case {
        const char* local;
        const char* remote;
        const char* localShort;
        const char* remoteShort;
        QStringList localChannels;  // sender, receiver, trigger data
    };
    const QString name48 = QString(48, 'Q');
    const Case cases[] = {
        // Seven characters: the longest channel name there is, 20 characters.
        {"ABCDEFG",
         "HIJKLMN",
         "ABCDEFG",
         "HIJKLMN",
         {"KVLN.ABCDEFG.HIJKLMN", "KVLN.HIJKLMN.ABCDEFG", "KVLN.ABCDEFG.HIJKLMN"}},
        // Short names the user typed, and one cleared: nothing warns.
        {"QM1",
         "QUEUEMANAGER2",
         "",
         "QUEUEMA",
         {"KVLN..QUEUEMA", "KVLN.QUEUEMA.", "KVLN..QUEUEMA"}},
        {"QM1", "QUEUEMANAGER2", "LOC", "REM", {"KVLN.LOC.REM", "KVLN.REM.LOC", "KVLN.LOC.REM"}},
    };
    for (const Case& c : cases) {
        // The short names are passed in directly here instead of being derived, which lets a case
        // use any pair, including an empty one.
        const SetupScriptTexts texts =
            GenerateSetupScripts({c.local, c.remote, "h1", "h2", c.localShort, c.remoteShort});
        EXPECT_EQ(ChannelNames(texts.local), c.localChannels) << c.local;
        // The remote side's sender is the local side's receiver and the other way round.
        EXPECT_EQ(ChannelNames(texts.remote),
                  (QStringList{c.localChannels[1], c.localChannels[0], c.localChannels[1]}));
    }
    // Both names begin with the same seven letters, so both short names are QQQQQQQ. Each channel
    // name is then 4 + 1 + 7 + 1 + 7 = 20 characters long, however long the full names are.
    const SetupScriptInput longest = DefaultSetupScriptInput(name48, name48 + "R", "h", "h");
    EXPECT_EQ(longest.localShortName, "QQQQQQQ");
    for (const QString& channel : ChannelNames(GenerateSetupScripts(longest).local))
        EXPECT_EQ(channel.size(), 20);
}

TEST(SetupScripts, LongNamesAreWrittenAsTheyAre) {
    // The differing last letter would be the first to go if a name were cut, so finding it in the
    // output proves that the whole name was written.
    const QString name48 = QString(47, 'A') + 'Z';
    const SetupScriptTexts texts =
        GenerateSetupScripts(DefaultSetupScriptInput("QM1", name48, "h1", "h2"));
    const QString localQueue = "QLOCAL('LQ" + name48 + ".KAVELIN')";
    // The sum is 2 for LQ, 48 for the name and 8 for .KAVELIN.
    EXPECT_EQ(QString("LQ" + name48 + ".KAVELIN").size(), 58);
    EXPECT_TRUE(texts.local.startsWith("DEFINE  " + localQueue + " +\r\n"));
    EXPECT_TRUE(texts.remote.contains("RNAME('LQ" + name48 + ".KAVELIN') +\r\n"));
    EXPECT_TRUE(texts.local.contains("RQMNAME('" + name48 + "') +\r\n"));
}

TEST(SetupScripts, AQuoteInsideAQuotedStringIsDoubled) {
    // Each value contains a quote that would end its MQSC string early if written singly; "x')
    // REPLACE" would then go on as a keyword of the command. Doubled, the quote is an ordinary
    // character of the string.
    const SetupScriptTexts texts =
        GenerateSetupScripts(DefaultSetupScriptInput("O'QM", "R')+", "a'b", "x') REPLACE"));
    EXPECT_TRUE(texts.local.contains("RNAME('RO''QM.KAVELIN') +\r\n"));
    EXPECT_TRUE(texts.local.contains("CONNAME('x'') REPLACE(1414)') +\r\n"));
    EXPECT_TRUE(texts.local.contains("CHANNEL('KVLN.O''QM.R'')+') +\r\n"));
    EXPECT_TRUE(texts.remote.contains("RQMNAME('O''QM') +\r\n"));
    EXPECT_TRUE(texts.remote.contains("CONNAME('a''b(1414)') +\r\n"));
    EXPECT_TRUE(texts.remote.contains("QREMOTE('RO''QM.KAVELIN') +\r\n"));
    // Every quoted string still ends where it should: each line has an even number of quotes.
    for (const QString& line : (texts.local + texts.remote).split("\r\n"))
        EXPECT_EQ(line.count('\'') % 2, 0) << line.toStdString();
}

TEST(SetupScripts, CaptionsAndTheGenerateRule) {
    EXPECT_EQ(InitialScriptTabCaption(ScriptSide::Local), "Local Script");
    EXPECT_EQ(InitialScriptTabCaption(ScriptSide::Remote), "Remote Script");
    EXPECT_EQ(ScriptTabCaption(ScriptSide::Local, "QM1"), "Local Script ( QM1 )");
    EXPECT_EQ(ScriptTabCaption(ScriptSide::Remote, "QM2"), "Remote Script ( QM2 )");
    // An empty name still gets its brackets here. The caption without them comes only from
    // InitialScriptTabCaption.
    EXPECT_EQ(ScriptTabCaption(ScriptSide::Local, ""), "Local Script (  )");

    EXPECT_TRUE(GenerateAllowed("QM1", "QM2", "h1", "h2"));
    EXPECT_TRUE(GenerateAllowed(" ", " ", " ", " "));  // a blank counts
    // One empty value out of four is enough to forbid generating, so each position is tried by
    // itself. The values are not trimmed first, as the line of blanks shows.
    EXPECT_FALSE(GenerateAllowed("", "QM2", "h1", "h2"));
    EXPECT_FALSE(GenerateAllowed("QM1", "", "h1", "h2"));
    EXPECT_FALSE(GenerateAllowed("QM1", "QM2", "", "h2"));
    EXPECT_FALSE(GenerateAllowed("QM1", "QM2", "h1", ""));
}

TEST(SetupScripts, TheFileIsTheTextWithCrLfLineEndsAndOneMoreCrLf) {
    EXPECT_EQ(SetupScriptFileName("QM1"), "QM1.def");
    const QString script = Qm1Scripts().local;
    const QByteArray bytes = SetupScriptFileBytes(script);
    // The script already ends with a CR LF, so the file ends with two and thus with an empty line.
    EXPECT_EQ(bytes, script.toUtf8() + "\r\n");
    EXPECT_TRUE(bytes.endsWith("')\r\n\r\n"));
    // A box gives LF line ends back; the file has CR LF all the same.
    EXPECT_EQ(SetupScriptFileBytes(QString(script).replace("\r\n", "\n")), bytes);
    EXPECT_EQ(SetupScriptFileBytes("edited\nline\r\nQM\u00e4"), "edited\r\nline\r\nQM\xc3\xa4\r\n");
    // Even an empty box gives a file with one line end in it.
    EXPECT_EQ(SetupScriptFileBytes(""), "\r\n");
}

}  // namespace
