// Reply assembly, dot-stuffing and the header and body forms without a server.
#include <gtest/gtest.h>
#include <vector>

#include "net/SmtpMessage.h"
#include "net/SmtpReplyReader.h"
#include "net/smpt.h"
#include "tests/net/QtPrinters.h"

namespace {

// The split of the chunks is part of each case: every element goes to the reader in an Append of
// its own, so a reply cut at any byte can be written down. Code 0 stands for a finished line that
// does not parse as a reply.
struct ReaderCase {
    const char* name;
    std::vector<QByteArray> chunks;
    std::vector<int> codes;  // every reply complete after the last chunk
};

TEST(SmtpReplyReader, CountsOnlyCompleteReplies) {
    const std::vector<ReaderCase> cases = {
        {"one line", {"220 ready\r\n"}, {220}},
        {"split inside the code", {"2", "20 rea", "dy\r", "\n"}, {220}},
        {"multi-line greeting", {"220-first\r\n220-second\r\n220 last\r\n"}, {220}},
        {"multi-line split over reads", {"250-a\r\n25", "0-b\r\n", "250 c\r\n"}, {250}},
        {"two replies in one read", {"250 ok\r\n354 go on\r\n"}, {250, 354}},
        {"bare LF line ends", {"220 ready\n250 ok\n"}, {220, 250}},
        {"code alone", {"250\r\n"}, {250}},
        {"not a reply line", {"hello\r\n"}, {0}},
        {"incomplete line", {"220 read"}, {}},
        {"incomplete multi-line", {"220-first\r\n220-sec"}, {}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpReplyReader reader;
        std::vector<int> codes;
        // One reader serves all chunks of a case, since it must carry an unfinished reply from one
        // read to the next. With "250-a\r\n25", "0-b\r\n", "250 c\r\n" the first two chunks yield
        // nothing and the third yields a single 250.
        for (const QByteArray& chunk : c.chunks) {
            reader.Append(chunk);
            // Next hands out one reply per call and is empty when none is complete, so two replies
            // in one read need the loop.
            while (auto reply = reader.Next())
                codes.push_back(reply->code);
        }
        EXPECT_EQ(codes, c.codes);
    }
}

TEST(SmtpReplyReader, KeepsTheLinesOfAMultiLineReply) {
    SmtpReplyReader reader;
    reader.Append("220-mx.test first\r\n220-second\r\n");
    // Both lines are complete, but the hyphen after the code announces another line, so there is
    // no reply yet.
    EXPECT_FALSE(reader.Next());
    reader.Append("220 third\r\n");
    const auto reply = reader.Next();
    ASSERT_TRUE(reply);
    // Each line is kept without its code and separator; text() puts the code in front once and
    // joins the lines with blanks.
    EXPECT_EQ(reply->lines, (QStringList{"mx.test first", "second", "third"}));
    EXPECT_EQ(reply->text(), QStringLiteral("220 mx.test first second third"));
    EXPECT_FALSE(reader.Next());
}

TEST(SmtpReplyReader, AnOverLongLineIsCutAndCountsOnce) {
    // However the over-long line arrives, it is one reply, and the next line is read afresh.
    const QByteArray longLine =
        "250 " + QByteArray(2 * SmtpReplyReader::MaxLineLength + 123, 'x') + "\r\n";
    // The largest piece ends exactly after the long line's CRLF, so "354 next" then arrives in a
    // read of its own.
    for (const qsizetype piece : {qsizetype(1000), qsizetype(70000), longLine.size()}) {
        SCOPED_TRACE(piece);
        SmtpReplyReader reader;
        std::vector<int> codes;
        const QByteArray wire = longLine + "354 next\r\n";
        for (qsizetype at = 0; at < wire.size(); at += piece) {
            reader.Append(wire.mid(at, piece));
            while (auto reply = reader.Next()) {
                codes.push_back(reply->code);
                EXPECT_LE(reply->text().size(), SmtpReplyReader::MaxLineLength);
            }
        }
        // If the cut-off tail were read as a line, its x characters would add a 0 between the two
        // codes.
        EXPECT_EQ(codes, (std::vector<int>{250, 354}));
        EXPECT_FALSE(reader.HasPartial());
    }
}

TEST(SmtpReplyReader, ALineWithoutEndIsNotWaitedForBeyondTheLimit) {
    SmtpReplyReader reader;
    // Reaching the limit is enough to produce a reply, even with no line end in sight.
    reader.Append(QByteArray(SmtpReplyReader::MaxLineLength, 'x'));
    const auto reply = reader.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 0);
    EXPECT_FALSE(reply->positive());
    EXPECT_TRUE(reader.HasPartial());  // the rest of that line is still to be skipped
    // The text up to the first line end still belongs to the line already reported, so it must
    // vanish instead of giving a second 0.
    reader.Append("more of it\r\n220 ready\r\n");
    const auto next = reader.Next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->code, 220);
    EXPECT_FALSE(reader.Next());
}

