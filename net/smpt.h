#pragma once

#include <cstdint>
#include <deque>
#include <vector>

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
//
// Every mail handed over is either delivered or given up with a reason
// (MailGivenUp): none is dropped without a word. A command is sent only when the
// reply to the one before has been read, so an unasked reply never shifts the
// replies onto the wrong commands.
class smpt : public QObject, public IMailSender {
    Q_OBJECT
  public:
    static constexpr int16_t ErrNotConnected = 19999;
    static constexpr int16_t ErrNoRecipients = 19998;
    // Not a socket error: recipients beyond the list's capacity were dropped.
    static constexpr int16_t ErrTooManyRecipients = 19997;
    // Not a socket error: a mail was given up.
    static constexpr int16_t ErrMailDropped = 19996;
    // Not a socket error: no recipient can go into the envelope (a blank, '<', '>' or a
    // control character inside); some that cannot are given up, and the mail goes to the rest.
    static constexpr int16_t ErrUnfitRecipients = 19995;
    // Not a socket error: too many mails wait already; the new one is refused.
    static constexpr int16_t ErrQueueFull = IMailSender::ErrQueueFull;
    static constexpr int MaxRecipients = 100;
    // Each waiting mail holds the whole result table, so what waits has a limit in
    // bytes: small enough that a normal server takes all of it within the 10 s the
    // end of the program waits. A mail is always taken when nothing else waits.
    static constexpr qsizetype MaxPendingBytes = 8 * 1024 * 1024;
    // A server that stays silent this long counts as gone; waiting mails try a new connection.
    static constexpr int DefaultReplyTimeoutMs = 120000;
    // Tries of one mail: the first and the retries after a broken connection or a
    // refusal for now (4xx). A permanent refusal (5xx) is never retried.
    static constexpr int MaxAttempts = 4;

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
    // Waits before the reconnects after a connection that failed or delivered
    // nothing, and before the retries of a mail refused for now: 1 s, 5 s, 30 s.
    // When they are used up, the waiting mails are given up.
    void setRetryDelays(std::vector<int> milliseconds);

    // "CONN", "HELO", "MAIL", "RCPT", "DATA", "CONT", "EDOT"; "" before the first connect.
    QString ProtocolState() const { return m_state; }
    int PendingMails() const { return static_cast<int>(m_queue.size()); }
    qsizetype PendingBytes() const;
    // The local port the last connection was made from (0 before the first).
    uint16_t LastLocalPort() const { return m_lastLocalPort; }
    // The range a connection's local port is chosen from (7001..9000).
    void SetLocalPortRange(quint16 first, quint16 last) {
        m_firstLocalPort = first;
        m_lastPortOfRange = last;
    }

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
    // A mail, or some of its recipients, will not be delivered.
    void MailGivenUp(const QString& recipients, const QString& reason);

  private:
    struct Mail {
        QString envelopeSender;
        QStringList recipients;  // in list order; RCPT goes from the last to the first
        QByteArray text;         // header lines, blank line, stuffed body, CR LF
        int attempts = 0;
    };
    enum class Retry { None, Reconnect, Resume };

    void startConnect();
  private Q_SLOTS:
    // A slot by name: a lookup bound to a member function pointer leaks its slot object when
    // the receiver goes first.
    void onHostFound(const QHostInfo& info);

  private:
    // `ownPort`: from a port of 7001..9000 (else one the system picks).
    void connectToAddress(qsizetype index, bool ownPort = true);
    void newSocket();
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onReplyTimeout();
    void onRetryTimer();
    void onSocketError(QAbstractSocket::SocketError error);
    void readReplies();
    void handleReply(const SmtpReply& reply);
    void handleRecipientReply(const SmtpReply& reply);
    void serverClosing(const SmtpReply& reply);
    // Closes a connection that cannot serve, reports why, and lets waiting mails try anew.
    void dropConnection(int16_t code, const QString& text);
    void connectionGone();
    void scheduleReconnect();
    void startNextMail();
    void sendRecipient();
    void delivered();
    // The mail on the wire was refused: for now (retried later) or for good.
    void refused(const SmtpReply& reply);
    void retryFront(const QString& reason);
    void resetTransaction();
    void giveUpFront(const QString& reason);
    void giveUp(const QStringList& recipients, const QString& reason);
    void abortSocket();
    void send(const QByteArray& command);
    void flushCommand();
    void raiseError(int16_t code, const QString& text);
    bool connectAttemptRunning() const;
    int retryDelay(int index) const;
    Mail compose(const QString& m_sender, const QStringList& recipients, const QString& m_header,
                 uint8_t m_priority, const QString& m_message) const;

    QTcpSocket* m_socket = nullptr;  // a child, new for every connection attempt
    SmtpReplyReader m_reader;
    QTimer m_replyTimeout;
    QTimer m_retryTimer;
    Retry m_retry = Retry::None;
    std::vector<int> m_retryDelays{1000, 5000, 30000};
    QString m_state;
    QString m_machineName;
    QString m_remoteHost;
    QHostAddress m_remoteAddress;
    QList<QHostAddress> m_addresses;  // of m_remoteHost, tried in turn until one answers
    qsizetype m_addressIndex = 0;
    bool m_boundOwnPort = false;
    quint16 m_firstLocalPort = 7001;
    quint16 m_lastPortOfRange = 9000;
    uint16_t m_remotePort = 25;
    uint16_t m_lastLocalPort = 0;
    int m_lookupId = -1;
    int m_literalLookup = -1;       // ids below -1 for host texts that are addresses
    bool m_ready = false;           // greeted and HELO accepted
    bool m_inTransaction = false;   // the head of m_queue is on the wire
    bool m_reconnectable = false;   // the server answered once: a lost connection is reopened
    bool m_resetting = false;       // RSET sent after a refusal
    bool m_replyOwed = false;       // a command (or the greeting) waits for its reply
    bool m_readingReplies = false;  // commands wait until every reply read is handled
    QByteArray m_command;           // the next command, held until it may go
    int m_rcptIndex = 0;            // next recipient to send, counting down
    int m_accepted = 0;             // recipients the server took for this mail
    QStringList m_later;            // recipients refused for now (4xx) in this transaction
    bool m_deliveredHere = false;   // the current connection delivered a mail
    int m_reconnects = 0;           // reconnects since a connection last delivered
    QString m_lastError;
    // Why the mails still wait: the server's last refusal or close, or the connection's fault;
    // empty once a connection is ready or a mail went out.
    QString m_waitReason;
    std::deque<Mail> m_queue;
    MailListener m_listener;
};
