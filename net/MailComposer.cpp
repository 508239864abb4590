#include "net/MailComposer.h"

#include <utility>

#include "net/SmtpMessage.h"

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");
constexpr qsizetype HeaderFoldWidth = 76;

// The addresses for the "To:" line, folded so no header line grows past the usual width.
QByteArray toHeader(const QStringList& recipients) {
    QByteArray header = "To: ";
    qsizetype lineLength = header.size();
    bool first = true;
    for (const QString& address : recipients) {
        if (address.isEmpty())
            continue;
        const QByteArray bytes = address.toUtf8();
        if (!first) {
            if (lineLength + bytes.size() + 2 > HeaderFoldWidth) {
                header += ",\r\n ";
                lineLength = 1;
            } else {
                header += ", ";
                lineLength += 2;
            }
        }
        header += bytes;
        lineLength += bytes.size();
        first = false;
    }
    return header;
}

}  // namespace

MailComposer::MailComposer(Clock clock) : m_clock(std::move(clock)) {}

MailComposer::Recipients MailComposer::SortRecipients(const QString& m_recipients) {
    Recipients sorted;
    QStringList all = SplitRecipients(BlankLineBreaks(m_recipients));
    sorted.dropped = all.mid(MaxRecipients);
    all = all.mid(0, MaxRecipients);
    for (const QString& address : all)
        (FitsTheEnvelope(address) ? sorted.fit : sorted.unfit) << address;
    return sorted;
}

QString MailComposer::UnfitReason() {
    return QStringLiteral(
        "an address may not hold a blank, a TAB, '<', '>' or a control character");
}

OutgoingMail MailComposer::Compose(const QString& m_sender, const QStringList& recipients,
                                   const QString& m_header, uint8_t m_priority,
                                   const QString& m_message, const QString& machineName) const {
    OutgoingMail mail;
    QString sender = BlankLineBreaks(m_sender);
    sender.remove(u' ');
    mail.envelopeSender = sender.isEmpty() ? machineName : sender + u'@' + machineName;
    mail.recipients = recipients;

    // The client speaks HELO, so nothing may go out as 8-bit.
    const bool quoted = SmtpMessage::NeedsQuotedPrintable(m_message);
    QByteArray text;
    text += "Date: " + m_clock().toString(Qt::RFC2822Date).toLatin1() + CRLF;
    text += "From: " + mail.envelopeSender.toUtf8() + CRLF;
    text += toHeader(recipients) + CRLF;
    text += SmtpMessage::Header("Subject", BlankLineBreaks(m_header)) + CRLF;
    text += "Message-ID: " + SmtpMessage::MessageId(machineName) + CRLF;
    text += "X-Priority: " + QByteArray::number(m_priority) + CRLF;
    text += "X-Mailer: Hestle Mailer Ver 1.0 " + CRLF;
    if (quoted) {
        text += "MIME-Version: 1.0" + CRLF;
        text += "Content-Type: text/plain; charset=UTF-8" + CRLF;
        text += "Content-Transfer-Encoding: quoted-printable" + CRLF;
    }
    text += CRLF;
    const QByteArray body = m_message.toUtf8();
    text += SmtpMessage::DotStuffed(quoted ? SmtpMessage::QuotedPrintable(body) : body);
    text += CRLF;
    mail.text = text;
    return mail;
}

QStringList MailComposer::SplitRecipients(const QString& m_recipients) {
    QStringList list;
    QString current;
    for (qsizetype i = 0; i < m_recipients.size(); ++i) {
        const QChar c = m_recipients.at(i);
        if (c != u' ' && c != u',')
            current += c;
        if (c == u',' || i == m_recipients.size() - 1) {
            list.append(current);
            current.clear();
        }
    }
    return list;
}

QString MailComposer::BlankLineBreaks(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

bool MailComposer::FitsTheEnvelope(const QString& address) {
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSpace() || u == u'<' || u == u'>')
            return false;
    }
    return true;
}
