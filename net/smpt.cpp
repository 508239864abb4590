#include "net/smpt.h"

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimer>

namespace {

const QByteArray CRLF = QByteArrayLiteral("\r\n");
// A mail (or a connection that never greets) gets this many tries before it is given up.
constexpr int MaxAttempts = 3;
constexpr qsizetype HeaderFoldWidth = 76;

bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() > 0x7e)
            return false;
    return true;
}

// Subjects outside ASCII travel as one RFC 2047 encoded word.
QByteArray headerText(const QString& text) {
    if (isAscii(text))
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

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

smpt::smpt(QObject* parent) : QObject(parent) {
    connect(&m_socket, &QTcpSocket::connected, this, &smpt::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &smpt::onReadyRead);
    connect(&m_socket, &QTcpSocket::disconnected, this, &smpt::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &smpt::onSocketError);
    m_replyTimeout.setSingleShot(true);
    m_replyTimeout.setInterval(DefaultReplyTimeoutMs);
    connect(&m_replyTimeout, &QTimer::timeout, this, &smpt::onReplyTimeout);
    // A large mail on a slow line is not a silent server: time from the last bytes that left.
    connect(&m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_replyTimeout.isActive())
            m_replyTimeout.start();
    });
}

void smpt::setReplyTimeout(int milliseconds) {
    m_replyTimeout.setInterval(milliseconds);
}

smpt::~smpt() {
    // A lookup still running needs no abort: its result goes nowhere once this object is gone.
    m_socket.disconnect(this);
    m_socket.abort();
}

bool smpt::ConnectMailSrv(const QString& MailSrv, uint16_t port) {
    const QString server = MailSrv.trimmed();
    if (server.isEmpty())
        return false;
    const auto socketState = m_socket.state();
    if (connectAttemptRunning() || (socketState != QAbstractSocket::UnconnectedState &&
                                    socketState != QAbstractSocket::ClosingState))
        return false;

    abortSocket();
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
    if (!Connected() && !connectAttemptRunning() && !m_reconnectable) {
        Q_EMIT Error(ErrNotConnected,
                     QStringLiteral("Mail server not connected or timeout by mail server."));
        return false;
    }
    if (m_recipients.isEmpty()) {
        Q_EMIT Error(ErrNoRecipients, QStringLiteral("No recipients name provided in SendMail()."));
        return false;
    }
    QStringList recipients = SplitRecipients(BlankLineBreaks(m_recipients));
    const qsizetype dropped = std::max<qsizetype>(0, recipients.size() - MaxRecipients);
    recipients = recipients.mid(0, MaxRecipients);
    Mail mail = compose(m_sender, recipients, m_header, m_priority, m_message);
    if (!m_queue.empty() && PendingBytes() + mail.text.size() > MaxPendingBytes) {
        Q_EMIT Error(ErrQueueFull,
                     QStringLiteral("%1 mails are already waiting for the mail server %2; "
                                    "this one is not taken.")
                         .arg(m_queue.size())
                         .arg(m_remoteHost));
        return false;
    }
    if (dropped > 0) {
        Q_EMIT Error(ErrTooManyRecipients,
                     QStringLiteral("Only %1 recipients fit in one mail; %2 more were dropped.")
                         .arg(MaxRecipients)
                         .arg(dropped));
    }
    m_queue.push_back(std::move(mail));

    if (Connected()) {
        startNextMail();
    } else if (!connectAttemptRunning()) {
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
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QString smpt::LocalHost() const {
    return QSysInfo::machineHostName();
}

QString smpt::LocalHostIP() const {
    if (Connected())
        return m_socket.localAddress().toString();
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
        return m_socket.peerAddress().toString();
    return m_remoteAddress.isNull() ? QString() : m_remoteAddress.toString();
}

bool smpt::WaitForPendingMails(int timeoutMs) {
    const auto settled = [this] {
        return m_queue.empty() || (!Connected() && !connectAttemptRunning());
    };
    if (!m_queue.empty() && !Connected() && !connectAttemptRunning() && m_reconnectable) {
        m_reconnects = 0;
        m_state = QStringLiteral("CONN");
        startConnect();
    }
    if (!settled()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Queued, so the condition is looked at once the event has been handled completely.
        const auto check = [&loop, &settled] {
            if (settled())
                loop.quit();
        };
        connect(this, &smpt::MailDelivered, &loop, check, Qt::QueuedConnection);
        connect(this, &smpt::Error, &loop, check, Qt::QueuedConnection);
        connect(this, &smpt::ConnectionLost, &loop, check, Qt::QueuedConnection);
        timer.start(std::max(0, timeoutMs));
        loop.exec();
    }
    return m_queue.empty();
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
    const QByteArray in = m_message.toUtf8();
    QByteArray out;
    out.reserve(in.size() + in.size() / 64 + 8);
    bool lineStart = true;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\r' || c == '\n') {
            // A lone CR or LF is a line end as well; on the wire every line end is CR LF.
            if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            out += CRLF;
            lineStart = true;
            continue;
        }
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = false;
    }
    return out;
}

