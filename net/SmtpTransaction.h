#pragma once

#include <QStringList>

#include "net/ISmtpChannel.h"
#include "net/MailQueue.h"
#include "net/MailReport.h"
#include "net/SmtpReply.h"

// One mail transaction at a time for the queue's first mail: MAIL FROM, RCPT TO from the
// last recipient to the first, DATA, the content, and RSET after a refusal. What the
// replies mean for the mail (refused for now or for good, delivered) goes to the queue,
// which decides about retries.
class SmtpTransaction {
  public:
    // What the sender does after a reply.
    enum class Outcome {
        Continues,  // nothing: the transaction goes on, or the connection was dropped
        Delivered,  // the mail went out; the next may begin
        Idle,       // RSET was answered; the next mail may begin
    };

    SmtpTransaction(ISmtpChannel& channel, MailQueue& queue, MailReport& report);

    // Begins the queue's first mail, which counts as one attempt.
    void Begin();
    Outcome OnReply(const SmtpReply& reply);
    // A mail is on the wire, or RSET is.
    bool Busy() const { return m_onWire || m_resetting; }
    // The connection went; true when a mail was on the wire (not only RSET).
    bool Abandon();

  private:
    enum class Step { Mail, Rcpt, Data, Edot };

    void onRecipientReply(const SmtpReply& reply);
    void sendRecipient();
    // The mail on the wire was refused: for now (retried later) or for good.
    void refused(const SmtpReply& reply);
    void retryFront(const QString& reason);
    void reset();

    ISmtpChannel& m_channel;
    MailQueue& m_queue;
    MailReport& m_report;
    Step m_step = Step::Mail;
    bool m_onWire = false;     // the queue's first mail is on the wire
    bool m_resetting = false;  // RSET sent after a refusal
    int m_rcptIndex = 0;       // next recipient to send, counting down
    int m_accepted = 0;        // recipients the server took for this mail
    QStringList m_later;       // recipients refused for now (4xx) in this transaction
};
