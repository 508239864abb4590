/*
 * Takes the queue's front mail through the SMTP dialogue as a state machine driven by replies.
 * Begin sends MAIL FROM, and from then on OnReply judges the answer to the command sent last and
 * sends the next one; m_step names the command whose answer is awaited. A refusal leads to RSET,
 * after which the caller may begin again, or to dropping the connection when the reply makes no
 * sense. Begin needs a queue that is not empty and a transaction that is not Busy().
 */
#include "net/SmtpTransaction.h"

#include <utility>

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

}  // namespace

SmtpTransaction::SmtpTransaction(ISmtpChannel& channel, MailQueue& queue, MailReport& report)
    : m_channel(channel), m_queue(queue), m_report(report) {}

void SmtpTransaction::Begin() {
    OutgoingMail& mail = m_queue.Front();
    ++mail.attempts;
    // The state is set before Send, because Send may first read input that is waiting. A 421 found
    // there ends the session and runs Abandon inside this call; flags set afterwards would leave
    // the transaction busy for good.
    m_onWire = true;
    m_step = Step::Mail;
    m_channel.SetProtocolState(QStringLiteral("MAIL"));
    m_channel.Send("MAIL FROM:<" + mail.envelopeSender.toUtf8() + ">" + CRLF);
}

// Sends nothing. The recipient counters may stay as they are, since the reply to the next MAIL
// FROM sets them anew.
bool SmtpTransaction::Abandon() {
    const bool onWire = m_onWire;
    m_onWire = false;
    m_resetting = false;
    m_later.clear();
    return onWire;
}

SmtpTransaction::Outcome SmtpTransaction::OnReply(const SmtpReply& reply) {
    // Whatever code answers RSET, the wait is over.
    if (m_resetting) {
        m_resetting = false;
        m_channel.SetProtocolState(QStringLiteral("HELO"));
        return Outcome::Idle;
    }
    if (!m_onWire)
        return Outcome::Continues;
    // The first digit decides: 250 gives 2, 451 gives 4, and a line without a code (0) gives 0.
    const int kind = reply.code / 100;
    switch (m_step) {
        case Step::Mail:
            if (kind == 2) {
                // Three recipients start at index 2 and go down to 0. The list must not be empty,
                // as sendRecipient reads the index unchecked.
                m_rcptIndex = static_cast<int>(m_queue.Front().recipients.size()) - 1;
                m_accepted = 0;
                m_later.clear();
                m_step = Step::Rcpt;
                m_channel.SetProtocolState(QStringLiteral("RCPT"));
                sendRecipient();
            } else {
                refused(reply);
            }
            break;
        case Step::Rcpt:
            onRecipientReply(reply);
            break;
        case Step::Data:
            // Just 354 asks for the content; a 250 here ends in refused(), which drops the
            // connection.
            if (reply.code == 354) {
                m_channel.SetProtocolState(QStringLiteral("CONT"));
                // A line holding a single dot ends the content. Nothing is escaped here, so the
                // text must not contain such a line itself.
                const QByteArray content = m_queue.Front().text + CRLF + CRLF + "." + CRLF;
                m_step = Step::Edot;
                m_channel.SetProtocolState(QStringLiteral("EDOT"));
                m_channel.Send(content);
            } else {
                refused(reply);
            }
            break;
        case Step::Edot:
            if (kind != 2) {
                refused(reply);
                break;
            }
            m_onWire = false;
            m_channel.SetProtocolState(QStringLiteral("HELO"));
            // The queue receives the addresses refused for now, and m_later is left empty for the
            // next mail.
            m_queue.Delivered(std::exchange(m_later, {}));
            return Outcome::Delivered;
    }
    return Outcome::Continues;
}

// Books the answer for one recipient, then asks for the next lower index or, after index 0,
// decides about the mail. With 250, 450 and 550 for three recipients, one is accepted, one is in
// m_later and one is removed, so DATA follows.
void SmtpTransaction::onRecipientReply(const SmtpReply& reply) {
    OutgoingMail& mail = m_queue.Front();
    const QString address = mail.recipients.value(m_rcptIndex);
    const int kind = reply.code / 100;
    if (kind == 2) {
        ++m_accepted;
    } else if (kind == 4) {
        m_report.Error(
            static_cast<int16_t>(reply.code),
            QStringLiteral("Recipient <%1> refused for now: %2").arg(address, reply.text()));
        // The address also stays in mail.recipients, so a mail nobody accepted still has it when
        // retried.
        m_later << address;
    } else if (kind == 5) {
        m_report.Error(static_cast<int16_t>(reply.code),
                       QStringLiteral("Recipient <%1> refused: %2").arg(address, reply.text()));
        m_report.GivenUp({address}, reply.text());
        mail.recipients.removeAt(m_rcptIndex);  // the lower indices still to come stay put
    } else {
        // Not an answer to RCPT: the replies are out of step with the commands.
        m_channel.Drop(static_cast<int16_t>(reply.code),
                       QStringLiteral("Mail server answered RCPT with: ") + reply.text());
        // Drop has already run Abandon through the session's listener, so no further command may
        // follow.
        return;
    }
    --m_rcptIndex;
    if (m_rcptIndex >= 0) {
        sendRecipient();
    } else if (m_accepted > 0) {
        // One accepted recipient is enough to send the content.
        m_step = Step::Data;
        m_channel.SetProtocolState(QStringLiteral("DATA"));
        m_channel.Send("DATA " + CRLF);
    } else if (mail.recipients.isEmpty()) {
        // Every address was refused for good, each reported already.
        m_queue.DropFront();
        reset();
    } else {
        retryFront(reply.text());
    }
}

void SmtpTransaction::sendRecipient() {
    const QString& address = m_queue.Front().recipients.at(m_rcptIndex);
    m_channel.Send("RCPT TO:<" + address.toUtf8() + ">" + CRLF);
}

// Serves MAIL, DATA and the content alike: 5xx gives the mail up, 4xx retries it later, and
// anything else closes the connection.
void SmtpTransaction::refused(const SmtpReply& reply) {
    const int kind = reply.code / 100;
    if (kind == 5) {
        m_report.Error(static_cast<int16_t>(reply.code),
                       QStringLiteral("Mail not sent: ") + reply.text());
        m_queue.GiveUpFront(reply.text());
        reset();
    } else if (kind == 4) {
        m_queue.SetWaitReason(reply.text());
        m_report.Error(static_cast<int16_t>(reply.code),
                       QStringLiteral("Mail not sent for now: ") + reply.text());
        retryFront(reply.text());
    } else {
        // Not an SMTP answer at all: the replies are out of step with the commands.
        m_channel.Drop(static_cast<int16_t>(reply.code),
                       QStringLiteral("Mail server answered with: ") + reply.text());
    }
}

void SmtpTransaction::retryFront(const QString& reason) {
    m_queue.RetryFront(reason);
    // If Abandon ran in the meantime, the flag is cleared and there is no transaction left to
    // reset.
    if (m_onWire)
        reset();
}

void SmtpTransaction::reset() {
    // RSET clears what the server holds of the transaction, so the next mail can follow.
    m_onWire = false;
    // Keeps Busy() true until RSET is answered, so no new mail begins before that.
    m_resetting = true;
    m_channel.Send("RSET" + CRLF);
}