smpt::Mail smpt::compose(const QString& m_sender, const QStringList& recipients,
                         const QString& m_header, uint8_t m_priority,
                         const QString& m_message) const {
    Mail mail;
    QString sender = BlankLineBreaks(m_sender);
    sender.remove(u' ');
    mail.envelopeSender = sender.isEmpty() ? m_machineName : sender + u'@' + m_machineName;
    mail.recipients = recipients;

    QByteArray text;
    text += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + CRLF;
    text += "From: " + mail.envelopeSender.toUtf8() + CRLF;
    text += toHeader(recipients) + CRLF;
    text += "Subject: " + headerText(BlankLineBreaks(m_header)) + CRLF;
    text += "X-Priority: " + QByteArray::number(m_priority) + CRLF;
    text += "X-Mailer: Hestle Mailer Ver 1.0 " + CRLF;
    if (!isAscii(m_message)) {
        text += "MIME-Version: 1.0" + CRLF;
        text += "Content-Type: text/plain; charset=UTF-8" + CRLF;
        text += "Content-Transfer-Encoding: 8bit" + CRLF;
    }
    text += CRLF;
    text += DotStuffed(m_message);
    text += CRLF;
    mail.text = text;
    return mail;
}

bool smpt::connectAttemptRunning() const {
    const auto state = m_socket.state();
    return m_lookupId != -1 || state == QAbstractSocket::HostLookupState ||
           state == QAbstractSocket::ConnectingState || state == QAbstractSocket::BoundState;
}

void smpt::abortSocket() {
    m_lookupId = -1;  // a result still on its way is stale now
    // Our own close is no news: keep it from looking like the server's.
    const QSignalBlocker blocker(m_socket);
    m_socket.abort();
    m_replyTimeout.stop();
    m_reader.Clear();
    m_ready = false;
    m_inTransaction = false;
    m_resetting = false;
}

void smpt::startConnect() {
    abortSocket();
    m_lookupId = QHostInfo::lookupHost(m_remoteHost, this, SLOT(onHostFound(QHostInfo)));
}

void smpt::onHostFound(const QHostInfo& info) {
    if (info.lookupId() != m_lookupId)
        return;  // from an attempt given up since
    m_lookupId = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        const QString text = info.error() != QHostInfo::NoError
                                 ? info.errorString()
                                 : QStringLiteral("Host %1 has no address.").arg(m_remoteHost);
        // The cause first, then what it means for the waiting mails.
        Q_EMIT Error(static_cast<int16_t>(QAbstractSocket::HostNotFoundError), text);
        connectAttemptFailed(text);
        return;
    }
    m_addresses = info.addresses();
    connectToAddress(0);
}

void smpt::connectToAddress(qsizetype index) {
    m_addressIndex = index;
    m_remoteAddress = m_addresses.at(index);
    const QHostAddress any = m_remoteAddress.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QHostAddress(QHostAddress::AnyIPv6)
                                 : QHostAddress(QHostAddress::AnyIPv4);
    // The local port comes from 7001..9000; when that one is taken, the system picks one.
    const auto localPort =
        static_cast<quint16>(7000 + QRandomGenerator::global()->bounded(1, 2001));
    {
        // A port that is taken is no failure of the mail server: keep the socket's error quiet.
        const QSignalBlocker blocker(m_socket);
        m_socket.abort();
        if (!m_socket.bind(any, localPort, QAbstractSocket::ReuseAddressHint))
            m_socket.abort();
    }
    m_socket.connectToHost(m_remoteAddress, m_remotePort);
}