TEST(SmtpReplyReader, HoldsPartsOfARepliesThatHasBegun) {
    SmtpReplyReader reader;
    EXPECT_FALSE(reader.HasPartial());
    reader.Append("250-first\r\n");
    EXPECT_FALSE(reader.Next());
    // A complete line of an unfinished reply counts as partial too, not only a line cut short.
    EXPECT_TRUE(reader.HasPartial());
    // This read ends one reply and begins another, so a part is held even after the finished reply
    // is taken.
    reader.Append("250 last\r\n25");
    EXPECT_TRUE(reader.Next());
    EXPECT_TRUE(reader.HasPartial());
    reader.Append("0 ok\r\n");
    EXPECT_TRUE(reader.Next());
    EXPECT_FALSE(reader.HasPartial());
}

TEST(SmtpReplyReader, GivesUpOnAReplyThatNeverEnds) {
    SmtpReplyReader reader;
    const QByteArray line = "250-" + QByteArray(96, 'x') + "\r\n";
    std::optional<SmtpReply> reply;
    // Counts the bytes appended. The loop's bound on it makes a reader that waits forever fail the
    // assertion below instead of hanging the test.
    qsizetype fed = 0;
    // Fed line by line, as a server would trickle it; the last "250 " line never comes.
    while (!reply && fed < 4 * SmtpReplyReader::MaxReplyLength) {
        reader.Append(line);
        fed += line.size();
        reply = reader.Next();
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 0);
    EXPECT_LT(fed, 2 * SmtpReplyReader::MaxReplyLength);
    // What follows is read afresh.
    reader.Append("250 ok\r\n");
    const auto next = reader.Next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->code, 250);
    // None of the abandoned 250- lines may turn up in the next reply.
    EXPECT_EQ(next->lines, QStringList{"ok"});
}

