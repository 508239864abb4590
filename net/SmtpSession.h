#pragma once

#include <cstdint>

#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "net/ISmtpChannel.h"
#include "net/SmtpReplyReader.h"

// One connection to the mail server at a time: the lookup, the local port, the greeting
// and HELO, and the pairing of commands with replies. A command goes out only when the
// reply to the one before has been read, so an unasked reply never shifts the replies
// onto the wrong commands; it is ignored, except 421, which ends the connection.
// Every way the connection ends is told to the listener, never our own Abort.
class SmtpSession : public QObject, public ISmtpChannel {
    Q_OBJECT
  public:
    // A server that stays silent this long counts as gone.
    static constexpr int DefaultReplyTimeoutMs = 120000;

    enum class EndKind {
        NoAddress,       // the lookup failed: no connection was made
        Dropped,         // closed by us: a socket error, no answer, a refused greeting or HELO
        ServerClosing,   // the server said 421
        ClosedByServer,  // the server closed the connection
    };
    struct End {
        EndKind kind = EndKind::Dropped;
        int16_t code = 0;
        QString text;    // what is reported (for ServerClosing: with our words before it)
        QString reason;  // for ServerClosing: the server's own words
    };

    class Listener {
      public:
        virtual ~Listener() = default;
        // The connection is open; the greeting is awaited.
        virtual void SessionOpened() = 0;
        // Greeted and HELO accepted: mails may go.
        virtual void SessionReady() = 0;
        // The reply to a command sent since the session was ready.
        virtual void SessionReply(const SmtpReply& reply) = 0;
        virtual void SessionEnded(const End& end) = 0;
    };

    explicit SmtpSession(Listener& listener, QObject* parent = nullptr);
    ~SmtpSession() override;

    // Where Reopen connects to; `machineName` is said in HELO.
    void SetServer(const QString& host, uint16_t port, const QString& machineName);
    // Connects afresh to the server, from a port of the local range.
    void Reopen();
    // Our own close: told to nobody.
    void Abort();

    const QString& Host() const { return m_host; }
    bool Connected() const;
    // A lookup or a connect is under way.
    bool Connecting() const;
    // Connecting, or a connection that is not closed.
    bool Busy() const;
    // Greeted, HELO accepted, and still connected.
    bool Ready() const;
    // A server of SetServer greeted once: a lost connection is worth reopening.
    bool AnsweredOnce() const { return m_answeredOnce; }
    QHostAddress LocalAddress() const { return m_socket->localAddress(); }
    // The server's address while connected, else the one tried last (null before any).
    QHostAddress PeerAddress() const;
    // The local port the last connection was made from (0 before the first).
    uint16_t LastLocalPort() const { return m_lastLocalPort; }
    // The range a connection's local port is chosen from (7001..9000).
    void SetLocalPortRange(quint16 first, quint16 last) {
        m_firstLocalPort = first;
        m_lastPortOfRange = last;
    }
    void SetReplyTimeout(int milliseconds) { m_replyTimeout.setInterval(milliseconds); }

    // "CONN", "HELO", or what the transaction set; "" before the first connect.
    const QString& ProtocolState() const { return m_state; }

    void Send(const QByteArray& command) override;
    void SetProtocolState(const QString& state) override { m_state = state; }
    void Drop(int16_t code, const QString& text) override;

  private Q_SLOTS:
    // A slot by name: a lookup bound to a member function pointer leaks its slot object when
    // the receiver goes first.
    void onHostFound(const QHostInfo& info);

  private:
    enum class Phase { Closed, Greeting, Helo, Ready };

    // `ownPort`: from a port of the local range (else one the system picks).
    void connectToAddress(qsizetype index, bool ownPort = true);
    void newSocket();
    void onConnected();
    void onDisconnected();
    void onReplyTimeout();
    void onSocketError(QAbstractSocket::SocketError error);
    void readReplies();
    void handleReply(const SmtpReply& reply);
    void flushCommand();

    Listener& m_listener;
    QTcpSocket* m_socket = nullptr;  // a child, new for every connection attempt
    SmtpReplyReader m_reader;
    QTimer m_replyTimeout;
    QString m_state;
    QString m_machineName;
    QString m_host;
    uint16_t m_port = 25;
    QHostAddress m_remoteAddress;
    QList<QHostAddress> m_addresses;  // of m_host, tried in turn until one answers
    qsizetype m_addressIndex = 0;
    bool m_boundOwnPort = false;
    quint16 m_firstLocalPort = 7001;
    quint16 m_lastPortOfRange = 9000;
    uint16_t m_lastLocalPort = 0;
    int m_lookupId = -1;
    int m_literalLookup = -1;  // ids below -1 for host texts that are addresses
    Phase m_phase = Phase::Closed;
    bool m_answeredOnce = false;
    bool m_replyOwed = false;       // a command (or the greeting) waits for its reply
    bool m_readingReplies = false;  // commands wait until every reply read is handled
    QByteArray m_command;           // the next command, held until it may go
};
