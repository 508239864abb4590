#pragma once

#include <cstdint>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "engine/IMailSender.h"
#include "net/MailComposer.h"
#include "net/MailQueue.h"
#include "net/MailReport.h"
#include "net/QtRetryTimer.h"
#include "net/SmtpSession.h"
#include "net/SmtpTransaction.h"

// Sends the notification mails over one SMTP connection, driven by the socket's
// events on the thread that owns the object. Nothing blocks: ConnectMailSrv and
// SendMail start the work and return; replies drive the rest.
//
// Every mail handed over is either delivered or given up with a reason
// (MailGivenUp): none is dropped without a word. A command is sent only when the
// reply to the one before has been read, so an unasked reply never shifts the
// replies onto the wrong commands.
//
// The work is shared out: SmtpSession keeps the connection, SmtpTransaction runs one
// mail over it, MailQueue holds what waits and decides about waits and give-ups,
// MailComposer makes the mail. This class ties them together.
class smpt : public QObject, public IMailSender, private SmtpSession::Listener {
    Q_OBJECT
  public:
    static constexpr int16_t ErrNotConnected = 19999;
    static constexpr int16_t ErrNoRecipients = 19998;
    // Not a socket error: recipients beyond the list's capacity were dropped.
    static constexpr int16_t ErrTooManyRecipients = 19997;
    // Not a socket error: a mail was given up.
    static constexpr int16_t ErrMailDropped = MailQueue::ErrMailDropped;
    // Not a socket error: no recipient can go into the envelope (a blank, '<', '>' or a
    // control character inside); some that cannot are given up, and the mail goes to the rest.
    static constexpr int16_t ErrUnfitRecipients = 19995;
    // Not a socket error: too many mails wait already; the new one is refused.
    static constexpr int16_t ErrQueueFull = MailQueue::ErrQueueFull;
    static constexpr int MaxRecipients = MailComposer::MaxRecipients;
    // What may wait, in bytes; a mail is always taken when nothing else waits.
    static constexpr qsizetype MaxPendingBytes = MailQueue::MaxPendingBytes;
    // A server that stays silent this long counts as gone; waiting mails try a new connection.
    static constexpr int DefaultReplyTimeoutMs = SmtpSession::DefaultReplyTimeoutMs;
    // Tries of one mail; a permanent refusal (5xx) is never retried.
    static constexpr int MaxAttempts = MailQueue::MaxAttempts;

    explicit smpt(QObject* parent = nullptr);
    ~smpt() override;

    bool ConnectMailSrv(const QString& MailSrv, uint16_t port = 25) override;
    bool SendMail(const QString& m_sender, const QString& m_recipients, const QString& m_header,
                  uint8_t m_priority, const QString& m_message) override;
    void SetListener(MailListener listener) override;

    bool Connected() const;
    QString LocalHost() const;
    QString LocalHostIP() const;
    QString RemoteHost() const;
    QString RemoteHostIP() const;

    // Runs the event loop until every mail handed over is delivered (or given
    // up) or timeoutMs has passed. A reconnect that waits out its delay is made
    // at once. True when nothing is left pending.
    bool WaitForPendingMails(int timeoutMs) override;
    // Gives up what waits; the reason each mail gets starts with what kept it waiting (a 421
    // or another refusal for now, a broken connection), when the sender knows it.
    void GiveUpPendingMails(const QString& reason) override;
    void setReplyTimeout(int milliseconds);
    // Waits before reconnects and retries (1 s, 5 s, 30 s); see MailQueue.
    void setRetryDelays(std::vector<int> milliseconds);

    // "CONN", "HELO", "MAIL", "RCPT", "DATA", "CONT", "EDOT"; "" before the first connect.
    QString ProtocolState() const { return m_session.ProtocolState(); }
    int PendingMails() const { return m_queue.Size(); }
    qsizetype PendingBytes() const;
    // The local port the last connection was made from (0 before the first).
    uint16_t LastLocalPort() const { return m_session.LastLocalPort(); }
    // The range a connection's local port is chosen from (7001..9000).
    void SetLocalPortRange(quint16 first, quint16 last) {
        m_session.SetLocalPortRange(first, last);
    }

    // The text forms of MailComposer and SmtpMessage: the addresses of a recipient text
    // (every one, even beyond the capacity of one mail), header values without line breaks,
    // and the body with CR LF line ends and leading dots doubled.
    static QStringList SplitRecipients(const QString& m_recipients);
    static QString BlankLineBreaks(QString text);
    static QByteArray DotStuffed(const QString& m_message);

  Q_SIGNALS:
    void ConnectionMade();
    void ConnectionLost();
    void Error(int16_t ErrCode, const QString& ErrText);
    // Emitted when the server has accepted a mail (after the final ".").
    void MailDelivered();
    // A mail, or some of its recipients, will not be delivered.
    void MailGivenUp(const QString& recipients, const QString& reason);

  private:
    void SessionOpened() override;
    void SessionReady() override;
    void SessionReply(const SmtpReply& reply) override;
    void SessionEnded(const SmtpSession::End& end) override;

    void startConnect();
    void onRetryDue(MailQueue::Retry retry);
    // What is left of a connection that went: the mail on the wire may have had its last try.
    void connectionGone();
    void scheduleReconnect();
    void startNextMail();

    QString m_machineName;
    MailListener m_listener;
    MailReport m_report;
    QtRetryTimer m_retryTimer;
    MailComposer m_composer;
    MailQueue m_queue;
    SmtpSession m_session;
    SmtpTransaction m_transaction;
};