// In SMTP a line with a lone dot ends the mail content, so a dot that begins a line is doubled,
// while dots elsewhere stay. A lone CR or LF becomes CRLF and also starts a new line: "cr\r.dot"
// gives "cr\r\n..dot".
TEST(smptBody, DoublesLeadingDotsAndSendsCrLf) {
    const struct {
        QString message;
        QByteArray wire;
    } cases[] = {
        {".\r\n", "..\r\n"},
        {"a\r\n.b\r\n..c\r\n", "a\r\n..b\r\n...c\r\n"},
        {"x.y\r\nz.", "x.y\r\nz."},
        {"lf\n.dot\n", "lf\r\n..dot\r\n"},
        {"cr\r.dot", "cr\r\n..dot"},
        {".", ".."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        EXPECT_EQ(smpt::DotStuffed(c.message), c.wire);
    }
}

TEST(SmtpMessageHeader, FoldsAndEncodesWithinTheLineLimits) {
    const struct {
        const char* name;
        QString value;
        // True where the value cannot go out as it stands: it has characters outside ASCII, or no
        // blank at which a long line could be folded.
        bool encoded;
    } cases[] = {
        {"short ASCII", QStringLiteral("Responstime Notification for [Night]"), false},
        {"long ASCII with blanks", QStringLiteral("Responstime Notification for [") +
                                       QStringLiteral("word ").repeated(40) + u']',
         false},
        {"ASCII without blanks", QString(200, u'x'), true},
        {"umlauts", QStringLiteral("Responstime Notification for [Zürich]"), true},
        {"long mixed", QStringLiteral("Zürich ").repeated(30), true},
        {"four-byte characters", QStringLiteral("🙂").repeated(40), true},
        {"empty", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray header = SmtpMessage::Header("Subject", c.value);
        ASSERT_TRUE(header.startsWith("Subject: "));
        const QList<QByteArray> lines = header.split('\n');
        QByteArray unfolded;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (i + 1 < lines.size()) {
                ASSERT_TRUE(line.endsWith('\r'));
                line.chop(1);
            }
            EXPECT_LE(line.size(), SmtpMessage::MaxHeaderLine) << line.toStdString();
            if (i > 0) {
                // A continuation line is known by its leading blank. This also rules out a line
                // end after the header, which would leave an empty last piece here.
                EXPECT_TRUE(line.startsWith(' '));
            }
            // Only the line ends are removed; the blank at a fold belongs to the value and must
            // come back.
            unfolded += line;
        }
        for (const char byte : header)
            ASSERT_LT(static_cast<unsigned char>(byte), 0x80);
        // Skips the nine characters of "Subject: ".
        const QByteArray value = unfolded.mid(9);
        if (!c.encoded) {
            EXPECT_EQ(QString::fromLatin1(value), c.value);
            continue;
        }
        // Decoders drop the blanks between adjacent encoded words.
        QByteArray decoded;
        for (const QByteArray& word : value.split(' ')) {
            ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
            EXPECT_LE(word.size(), SmtpMessage::EncodedWordLength);
            // The prefix takes 10 characters and the closing "?=" 2, hence 12 less than the word.
            decoded += QByteArray::fromBase64(word.mid(10, word.size() - 12));
        }
        EXPECT_EQ(QString::fromUtf8(decoded), c.value);
    }
}

TEST(SmtpMessageBody, QuotedPrintableKeepsLinesShortAndTheTextWhole) {
    // A blank or tab at a line end is escaped because mail transport may strip it, and a leading
    // dot becomes =2E, which leaves nothing to dot-stuff. Of 80 x characters 75 fit on the first
    // line, as the soft break's "=" is the 76th.
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"plain\r\n", "plain\r\n"},
        {"Z\xc3\xbcrich", "Z=C3=BCrich"},
        {"a=b", "a=3Db"},
        {"trailing blank \r\nnext", "trailing blank=20\r\nnext"},
        {"tab\t", "tab=09"},
        {".dot first\r\n.", "=2Edot first\r\n=2E"},
        {"lf\nonly", "lf\r\nonly"},
        {QByteArray(80, 'x'), QByteArray(75, 'x') + "=\r\n" + QByteArray(5, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(SmtpMessage::QuotedPrintable(c.in), c.out);
    }
    // Encoded bytes are never split by a soft line break.
    const QByteArray wide = SmtpMessage::QuotedPrintable(QString(100, QChar(0xfc)).toUtf8());
    for (const QByteArray& line : wide.split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        EXPECT_LE(text.size(), 76);
        // An escape ends in a hex digit, so an "=" at the end of a line can only be a soft break.
        const QByteArray content = text.endsWith('=') ? text.chopped(1) : text;
        // A length that is no multiple of three would mean an escape torn apart.
        EXPECT_EQ(content.size() % 3, 0) << text.toStdString();
    }
}

TEST(SmtpMessageBody, OnlyTextOutsideAsciiOrOverLongLinesNeedEncoding) {
    EXPECT_FALSE(SmtpMessage::NeedsQuotedPrintable(QStringLiteral("a\r\nb")));
    // The limit of 998 holds for each line without its line end: this text has 1001 characters in
    // all and still passes.
    EXPECT_FALSE(SmtpMessage::NeedsQuotedPrintable(QString(998, u'x') + QStringLiteral("\r\nx")));
    EXPECT_TRUE(SmtpMessage::NeedsQuotedPrintable(QString(999, u'x')));
    EXPECT_TRUE(SmtpMessage::NeedsQuotedPrintable(QStringLiteral("Zürich")));
}

TEST(SmtpMessageId, UniqueAndAtTheHost) {
    const QByteArray first = SmtpMessage::MessageId(QStringLiteral("probe host_1"));
    const QByteArray second = SmtpMessage::MessageId(QStringLiteral("probe host_1"));
    // The host is the same both times, so the part before the "@" must differ.
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith('<'));
    // The blank and the underscore of the host name both become hyphens.
    EXPECT_TRUE(first.endsWith("@probe-host-1>")) << first.toStdString();
    EXPECT_EQ(first.count('@'), 1);
}

}  // namespace
