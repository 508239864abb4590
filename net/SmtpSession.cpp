#include "net/SmtpSession.h"

#include <limits>

#include <QNetworkProxy>
#include <QRandomGenerator>

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

}  // namespace

SmtpSession::SmtpSession(Listener& listener, QObject* parent)
    : QObject(parent), m_listener(listener) {
    newSocket();
    m_replyTimeout.setSingleShot(true);
    m_replyTimeout.setInterval(DefaultReplyTimeoutMs);
    connect(&m_replyTimeout, &QTimer::timeout, this, &SmtpSession::onReplyTimeout);
}

SmtpSession::~SmtpSession() {
    // A lookup still running needs no abort: its result goes nowhere once this object is gone.
    m_socket->disconnect(this);
    m_socket->abort();
}

// Every connection attempt gets a socket of its own: after a connect that
// failed (EADDRNOTAVAIL, a local port whose connection to the server is still
// in TIME_WAIT) Qt's socket keeps its failed descriptor, and each later
// attempt on it would fail the same way.
void SmtpSession::newSocket() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();  // it may be inside one of its own signals
    }
    m_socket = new QTcpSocket(this);
    // Straight to the mail server. Asking the system for a proxy would start
    // Qt's proxy-lookup thread, which is never joined and may still be ending
    // when a short run exits.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QTcpSocket::connected, this, &SmtpSession::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &SmtpSession::readReplies);
    connect(m_socket, &QTcpSocket::disconnected, this, &SmtpSession::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SmtpSession::onSocketError);
    // A large mail on a slow line is not a silent server: time from the last bytes that left.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_replyTimeout.isActive())
            m_replyTimeout.start();
    });
}

void SmtpSession::SetServer(const QString& host, uint16_t port, const QString& machineName) {
    m_host = host;
    m_port = port;
    m_machineName = machineName;
    m_answeredOnce = false;
}

bool SmtpSession::Connected() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool SmtpSession::Connecting() const {
    const auto state = m_socket->state();
    return m_lookupId != -1 || state == QAbstractSocket::HostLookupState ||
           state == QAbstractSocket::ConnectingState || state == QAbstractSocket::BoundState;
}

bool SmtpSession::Busy() const {
    const auto state = m_socket->state();
    return Connecting() ||
           (state != QAbstractSocket::UnconnectedState && state != QAbstractSocket::ClosingState);
}

bool SmtpSession::Ready() const {
    return m_phase == Phase::Ready && Connected();
}

QHostAddress SmtpSession::PeerAddress() const {
    return Connected() ? m_socket->peerAddress() : m_remoteAddress;
}

void SmtpSession::Abort() {
    m_lookupId = -1;  // a result still on its way is stale now
    // Our own close is no news: keep it from looking like the server's.
    const QSignalBlocker blocker(*m_socket);
    m_socket->abort();
    m_replyTimeout.stop();
    m_reader.Clear();
    m_phase = Phase::Closed;
    m_replyOwed = false;
    m_command.clear();
}

void SmtpSession::Reopen() {
    m_state = QStringLiteral("CONN");
    Abort();
    const QHostAddress literal(m_host);
    if (literal.isNull()) {
        m_lookupId = QHostInfo::lookupHost(m_host, this, SLOT(onHostFound(QHostInfo)));
        return;
    }
    // An address needs no lookup, nor the lookup's thread, which would still
    // be ending when a short run exits. Answered from the event loop all the
    // same, like a lookup.
    m_literalLookup = m_literalLookup == std::numeric_limits<int>::min() ? -2 : m_literalLookup - 1;
    m_lookupId = m_literalLookup;
    QHostInfo found(m_lookupId);
    found.setAddresses({literal});
    QMetaObject::invokeMethod(
        this, [this, found] { onHostFound(found); }, Qt::QueuedConnection);
}

void SmtpSession::onHostFound(const QHostInfo& info) {
    if (info.lookupId() != m_lookupId)
        return;  // from an attempt given up since
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        const QString text = info.error() != QHostInfo::NoError
                                 ? info.errorString()
                                 : QStringLiteral("Host %1 has no address.").arg(m_host);
        m_listener.SessionEnded({EndKind::NoAddress,
                                 static_cast<int16_t>(QAbstractSocket::HostNotFoundError),
                                 text,
                                 {}});
        return;
    }
    m_addresses = info.addresses();
    connectToAddress(0);
}

void SmtpSession::connectToAddress(qsizetype index, bool ownPort) {
    m_addressIndex = index;
    m_remoteAddress = m_addresses.at(index);
    const QHostAddress any = m_remoteAddress.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QHostAddress(QHostAddress::AnyIPv6)
                                 : QHostAddress(QHostAddress::AnyIPv4);
    // The local port comes from 7001..9000; when that one is taken, the system picks one.
    const auto localPort = static_cast<quint16>(
        QRandomGenerator::global()->bounded(int(m_firstLocalPort), int(m_lastPortOfRange) + 1));
    newSocket();
    if (ownPort) {
        // A port that is taken is no failure of the mail server: keep the socket's error quiet.
        const QSignalBlocker blocker(*m_socket);
        m_boundOwnPort = m_socket->bind(any, localPort, QAbstractSocket::ReuseAddressHint);
    } else {
        m_boundOwnPort = false;
    }
    if (ownPort && !m_boundOwnPort)
        newSocket();
    m_socket->connectToHost(m_remoteAddress, m_port);
}

