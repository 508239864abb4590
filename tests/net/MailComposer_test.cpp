// The envelope and the text of a mail as SendMail is handed them, without a server.
#include "net/MailComposer.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "net/SmtpMessage.h"
#include "tests/net/QtPrinters.h"

namespace {

TEST(MailComposerRecipients, SplitsOnCommasAndDropsBlanks) {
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
        EXPECT_EQ(MailComposer::SplitRecipients(c.text), c.expected);
    }
}

// CR and LF are replaced one for one, so "\r\n" leaves two blanks and the length stays the same.
// Without this, "Bcc:" would begin a header line of its own.
TEST(MailComposerHeaders, LineBreaksBecomeBlanks) {
    EXPECT_EQ(MailComposer::BlankLineBreaks("Load\r\nBcc: x@evil.test\nend\r"),
              QStringLiteral("Load  Bcc: x@evil.test end "));
}

// Line breaks are taken out before an address is judged, so "in\r\nject" comes out as a fitting
// "inject". A TAB or another control character is not removed and makes the address unfit.
TEST(MailComposerRecipients, SortsOutWhatCannotGoIntoTheEnvelope) {
    const struct {
        const char* name;
        QString text;
        QStringList fit;
        QStringList unfit;
    } cases[] = {
        {"a line break inside", "in\r\nject@x.test", {"inject@x.test"}, {}},
        {"a TAB and a parameter",
         "ok@x.test,b@x.test>\tSIZE=1",
         {"ok@x.test"},
         {"b@x.test>\tSIZE=1"}},
        {"a control character",
         QStringLiteral("a@x.test\x1b,b@x.test"),
         {"b@x.test"},
         {QStringLiteral("a@x.test\x1b")}},
        {"the empty address fits", "a@x.test,,", {"a@x.test", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MailComposer::Recipients sorted = MailComposer::SortRecipients(c.text);
        EXPECT_EQ(sorted.fit, c.fit);
        EXPECT_EQ(sorted.unfit, c.unfit);
        EXPECT_TRUE(sorted.dropped.isEmpty());
    }

    // Beyond the capacity an address is dropped, whether it would fit or not; an unfit one
    // within it takes its place among the hundred.
    QStringList many;
    // Entry i holds r(i+1), so index 49 is r50, the last one within the capacity is r100, and
    // index 100 is r101, the first one beyond it.
    for (int i = 1; i <= MailComposer::MaxRecipients + 2; ++i)
        many << QStringLiteral("r%1@x.test").arg(i);
    many[49] = QStringLiteral("r50@x.test>\tNOTIFY=NEVER");
    many[100] = QStringLiteral("<r101@x.test");
    const MailComposer::Recipients sorted = MailComposer::SortRecipients(many.join(u','));
    // The unfit r50 uses up one of the hundred places: 99 fit, and r101 does not move up to fill
    // the gap.
    EXPECT_EQ(sorted.fit.size(), MailComposer::MaxRecipients - 1);
    EXPECT_EQ(sorted.fit.first(), "r1@x.test");
    EXPECT_EQ(sorted.fit.last(), "r100@x.test");
    EXPECT_EQ(sorted.unfit, QStringList{many[49]});
    EXPECT_EQ(sorted.dropped, (QStringList{"<r101@x.test", "r102@x.test"}));
}

// A fixed clock for the composer. The offset of 3600 s must come out as +0100 in the Date header,
// and the single-digit minute and second must be padded.
QDateTime Noon() {
    return QDateTime(QDate(2026, 12, 22), QTime(12, 3, 4), QTimeZone(3600));
}

// Splits at LF only, so each line but the last keeps its CR. The comparisons below thereby prove
// that the lines end in CRLF.
QList<QByteArray> HeaderLines(const OutgoingMail& mail) {
    return mail.text.left(mail.text.indexOf("\r\n\r\n")).split('\n');
}

TEST(MailComposerText, HeadersFromTheClockAndTheEnvelope) {
    const MailComposer composer(Noon);
    const struct {
        QString sender;
        QString envelope;
    } cases[] = {
        {"KAVELIN", "KAVELIN@probe"},
        {"", "probe"},
        {"KA VE\r\nLIN", "KAVELIN@probe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sender.toStdString());
        const OutgoingMail mail =
            composer.Compose(c.sender, {"a@x.test", "", "b@x.test"}, "s", 3, "body", "probe");
        EXPECT_EQ(mail.envelopeSender, c.envelope);
        // The envelope keeps the empty address that the To header leaves out.
        EXPECT_EQ(mail.recipients, (QStringList{"a@x.test", "", "b@x.test"}));
        EXPECT_EQ(mail.attempts, 0);
        const QList<QByteArray> lines = HeaderLines(mail);
        ASSERT_EQ(lines.size(), 7);
        EXPECT_EQ(lines[0], "Date: 22 Dec 2026 12:03:04 +0100\r");
        EXPECT_EQ(lines[1], "From: " + c.envelope.toUtf8() + "\r");
        EXPECT_EQ(lines[2], "To: a@x.test, b@x.test\r");  // the empty address is no header
        EXPECT_TRUE(lines[4].endsWith("@probe>\r")) << lines[4].toStdString();
        EXPECT_EQ(lines[5], "X-Priority: 3\r");
        EXPECT_TRUE(mail.text.endsWith("\r\n\r\nbody\r\n"));
    }
}

TEST(MailComposerText, AToLineOfManyAddressesIsFoldedWithinTheLineLimit) {
    QStringList recipients;
    // The local parts take lengths from 1 to 40 in changing order (1, 8, 15 and so on), so that
    // addresses meet the line limit at many different columns.
    for (int i = 0; i < MailComposer::MaxRecipients; ++i)
        recipients << QString(1 + (i * 7) % 40, QChar(u'a' + i % 26)) + QStringLiteral("@x.test");
    const OutgoingMail mail =
        MailComposer(Noon).Compose("KAVELIN", recipients, "s", 1, "b", "probe");
    const QByteArray headers = mail.text.left(mail.text.indexOf("\r\n\r\n"));
    const qsizetype from = headers.indexOf("\r\nTo: ") + 2;
    const QList<QByteArray> lines =
        headers.mid(from, headers.indexOf("\r\nSubject: ") - from).split('\n');
    // The header is about 2900 bytes long in one piece. This makes sure that folding took place
    // before the loop checks it.
    ASSERT_GT(lines.size(), 10);
    QByteArray unfolded;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The split left a CR on each line but the last.
        const QByteArray line = lines[i].chopped(i + 1 < lines.size() ? 1 : 0);
        EXPECT_LE(line.size(), SmtpMessage::MaxHeaderLine) << line.toStdString();
        // A line that did not start with a blank would be read as a new header.
        if (i > 0) {
            EXPECT_TRUE(line.startsWith(' ')) << line.toStdString();
        }
        unfolded += line;
    }
    // Folding only inserts line breaks: the blank that starts a continuation line is the one that
    // followed the comma.
    EXPECT_EQ(unfolded, "To: " + recipients.join(QStringLiteral(", ")).toUtf8());
}

}  // namespace
