// Reply assembly, recipient splitting and dot-stuffing without a server.
#include <gtest/gtest.h>
#include <vector>

#include "net/SmtpReplyReader.h"
#include "net/smpt.h"
#include "tests/net/QtPrinters.h"

namespace {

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
        for (const QByteArray& chunk : c.chunks) {
            reader.Append(chunk);
            while (auto reply = reader.Next())
                codes.push_back(reply->code);
        }
        EXPECT_EQ(codes, c.codes);
    }
}

TEST(SmtpReplyReader, KeepsTheLinesOfAMultiLineReply) {
    SmtpReplyReader reader;
    reader.Append("220-mx.test first\r\n220-second\r\n");
    EXPECT_FALSE(reader.Next());
    reader.Append("220 third\r\n");
    const auto reply = reader.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->lines, (QStringList{"mx.test first", "second", "third"}));
    EXPECT_EQ(reply->text(), QStringLiteral("220 mx.test first second third"));
    EXPECT_FALSE(reader.Next());
}

TEST(SmtpReplyReader, GivesUpOnALineWithoutEnd) {
    SmtpReplyReader reader;
    reader.Append(QByteArray(SmtpReplyReader::MaxLineLength, 'x'));
    const auto reply = reader.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 0);
    EXPECT_FALSE(reply->positive());
}

TEST(SmtpReplyReader, GivesUpOnAReplyThatNeverEnds) {
    SmtpReplyReader reader;
    const QByteArray line = "250-" + QByteArray(96, 'x') + "\r\n";
    std::optional<SmtpReply> reply;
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
    EXPECT_EQ(next->lines, QStringList{"ok"});
}

TEST(smptRecipients, SplitsOnCommasAndDropsBlanks) {
    const struct {
        QString text;
        QStringList expected;
    } cases[] = {
        {"a@x.test, b@y.test", {"a@x.test", "b@y.test"}},
        {"a@x.test,,b@y.test", {"a@x.test", "", "b@y.test"}},
        {"a@x.test,", {"a@x.test"}},
        {",a@x.test", {"", "a@x.test"}},
        {"fi rst@x.test", {"first@x.test"}},
        {"one@x.test", {"one@x.test"}},
        {"a@x.test , b@y.test ", {"a@x.test", "b@y.test"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(smpt::SplitRecipients(c.text), c.expected);
    }
}

TEST(smptHeaders, LineBreaksBecomeBlanks) {
    EXPECT_EQ(smpt::BlankLineBreaks("Load\r\nBcc: x@evil.test\nend\r"),
              QStringLiteral("Load  Bcc: x@evil.test end "));
}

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

}  // namespace