void SmtpSession::onConnected() {
    m_lastLocalPort = m_socket->localPort();
    m_phase = Phase::Greeting;
    m_replyOwed = true;  // the greeting
    m_replyTimeout.start();
    m_listener.SessionOpened();
}

void SmtpSession::readReplies() {
    if (m_readingReplies)
        return;  // the outer call reads what has come
    m_readingReplies = true;
    m_reader.Append(m_socket->readAll());
    while (Connected()) {
        const auto reply = m_reader.Next();
        if (!reply)
            break;
        handleReply(*reply);
    }
    m_readingReplies = false;
    flushCommand();
}

void SmtpSession::handleReply(const SmtpReply& reply) {
    if (reply.code == 421) {
        // 421 may come at any time, asked for or not: the server is about to close the channel.
        Abort();
        m_listener.SessionEnded(
            {EndKind::ServerClosing, static_cast<int16_t>(reply.code),
             QStringLiteral("Mail server closing the connection: ") + reply.text(), reply.text()});
        return;
    }
    if (!m_replyOwed)
        return;  // asked for by no command of ours
    m_replyOwed = false;
    m_replyTimeout.stop();
    switch (m_phase) {
        case Phase::Greeting:
            if (reply.code == 220) {
                m_answeredOnce = true;
                m_phase = Phase::Helo;
                m_state = QStringLiteral("HELO");
                Send("HELO " + m_machineName.toUtf8() + CRLF);
            } else {
                // A connection that was not greeted takes no mail, however long it stays open.
                Drop(static_cast<int16_t>(reply.code),
                     QStringLiteral("Mail server greeting: ") + reply.text());
            }
            break;
        case Phase::Helo:
            if (reply.code / 100 == 2) {
                m_phase = Phase::Ready;
                m_listener.SessionReady();
            } else {
                Drop(static_cast<int16_t>(reply.code),
                     QStringLiteral("Mail server refused HELO: ") + reply.text());
            }
            break;
        case Phase::Ready:
            m_listener.SessionReply(reply);
            break;
        case Phase::Closed:
            break;
    }
}

void SmtpSession::Send(const QByteArray& command) {
    m_command += command;
    flushCommand();
}

void SmtpSession::flushCommand() {
    if (m_command.isEmpty() || m_readingReplies || m_replyOwed)
        return;
    if (!Connected()) {
        m_command.clear();
        return;
    }
    // Whatever has arrived by now answers no command of ours; it is read first, so it cannot
    // be taken for the reply to this one.
    if (m_socket->bytesAvailable() > 0) {
        readReplies();
        return;
    }
    if (m_reader.HasPartial()) {
        m_replyTimeout.start();  // the rest of that line comes first
        return;
    }
    m_socket->write(m_command);
    m_command.clear();
    m_replyOwed = true;
    m_replyTimeout.start();
}

void SmtpSession::onDisconnected() {
    Abort();
    m_listener.SessionEnded({EndKind::ClosedByServer,
                             0,
                             QStringLiteral("the mail server %1 closed the connection").arg(m_host),
                             {}});
}

void SmtpSession::onReplyTimeout() {
    Drop(static_cast<int16_t>(QAbstractSocket::SocketTimeoutError),
         QStringLiteral("Mail server %1 did not answer within %2 s.")
             .arg(m_host)
             .arg(m_replyTimeout.interval() / 1000.0));
}

void SmtpSession::Drop(int16_t code, const QString& text) {
    Abort();
    m_listener.SessionEnded({EndKind::Dropped, code, text, {}});
}

void SmtpSession::onSocketError(QAbstractSocket::SocketError error) {
    // The server's close also arrives as disconnected(), which handles it.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const QString text = m_socket->errorString();
    const bool wasConnected =
        m_socket->state() == QAbstractSocket::ConnectedState || m_phase == Phase::Ready;
    if (!wasConnected && m_boundOwnPort) {
        // The port could be bound, but another connection from it may already
        // go to the same server (or linger in TIME_WAIT): once more from a
        // port the system picks. Queued: the socket ends its error handling first.
        m_boundOwnPort = false;
        QMetaObject::invokeMethod(
            this, [this] { connectToAddress(m_addressIndex, false); }, Qt::QueuedConnection);
        return;
    }
    if (!wasConnected && m_addressIndex + 1 < m_addresses.size()) {
        // A name with several addresses ("localhost": ::1 and 127.0.0.1): try the next one.
        connectToAddress(m_addressIndex + 1);
        return;
    }
    Drop(static_cast<int16_t>(error), text);
}
