#include "net/smpt.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSysInfo>

#include "net/SmtpMessage.h"
#include "settings/ForeignText.h"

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

// The recipients as a message shows them; the empty address as "<>".
QString recipientText(const QStringList& recipients) {
    QStringList shown;
    for (const QString& address : recipients)
        shown << (address.isEmpty() ? QStringLiteral("<>") : address);
    return shown.join(QStringLiteral(", "));
}

// What may not stand between "RCPT TO:<" and ">": a '>' or a blank would let the address add
// ESMTP parameters of its own (NOTIFY=NEVER, SIZE=1), a control character end the command.
bool FitsTheEnvelope(const QString& address) {
    for (const QChar c : address) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.isSpace() || u == u'<' || u == u'>')
            return false;
    }
    return true;
}

const QString kUnfitReason = QStringLiteral(
    "an address may not hold a blank, a TAB, '<', '>' or a control character");

}  // namespace

smpt::smpt(QObject* parent) : QObject(parent) {
    newSocket();
    m_replyTimeout.setSingleShot(true);
    m_replyTimeout.setInterval(DefaultReplyTimeoutMs);
    connect(&m_replyTimeout, &QTimer::timeout, this, &smpt::onReplyTimeout);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &smpt::onRetryTimer);
}

// Every connection attempt gets a socket of its own: after a connect that
// failed (EADDRNOTAVAIL, a local port whose connection to the server is still
// in TIME_WAIT) Qt's socket keeps its failed descriptor, and each later
// attempt on it would fail the same way.
void smpt::newSocket() {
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
    connect(m_socket, &QTcpSocket::connected, this, &smpt::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &smpt::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &smpt::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &smpt::onSocketError);
    // A large mail on a slow line is not a silent server: time from the last bytes that left.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_replyTimeout.isActive())
            m_replyTimeout.start();
    });
}

void smpt::setReplyTimeout(int milliseconds) {
    m_replyTimeout.setInterval(milliseconds);
}

void smpt::setRetryDelays(std::vector<int> milliseconds) {
    m_retryDelays = std::move(milliseconds);
}

void smpt::SetListener(MailListener listener) {
    m_listener = std::move(listener);
}

smpt::~smpt() {
    // A lookup still running needs no abort: its result goes nowhere once this object is gone.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool smpt::ConnectMailSrv(const QString& MailSrv, uint16_t port) {
    const QString server = MailSrv.trimmed();
    if (server.isEmpty())
        return false;
    const auto socketState = m_socket->state();
    if (connectAttemptRunning() || (socketState != QAbstractSocket::UnconnectedState &&
                                    socketState != QAbstractSocket::ClosingState))
        return false;

    abortSocket();
    connectionGone();
    m_retryTimer.stop();
    m_retry = Retry::None;
    m_machineName = QSysInfo::machineHostName().left(255);
    if (m_machineName.isEmpty())
        m_machineName = QStringLiteral("localhost");
    m_remoteHost = server;
    m_remotePort = port == 0 ? 25 : port;
    m_reconnects = 0;
    m_reconnectable = false;
    m_state = QStringLiteral("CONN");
    startConnect();
    return true;
}