void smpt::onConnected() {
    m_lastLocalPort = m_socket.localPort();
    m_replyTimeout.start();  // for the greeting
    Q_EMIT ConnectionMade();
}

void smpt::onReadyRead() {
    m_reader.Append(m_socket.readAll());
    while (Connected()) {
        const auto reply = m_reader.Next();
        if (!reply)
            break;
        // The answer is in; the clock runs again only for the next command sent.
        m_replyTimeout.stop();
        handleReply(*reply);
    }
}

void smpt::onDisconnected() {
    abortSocket();
    connectionGone(true);
    Q_EMIT ConnectionLost();
    retryPending(
        QStringLiteral("the mail server %1 closed every new connection").arg(m_remoteHost));
}

void smpt::onReplyTimeout() {
    dropConnection(static_cast<int16_t>(QAbstractSocket::SocketTimeoutError),
                   QStringLiteral("Mail server %1 did not answer within %2 s.")
                       .arg(m_remoteHost)
                       .arg(m_replyTimeout.interval() / 1000.0),
                   QStringLiteral("the mail server %1 did not answer").arg(m_remoteHost));
}

void smpt::dropConnection(int16_t code, const QString& text, const QString& reasonWhenGivenUp) {
    abortSocket();
    Q_EMIT Error(code, text);
    connectionGone(true);
    retryPending(reasonWhenGivenUp);
}

void smpt::retryPending(const QString& reasonWhenGivenUp) {
    // Mails still waiting go out over a new connection.
    if (m_queue.empty() || connectAttemptRunning())
        return;
    if (++m_reconnects > MaxAttempts) {
        dropQueue(reasonWhenGivenUp);
        return;
    }
    m_state = QStringLiteral("CONN");
    startConnect();
}

void smpt::onSocketError(QAbstractSocket::SocketError error) {
    // The server's close also arrives as disconnected(), which handles it.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const QString text = m_socket.errorString();
    const bool wasConnected = m_socket.state() == QAbstractSocket::ConnectedState || m_ready;
    if (!wasConnected && m_addressIndex + 1 < m_addresses.size()) {
        // A name with several addresses ("localhost": ::1 and 127.0.0.1): try the next one.
        connectToAddress(m_addressIndex + 1);
        return;
    }
    abortSocket();
    Q_EMIT Error(static_cast<int16_t>(error), text);
    if (wasConnected) {
        connectionGone(true);
        retryPending(QStringLiteral("the connection to %1 failed: %2").arg(m_remoteHost, text));
    } else {
        connectAttemptFailed(text);
    }
}

void smpt::connectAttemptFailed(const QString& text) {
    // A server that answered before (and then went away) is tried again by the next mail, so a
    // restart of the mail server does not end the notifications of a long run. One that never
    // answered stays closed until ConnectMailSrv.
    const bool answeredBefore = m_reconnectable;
    connectionGone(answeredBefore);
    if (answeredBefore)
        retryPending(QStringLiteral("the connection to %1 failed: %2").arg(m_remoteHost, text));
}

void smpt::send(const QByteArray& line) {
    m_socket.write(line);
    // Every command is owed an answer; an idle connection has no clock running.
    m_replyTimeout.start();
}

