#pragma once

#include <cstdint>
#include <deque>

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include "engine/IMailSender.h"
#include "net/SmtpReplyReader.h"

// Sends the notification mails over one SMTP connection, driven by the socket's
// events on the thread that owns the object. Nothing blocks: ConnectMailSrv and
// SendMail start the work and return; replies drive the rest.
class smpt : public QObject, public IMailSender {
    Q_OBJECT
  public:
    static constexpr int16_t ErrNotConnected = 19999;
    static constexpr int16_t ErrNoRecipients = 19998;
    // Not a socket error: recipients beyond the list's capacity were dropped.
    static constexpr int16_t ErrTooManyRecipients = 19997;
    // Not a socket error: a queued mail was given up after failed attempts.
    static constexpr int16_t ErrMailDropped = 19996;
    // Not a socket error: too many mails wait already; the new one is refused.
    static constexpr int16_t ErrQueueFull = 19995;
    static constexpr int MaxRecipients = 100;
    // Each waiting mail holds the whole result table, so what waits has a limit in bytes.
    // A mail is always taken when nothing else waits.
    static constexpr qsizetype MaxPendingBytes = 32 * 1024 * 1024;
    // A server that stays silent this long counts as gone; waiting mails try a new connection.
    static constexpr int DefaultReplyTimeoutMs = 120000;

    explicit smpt(QObject* parent = nullptr);
    ~smpt() override;

    bool ConnectMailSrv(const QString& MailSrv, uint16_t port = 25) override;
    bool SendMail(const QString& m_sender, const QString& m_recipients, const QString& m_header,
                  uint8_t m_priority, const QString& m_message) override;

    bool Connected() const;
    QString LocalHost() const;
    QString LocalHostIP() const;
    QString RemoteHost() const;
    QString RemoteHostIP() const;

    // Runs the event loop until every mail handed over is delivered (or given
    // up) or timeoutMs has passed. True when nothing is left pending.
    bool WaitForPendingMails(int timeoutMs);
    void setReplyTimeout(int milliseconds);

    // "CONN", "HELO", "MAIL", "RCPT", "DATA", "CONT", "EDOT"; "" before the first connect.
    QString ProtocolState() const { return m_state; }
    int PendingMails() const { return static_cast<int>(m_queue.size()); }
    qsizetype PendingBytes() const;
    // The local port the last connection was made from (0 before the first).
    uint16_t LastLocalPort() const { return m_lastLocalPort; }

    // Splits a recipient text: blanks and commas never belong to an address; a
    // comma, and the last character of the text, end an address (an empty one
    // too). Returns every address, even beyond the capacity of one mail.
    static QStringList SplitRecipients(const QString& m_recipients);
    // CR and LF in header values become blanks, so no header or command can be injected.
    static QString BlankLineBreaks(QString text);
    // Line ends normalised to CR LF and lines starting with "." doubled.
    static QByteArray DotStuffed(const QString& m_message);

  Q_SIGNALS:
    void ConnectionMade();
    void ConnectionLost();
    void Error(int16_t ErrCode, const QString& ErrText);
    // Emitted when the server has accepted a mail (after the final ".").
    void MailDelivered();

  private:
    struct Mail {
        QString envelopeSender;
        QStringList recipients;  // in list order; RCPT goes from the last to the first
        QByteArray text;         // header lines, blank line, stuffed body, CR LF
        int attempts = 0;
    };

    void startConnect();
  private Q_SLOTS:
    // A slot by name: a lookup bound to a member function pointer leaks its slot object when
    // the receiver goes first.
    void onHostFound(const QHostInfo& info);

  private:
    void connectToAddress(qsizetype index);
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onReplyTimeout();
    // Closes a connection that cannot serve, reports why, and lets waiting mails try anew.
    void dropConnection(int16_t code, const QString& text, const QString& reasonWhenGivenUp);
    void retryPending(const QString& reasonWhenGivenUp);
    void onSocketError(QAbstractSocket::SocketError error);
    void handleReply(const SmtpReply& reply);
    void startNextMail();
    void sendRecipient();
    void finishMail(bool delivered, int code, const QString& text);
    void connectionGone(bool reconnectable);
    void connectAttemptFailed(const QString& text);
    void abortSocket();
    void dropQueue(const QString& reason);
    void send(const QByteArray& line);
    bool connectAttemptRunning() const;
    Mail compose(const QString& m_sender, const QStringList& recipients, const QString& m_header,
                 uint8_t m_priority, const QString& m_message) const;

    QTcpSocket m_socket;
    SmtpReplyReader m_reader;
    QTimer m_replyTimeout;
    QString m_state;
    QString m_machineName;
    QString m_remoteHost;
    QHostAddress m_remoteAddress;
    QList<QHostAddress> m_addresses;  // of m_remoteHost, tried in turn until one answers
    qsizetype m_addressIndex = 0;
    uint16_t m_remotePort = 25;
    uint16_t m_lastLocalPort = 0;
    int m_lookupId = -1;
    bool m_ready = false;          // greeted and HELO accepted
    bool m_inTransaction = false;  // the head of m_queue is on the wire
    bool m_reconnectable = false;  // an established connection was lost
    bool m_resetting = false;      // RSET sent after a refusal
    int m_rcptIndex = 0;           // next recipient to send, counting down
    int m_accepted = 0;            // recipients the server took for this mail
    int m_reconnects = 0;          // automatic reconnects since the last greeting
    std::deque<Mail> m_queue;
};