bool smpt::SendMail(const QString& m_sender, const QString& m_recipients, const QString& m_header,
                    uint8_t m_priority, const QString& m_message) {
    if (!Connected() && !connectAttemptRunning() && !m_reconnectable && m_retry == Retry::None) {
        raiseError(ErrNotConnected,
                   QStringLiteral("Mail server not connected or timeout by mail server."));
        return false;
    }
    if (m_recipients.isEmpty()) {
        raiseError(ErrNoRecipients, QStringLiteral("No recipients name provided in SendMail()."));
        return false;
    }
    QStringList recipients = SplitRecipients(BlankLineBreaks(m_recipients));
    const QStringList dropped = recipients.mid(MaxRecipients);
    recipients = recipients.mid(0, MaxRecipients);
    QStringList unfit;
    recipients.removeIf([&unfit](const QString& address) {
        if (FitsTheEnvelope(address))
            return false;
        unfit << address;
        return true;
    });
    if (recipients.isEmpty() && !unfit.isEmpty()) {
        QStringList named;
        for (const QString& address : unfit)
            named << QLatin1Char('"') + PrintableText(address) + QLatin1Char('"');
        raiseError(ErrUnfitRecipients, QStringLiteral("Recipient %1 refused: %2")
                                           .arg(named.join(QStringLiteral(", ")), kUnfitReason));
        return false;
    }
    Mail mail = compose(m_sender, recipients, m_header, m_priority, m_message);
    if (!m_queue.empty() && PendingBytes() + mail.text.size() > MaxPendingBytes) {
        raiseError(ErrQueueFull,
                   QStringLiteral("%1 mails (%2 MiB) already wait for the mail server %3, the "
                                  "most that may wait")
                       .arg(m_queue.size())
                       .arg(static_cast<double>(PendingBytes()) / (1024 * 1024), 0, 'f', 1)
                       .arg(m_remoteHost));
        return false;
    }
    m_queue.push_back(std::move(mail));
    if (!unfit.isEmpty())
        giveUp(unfit, kUnfitReason);
    if (!dropped.isEmpty()) {
        raiseError(ErrTooManyRecipients,
                   QStringLiteral("Only %1 recipients fit in one mail; %2 more were dropped.")
                       .arg(MaxRecipients)
                       .arg(dropped.size()));
        giveUp(dropped, QStringLiteral("only %1 recipients fit in one mail").arg(MaxRecipients));
    }

    if (Connected()) {
        startNextMail();
    } else if (!connectAttemptRunning() && m_retry == Retry::None) {
        // The server closed the connection since the last mail: open it again.
        m_reconnects = 0;
        m_state = QStringLiteral("CONN");
        startConnect();
    }
    return true;
}

qsizetype smpt::PendingBytes() const {
    qsizetype bytes = 0;
    for (const Mail& mail : m_queue)
        bytes += mail.text.size();
    return bytes;
}