void smpt::handleReply(const SmtpReply& reply) {
    if (m_resetting) {
        m_resetting = false;
        m_state = QStringLiteral("HELO");
        startNextMail();
        return;
    }
    if (m_state == u"CONN") {
        if (reply.code == 220) {
            send("HELO " + m_machineName.toUtf8() + CRLF);
            m_state = QStringLiteral("HELO");
        } else {
            // A connection that was not greeted takes no mail, however long it stays open.
            dropConnection(
                static_cast<int16_t>(reply.code),
                QStringLiteral("Mail server greeting: ") + reply.text(),
                QStringLiteral("the mail server %1 refused every greeting").arg(m_remoteHost));
        }
    } else if (m_state == u"HELO") {
        if (m_ready)
            return;  // an unasked reply while idle
        if (reply.positive()) {
            m_ready = true;
            m_reconnects = 0;
            startNextMail();
        } else {
            dropConnection(
                static_cast<int16_t>(reply.code),
                QStringLiteral("Mail server refused HELO: ") + reply.text(),
                QStringLiteral("the mail server %1 refused every HELO").arg(m_remoteHost));
        }
    } else if (m_state == u"MAIL") {
        if (reply.code / 100 == 2) {
            m_rcptIndex = static_cast<int>(m_queue.front().recipients.size()) - 1;
            m_accepted = 0;
            m_state = QStringLiteral("RCPT");
            sendRecipient();
        } else {
            finishMail(false, reply.code, reply.text());
        }
    } else if (m_state == u"RCPT") {
        if (reply.code / 100 == 2) {
            ++m_accepted;
        } else {
            Q_EMIT Error(static_cast<int16_t>(reply.code),
                         QStringLiteral("Recipient <%1> refused: %2")
                             .arg(m_queue.front().recipients.value(m_rcptIndex), reply.text()));
        }
        --m_rcptIndex;
        if (m_rcptIndex >= 0) {
            sendRecipient();
        } else if (m_accepted > 0) {
            send("DATA " + CRLF);
            m_state = QStringLiteral("DATA");
        } else {
            finishMail(false, reply.code, QStringLiteral("no recipient was accepted"));
        }
    } else if (m_state == u"DATA") {
        if (reply.code == 354) {
            m_state = QStringLiteral("CONT");
            send(m_queue.front().text + CRLF);
            m_state = QStringLiteral("EDOT");
            send(CRLF + "." + CRLF);
        } else {
            finishMail(false, reply.code, reply.text());
        }
    } else if (m_state == u"EDOT") {
        finishMail(reply.code / 100 == 2, reply.code, reply.text());
    }
}

void smpt::sendRecipient() {
    const QString& address = m_queue.front().recipients.at(m_rcptIndex);
    send("RCPT TO:<" + address.toUtf8() + ">" + CRLF);
}

void smpt::startNextMail() {
    if (!m_ready || m_inTransaction || m_resetting || m_queue.empty() || !Connected())
        return;
    Mail& mail = m_queue.front();
    ++mail.attempts;
    m_inTransaction = true;
    send("MAIL FROM:<" + mail.envelopeSender.toUtf8() + ">" + CRLF);
    m_state = QStringLiteral("MAIL");
}

void smpt::finishMail(bool delivered, int code, const QString& text) {
    m_queue.pop_front();
    m_inTransaction = false;
    if (delivered) {
        m_state = QStringLiteral("HELO");
        Q_EMIT MailDelivered();
        startNextMail();
        return;
    }
    // A refused mail is given up; RSET clears the transaction so the next mail can follow.
    m_resetting = true;
    send("RSET" + CRLF);
    Q_EMIT Error(static_cast<int16_t>(code), QStringLiteral("Mail not sent: ") + text);
}

void smpt::connectionGone(bool reconnectable) {
    m_ready = false;
    m_inTransaction = false;
    m_resetting = false;
    m_reconnectable = reconnectable;
    if (!reconnectable) {
        dropQueue(QStringLiteral("no connection to the mail server %1").arg(m_remoteHost));
        return;
    }
    // The mail that was on the wire goes again over the next connection, unless it has had its
    // tries.
    if (!m_queue.empty() && m_queue.front().attempts >= MaxAttempts) {
        m_queue.pop_front();
        Q_EMIT Error(ErrMailDropped,
                     QStringLiteral("A mail was given up after %1 attempts to send it to the "
                                    "mail server %2.")
                         .arg(MaxAttempts)
                         .arg(m_remoteHost));
    }
}

void smpt::dropQueue(const QString& reason) {
    if (m_queue.empty())
        return;
    const auto dropped = m_queue.size();
    m_queue.clear();
    Q_EMIT Error(ErrMailDropped,
                 QStringLiteral("%1 mail(s) not sent: %2.").arg(dropped).arg(reason));
}