bool smpt::Connected() const {
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

QString smpt::LocalHost() const {
    return QSysInfo::machineHostName();
}

QString smpt::LocalHostIP() const {
    if (Connected())
        return m_socket->localAddress().toString();
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

QString smpt::RemoteHost() const {
    return m_remoteHost;
}

QString smpt::RemoteHostIP() const {
    if (Connected())
        return m_socket->peerAddress().toString();
    return m_remoteAddress.isNull() ? QString() : m_remoteAddress.toString();
}

bool smpt::WaitForPendingMails(int timeoutMs) {
    if (m_queue.empty())
        return true;
    if (m_retry != Retry::None) {
        // The end of the program does not sit out a reconnect delay.
        m_retryTimer.stop();
        onRetryTimer();
    } else if (!Connected() && !connectAttemptRunning() && m_reconnectable) {
        m_reconnects = 0;
        m_state = QStringLiteral("CONN");
        startConnect();
    }
    const auto settled = [this] {
        return m_queue.empty() ||
               (!Connected() && !connectAttemptRunning() && m_retry == Retry::None);
    };
    if (!settled()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Queued, so the condition is looked at once the event has been handled completely.
        const auto check = [&loop, &settled] {
            if (settled())
                loop.quit();
        };
        connect(this, &smpt::MailDelivered, &loop, check, Qt::QueuedConnection);
        connect(this, &smpt::MailGivenUp, &loop, check, Qt::QueuedConnection);
        connect(this, &smpt::Error, &loop, check, Qt::QueuedConnection);
        connect(this, &smpt::ConnectionLost, &loop, check, Qt::QueuedConnection);
        deadline.start(std::max(0, timeoutMs));
        loop.exec();
    }
    return m_queue.empty();
}

void smpt::GiveUpPendingMails(const QString& reason) {
    if (m_queue.empty())
        return;
    m_retryTimer.stop();
    m_retry = Retry::None;
    if (m_inTransaction || m_resetting) {
        // The mail on the wire goes with the others; this connection is out of step now.
        abortSocket();
        connectionGone();
    }
    // What kept the mails waiting (a 421, a refusal for now, a broken connection) is the news;
    // the caller's reason only says when they were given up.
    QString why = m_waitReason;
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    const QString said = why.isEmpty() ? reason : why + QStringLiteral("; ") + reason;
    std::deque<Mail> mails;
    mails.swap(m_queue);
    for (const Mail& mail : mails) {
        raiseError(ErrMailDropped, QStringLiteral("A mail to %1 was given up: %2.")
                                       .arg(recipientText(mail.recipients), said));
        giveUp(mail.recipients, said);
    }
}

QStringList smpt::SplitRecipients(const QString& m_recipients) {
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

QString smpt::BlankLineBreaks(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QByteArray smpt::DotStuffed(const QString& m_message) {
    return SmtpMessage::DotStuffed(m_message.toUtf8());
}

smpt::Mail smpt::compose(const QString& m_sender, const QStringList& recipients,
                         const QString& m_header, uint8_t m_priority,
                         const QString& m_message) const {
    Mail mail;
    QString sender = BlankLineBreaks(m_sender);
    sender.remove(u' ');
    mail.envelopeSender = sender.isEmpty() ? m_machineName : sender + u'@' + m_machineName;
    mail.recipients = recipients;

    // The client speaks HELO, so nothing may go out as 8-bit.
    const bool quoted = SmtpMessage::NeedsQuotedPrintable(m_message);
    QByteArray text;
    text += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + CRLF;
    text += "From: " + mail.envelopeSender.toUtf8() + CRLF;
    text += toHeader(recipients) + CRLF;
    text += SmtpMessage::Header("Subject", BlankLineBreaks(m_header)) + CRLF;
    text += "Message-ID: " + SmtpMessage::MessageId(m_machineName) + CRLF;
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

bool smpt::connectAttemptRunning() const {
    const auto state = m_socket->state();
    return m_lookupId != -1 || state == QAbstractSocket::HostLookupState ||
           state == QAbstractSocket::ConnectingState || state == QAbstractSocket::BoundState;
}

int smpt::retryDelay(int index) const {
    if (m_retryDelays.empty())
        return 0;
    const auto last = static_cast<int>(m_retryDelays.size()) - 1;
    return m_retryDelays[static_cast<size_t>(std::clamp(index, 0, last))];
}

void smpt::raiseError(int16_t code, const QString& text) {
    m_lastError = text;
    Q_EMIT Error(code, text);
    if (m_listener.error)
        m_listener.error(code, text);
}

void smpt::giveUp(const QStringList& recipients, const QString& reason) {
    const QString shown = recipientText(recipients);
    Q_EMIT MailGivenUp(shown, reason);
    if (m_listener.givenUp)
        m_listener.givenUp(shown, reason);
}

void smpt::abortSocket() {
    m_lookupId = -1;  // a result still on its way is stale now
    // Our own close is no news: keep it from looking like the server's.
    const QSignalBlocker blocker(*m_socket);
    m_socket->abort();
    m_replyTimeout.stop();
    m_reader.Clear();
    m_replyOwed = false;
    m_command.clear();
}

void smpt::startConnect() {
    abortSocket();
    m_ready = false;
    m_inTransaction = false;
    m_resetting = false;
    const QHostAddress literal(m_remoteHost);
    if (literal.isNull()) {
        m_lookupId = QHostInfo::lookupHost(m_remoteHost, this, SLOT(onHostFound(QHostInfo)));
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

void smpt::onHostFound(const QHostInfo& info) {
    if (info.lookupId() != m_lookupId)
        return;  // from an attempt given up since
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        const QString text = info.error() != QHostInfo::NoError
                                 ? info.errorString()
                                 : QStringLiteral("Host %1 has no address.").arg(m_remoteHost);
        raiseError(static_cast<int16_t>(QAbstractSocket::HostNotFoundError), text);
        connectionGone();
        scheduleReconnect();
        return;
    }
    m_addresses = info.addresses();
    connectToAddress(0);
}

void smpt::connectToAddress(qsizetype index, bool ownPort) {
    m_addressIndex = index;
    m_remoteAddress = m_addresses.at(index);
    const QHostAddress any = m_remoteAddress.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QHostAddress(QHostAddress::AnyIPv6)
                                 : QHostAddress(QHostAddress::AnyIPv4);
    // The local port comes from 7001..9000; when that one is taken, the system picks one.
    const auto localPort = static_cast<quint16>(QRandomGenerator::global()->bounded(
        int(m_firstLocalPort), int(m_lastPortOfRange) + 1));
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
    m_socket->connectToHost(m_remoteAddress, m_remotePort);
}

void smpt::onConnected() {
    m_lastLocalPort = m_socket->localPort();
    m_deliveredHere = false;
    m_replyOwed = true;  // the greeting
    m_replyTimeout.start();
    Q_EMIT ConnectionMade();
}

void smpt::onReadyRead() {
    readReplies();
}

void smpt::readReplies() {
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

void smpt::send(const QByteArray& command) {
    m_command += command;
    flushCommand();
}

void smpt::flushCommand() {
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

void smpt::onDisconnected() {
    abortSocket();
    m_lastError = QStringLiteral("the mail server %1 closed the connection").arg(m_remoteHost);
    m_waitReason = m_lastError;
    connectionGone();
    Q_EMIT ConnectionLost();
    scheduleReconnect();
}

void smpt::onReplyTimeout() {
    dropConnection(static_cast<int16_t>(QAbstractSocket::SocketTimeoutError),
                   QStringLiteral("Mail server %1 did not answer within %2 s.")
                       .arg(m_remoteHost)
                       .arg(m_replyTimeout.interval() / 1000.0));
}

void smpt::onRetryTimer() {
    const Retry retry = m_retry;
    m_retry = Retry::None;
    if (retry == Retry::Reconnect || (retry == Retry::Resume && !Connected())) {
        if (!Connected() && !connectAttemptRunning()) {
            m_state = QStringLiteral("CONN");
            startConnect();
        }
    } else if (retry == Retry::Resume) {
        startNextMail();
    }
}

void smpt::dropConnection(int16_t code, const QString& text) {
    abortSocket();
    m_waitReason = text;
    raiseError(code, text);
    connectionGone();
    scheduleReconnect();
}

void smpt::onSocketError(QAbstractSocket::SocketError error) {
    // The server's close also arrives as disconnected(), which handles it.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const QString text = m_socket->errorString();
    const bool wasConnected = m_socket->state() == QAbstractSocket::ConnectedState || m_ready;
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
    dropConnection(static_cast<int16_t>(error), text);
}

void smpt::connectionGone() {
    const bool onWire = m_inTransaction;
    m_ready = false;
    m_inTransaction = false;
    m_resetting = false;
    m_later.clear();
    if (onWire && !m_queue.empty() && m_queue.front().attempts >= MaxAttempts) {
        const int attempts = m_queue.front().attempts;
        raiseError(ErrMailDropped, QStringLiteral("A mail was given up after %1 attempts to send "
                                                  "it to the mail server %2.")
                                       .arg(attempts)
                                       .arg(m_remoteHost));
        giveUpFront(QStringLiteral("the connection to the mail server %1 broke off %2 times "
                                   "(%3)")
                        .arg(m_remoteHost)
                        .arg(attempts)
                        .arg(m_lastError));
    }
}

void smpt::scheduleReconnect() {
    if (m_queue.empty() || Connected() || connectAttemptRunning())
        return;
    if (m_deliveredHere) {
        // A connection that delivered and was then closed is no failure: go on at once.
        m_deliveredHere = false;
        m_reconnects = 0;
        m_state = QStringLiteral("CONN");
        startConnect();
        return;
    }
    if (m_reconnects >= static_cast<int>(m_retryDelays.size())) {
        const int attempts = m_reconnects + 1;
        m_reconnects = 0;
        std::deque<Mail> mails;
        mails.swap(m_queue);
        const QString reason = QStringLiteral(
                                   "no connection to the mail server %1 served it in "
                                   "%2 attempts (%3)")
                                   .arg(m_remoteHost)
                                   .arg(attempts)
                                   .arg(m_lastError);
        raiseError(ErrMailDropped,
                   QStringLiteral("%1 mail(s) not sent: %2.").arg(mails.size()).arg(reason));
        for (const Mail& mail : mails)
            giveUp(mail.recipients, reason);
        return;
    }
    m_retry = Retry::Reconnect;
    m_retryTimer.start(m_retryDelays[static_cast<size_t>(m_reconnects++)]);
}

void smpt::serverClosing(const SmtpReply& reply) {
    // 421 may come at any time, asked for or not: the server is about to close the channel.
    abortSocket();
    m_waitReason = reply.text();
    raiseError(static_cast<int16_t>(reply.code),
               QStringLiteral("Mail server closing the connection: ") + reply.text());
    connectionGone();
    Q_EMIT ConnectionLost();
    scheduleReconnect();
}

void smpt::handleReply(const SmtpReply& reply) {
    if (reply.code == 421) {
        serverClosing(reply);
        return;
    }
    if (!m_replyOwed)
        return;  // asked for by no command of ours
    m_replyOwed = false;
    m_replyTimeout.stop();
    if (m_resetting) {
        m_resetting = false;
        m_state = QStringLiteral("HELO");
        startNextMail();
        return;
    }
    const int kind = reply.code / 100;
    if (m_state == u"CONN") {
        if (reply.code == 220) {
            m_reconnectable = true;
            m_state = QStringLiteral("HELO");
            send("HELO " + m_machineName.toUtf8() + CRLF);
        } else {
            // A connection that was not greeted takes no mail, however long it stays open.
            dropConnection(static_cast<int16_t>(reply.code),
                           QStringLiteral("Mail server greeting: ") + reply.text());
        }
    } else if (m_state == u"HELO") {
        if (kind == 2) {
            m_ready = true;
            m_waitReason.clear();
            startNextMail();
        } else {
            dropConnection(static_cast<int16_t>(reply.code),
                           QStringLiteral("Mail server refused HELO: ") + reply.text());
        }
    } else if (m_state == u"MAIL") {
        if (kind == 2) {
            m_rcptIndex = static_cast<int>(m_queue.front().recipients.size()) - 1;
            m_accepted = 0;
            m_later.clear();
            m_state = QStringLiteral("RCPT");
            sendRecipient();
        } else {
            refused(reply);
        }
    } else if (m_state == u"RCPT") {
        handleRecipientReply(reply);
    } else if (m_state == u"DATA") {
        if (reply.code == 354) {
            m_state = QStringLiteral("CONT");
            const QByteArray content = m_queue.front().text + CRLF + CRLF + "." + CRLF;
            m_state = QStringLiteral("EDOT");
            send(content);
        } else {
            refused(reply);
        }
    } else if (m_state == u"EDOT") {
        if (kind == 2)
            delivered();
        else
            refused(reply);
    }
}

void smpt::handleRecipientReply(const SmtpReply& reply) {
    Mail& mail = m_queue.front();
    const QString address = mail.recipients.value(m_rcptIndex);
    const int kind = reply.code / 100;
    if (kind == 2) {
        ++m_accepted;
    } else if (kind == 4) {
        raiseError(static_cast<int16_t>(reply.code),
                   QStringLiteral("Recipient <%1> refused for now: %2").arg(address, reply.text()));
        m_later << address;
    } else if (kind == 5) {
        raiseError(static_cast<int16_t>(reply.code),
                   QStringLiteral("Recipient <%1> refused: %2").arg(address, reply.text()));
        giveUp({address}, reply.text());
        mail.recipients.removeAt(m_rcptIndex);  // the lower indices still to come stay put
    } else {
        // Not an answer to RCPT: the replies are out of step with the commands.
        dropConnection(static_cast<int16_t>(reply.code),
                       QStringLiteral("Mail server answered RCPT with: ") + reply.text());
        return;
    }
    --m_rcptIndex;
    if (m_rcptIndex >= 0) {
        sendRecipient();
    } else if (m_accepted > 0) {
        m_state = QStringLiteral("DATA");
        send("DATA " + CRLF);
    } else if (mail.recipients.isEmpty()) {
        // Every address was refused for good, each reported already.
        m_queue.pop_front();
        resetTransaction();
    } else {
        retryFront(reply.text());
    }
}

void smpt::sendRecipient() {
    const QString& address = m_queue.front().recipients.at(m_rcptIndex);
    send("RCPT TO:<" + address.toUtf8() + ">" + CRLF);
}

void smpt::startNextMail() {
    if (!m_ready || m_inTransaction || m_resetting || m_queue.empty() || !Connected() ||
        m_retry != Retry::None)
        return;
    Mail& mail = m_queue.front();
    ++mail.attempts;
    m_inTransaction = true;
    m_state = QStringLiteral("MAIL");
    send("MAIL FROM:<" + mail.envelopeSender.toUtf8() + ">" + CRLF);
}

void smpt::delivered() {
    m_inTransaction = false;
    m_waitReason.clear();
    m_deliveredHere = true;
    m_reconnects = 0;
    m_state = QStringLiteral("HELO");
    const QStringList later = std::exchange(m_later, {});
    Mail mail = std::move(m_queue.front());
    m_queue.pop_front();
    if (!later.isEmpty()) {
        // The addresses refused for now get the mail in a later try.
        mail.recipients = later;
        m_queue.push_front(std::move(mail));
        retryFront(m_lastError);
    }
    Q_EMIT MailDelivered();
    startNextMail();
}

void smpt::refused(const SmtpReply& reply) {
    const int kind = reply.code / 100;
    if (kind == 5) {
        raiseError(static_cast<int16_t>(reply.code),
                   QStringLiteral("Mail not sent: ") + reply.text());
        giveUpFront(reply.text());
        resetTransaction();
    } else if (kind == 4) {
        m_waitReason = reply.text();
        raiseError(static_cast<int16_t>(reply.code),
                   QStringLiteral("Mail not sent for now: ") + reply.text());
        retryFront(reply.text());
    } else {
        // Not an SMTP answer at all: the replies are out of step with the commands.
        dropConnection(static_cast<int16_t>(reply.code),
                       QStringLiteral("Mail server answered with: ") + reply.text());
    }
}

void smpt::retryFront(const QString& reason) {
    const int attempts = m_queue.front().attempts;
    if (attempts >= MaxAttempts) {
        raiseError(ErrMailDropped, QStringLiteral("A mail was given up after %1 attempts to send "
                                                  "it to the mail server %2.")
                                       .arg(attempts)
                                       .arg(m_remoteHost));
        giveUpFront(QStringLiteral("%1 (%2 attempts)").arg(reason).arg(attempts));
    } else {
        m_retry = Retry::Resume;
        m_retryTimer.start(retryDelay(attempts - 1));
    }
    if (m_inTransaction)
        resetTransaction();
}

void smpt::resetTransaction() {
    // RSET clears what the server holds of the transaction, so the next mail can follow.
    m_inTransaction = false;
    m_resetting = true;
    send("RSET" + CRLF);
}

void smpt::giveUpFront(const QString& reason) {
    const Mail mail = std::move(m_queue.front());
    m_queue.pop_front();
    giveUp(mail.recipients, reason);
}
