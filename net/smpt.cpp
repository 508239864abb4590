/*
 * Accepts mails, queues them and sends them one after another over a single SMTP connection.
 * SendMail composes and queues a mail; the session's events then start the transaction, pass it
 * the replies and, when the connection ends, hand the mail back to the queue and arrange a
 * reconnect. ConnectMailSrv has to come first, since SendMail refuses mails while there is neither
 * a connection, an attempt, a pending retry nor a server that has greeted before. The work runs
 * from the Qt event loop, and WaitForPendingMails runs a nested loop to wait for it.
 */
#include "net/smpt.h"

#include <algorithm>
#include <utility>

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QTimer>

#include "net/SmtpMessage.h"
#include "settings/ForeignText.h"

smpt::smpt(QObject* parent)
    : QObject(parent),
      m_report({[this](int16_t code, const QString& text) {
                    // The signal goes out first, then the listener's callback if one is set.
                    Q_EMIT Error(code, text);
                    if (m_listener.error)
                        m_listener.error(code, text);
                },
                [this](const QString& recipients, const QString& reason) {
                    Q_EMIT MailGivenUp(recipients, reason);
                    if (m_listener.givenUp)
                        m_listener.givenUp(recipients, reason);
                }}),
      m_composer([] { return QDateTime::currentDateTime(); }),
      m_queue(m_retryTimer, m_report, [this](MailQueue::Retry retry) { onRetryDue(retry); }),
      m_session(*this),
      m_transaction(m_session, m_queue, m_report) {}

smpt::~smpt() = default;

void smpt::setReplyTimeout(int milliseconds) {
    m_session.SetReplyTimeout(milliseconds);
}

void smpt::setRetryDelays(std::vector<int> milliseconds) {
    m_queue.SetRetryDelays(std::move(milliseconds));
}

void smpt::SetListener(MailListener listener) {
    m_listener = std::move(listener);
}

// True means that an attempt has started, not that the server was reached. A blank name, or a
// connection or attempt that still exists, gives false.
bool smpt::ConnectMailSrv(const QString& MailSrv, uint16_t port) {
    const QString server = MailSrv.trimmed();
    if (server.isEmpty() || m_session.Busy())
        return false;

    // Abort tells the listener nothing, so connectionGone has to be called by hand to release the
    // transaction and inform the queue.
    m_session.Abort();
    connectionGone();
    // A retry left over from before could otherwise fire during the new attempt.
    m_queue.CancelRetry();
    m_machineName = QSysInfo::machineHostName().left(255);
    if (m_machineName.isEmpty())
        m_machineName = QStringLiteral("localhost");
    // Port 0 stands for the default, 25.
    m_session.SetServer(server, port == 0 ? 25 : port, m_machineName);
    m_queue.SetServerName(server);
    m_queue.ResetBackOff();
    startConnect();
    return true;
}

// True means the mail was queued, not delivered; later failures arrive through Error and
// MailGivenUp.
bool smpt::SendMail(const QString& m_sender, const QString& m_recipients, const QString& m_header,
                    uint8_t m_priority, const QString& m_message) {
    // A server that greeted once and then closed the connection is no reason to refuse: the mail
    // is queued and the connection reopened below.
    if (!m_session.Connected() && !m_session.Connecting() && !m_session.AnsweredOnce() &&
        !m_queue.RetryPending()) {
        m_report.Error(ErrNotConnected,
                       QStringLiteral("Mail server not connected or timeout by mail server."));
        return false;
    }
    if (m_recipients.isEmpty()) {
        m_report.Error(ErrNoRecipients,
                       QStringLiteral("No recipients name provided in SendMail()."));
        return false;
    }
    const MailComposer::Recipients recipients = MailComposer::SortRecipients(m_recipients);
    // Refused as a whole when no address is usable. With a mixture, the mail goes to the fitting
    // ones and the others are reported after queueing.
    if (recipients.fit.isEmpty() && !recipients.unfit.isEmpty()) {
        QStringList named;
        for (const QString& address : recipients.unfit)
            named << QLatin1Char('"') + PrintableText(address) + QLatin1Char('"');
        m_report.Error(ErrUnfitRecipients,
                       QStringLiteral("Recipient %1 refused: %2")
                           .arg(named.join(QStringLiteral(", ")), MailComposer::UnfitReason()));
        return false;
    }
    if (!m_queue.Add(m_composer.Compose(m_sender, recipients.fit, m_header, m_priority, m_message,
                                        m_machineName)))
        return false;
    // Reported after Add has succeeded, so a mail that was not taken produces no given-up
    // recipients.
    if (!recipients.unfit.isEmpty())
        m_report.GivenUp(recipients.unfit, MailComposer::UnfitReason());
    if (!recipients.dropped.isEmpty()) {
        m_report.Error(ErrTooManyRecipients,
                       QStringLiteral("Only %1 recipients fit in one mail; %2 more were dropped.")
                           .arg(MaxRecipients)
                           .arg(recipients.dropped.size()));
        m_report.GivenUp(recipients.dropped,
                         QStringLiteral("only %1 recipients fit in one mail").arg(MaxRecipients));
    }

    if (m_session.Connected()) {
        // Does nothing while the greeting is awaited or another mail is on the wire; SessionReady
        // or the reply that ends that mail starts this one.
        startNextMail();
    } else if (!m_session.Connecting() && !m_queue.RetryPending()) {
        // The server closed the connection since the last mail: open it again.
        m_queue.ResetBackOff();
        startConnect();
    }
    return true;
}

qsizetype smpt::PendingBytes() const {
    return m_queue.Bytes();
}

bool smpt::Connected() const {
    return m_session.Connected();
}

QString smpt::LocalHost() const {
    return QSysInfo::machineHostName();
}

QString smpt::LocalHostIP() const {
    if (Connected())
        return m_session.LocalAddress().toString();
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses)
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

QString smpt::RemoteHost() const {
    return m_session.Host();
}

QString smpt::RemoteHostIP() const {
    const QHostAddress address = m_session.PeerAddress();
    return address.isNull() ? QString() : address.toString();
}

// Blocks for at most timeoutMs while events, and so slots of the caller, go on running. True means
// the queue is empty, which also holds when mails were given up instead of delivered.
bool smpt::WaitForPendingMails(int timeoutMs) {
    if (m_queue.Empty())
        return true;
    if (m_queue.RetryPending()) {
        // The end of the program does not sit out a reconnect delay.
        m_queue.RetryNow();
    } else if (!Connected() && !m_session.Connecting() && m_session.AnsweredOnce()) {
        m_queue.ResetBackOff();
        startConnect();
    }
    // Settled also when mails remain but nothing is under way to move them: no connection, no
    // attempt and no pending retry.
    const auto settled = [this] {
        return m_queue.Empty() ||
               (!Connected() && !m_session.Connecting() && !m_queue.RetryPending());
    };
    // Checked before the loop starts, because with nothing under way no signal would come and the
    // loop would run until the deadline.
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
        // With the loop as context object, these connections end with it, so the lambda's
        // references to local variables cannot be used after the return.
        connect(this, &smpt::MailDelivered, &loop, check, Qt::QueuedConnection);
        connect(this, &smpt::MailGivenUp, &loop, check, Qt::QueuedConnection);
        connect(this, &smpt::Error, &loop, check, Qt::QueuedConnection);
        connect(this, &smpt::ConnectionLost, &loop, check, Qt::QueuedConnection);
        // A negative timeout counts as 0.
        deadline.start(std::max(0, timeoutMs));
        loop.exec();
    }
    return m_queue.Empty();
}

// An idle connection stays open; one with a mail or RSET awaiting its reply is closed.
void smpt::GiveUpPendingMails(const QString& reason) {
    if (m_queue.Empty())
        return;
    m_queue.CancelRetry();
    if (m_transaction.Busy()) {
        // The mail on the wire goes with the others; this connection is out of step now.
        m_session.Abort();
        // Releases the mail on the wire before the whole queue is given up.
        connectionGone();
    }
    m_queue.GiveUpAll(reason);
}

QStringList smpt::SplitRecipients(const QString& m_recipients) {
    return MailComposer::SplitRecipients(m_recipients);
}

QString smpt::BlankLineBreaks(QString text) {
    return MailComposer::BlankLineBreaks(std::move(text));
}

QByteArray smpt::DotStuffed(const QString& m_message) {
    return SmtpMessage::DotStuffed(m_message.toUtf8());
}

// Forgets any old transaction, as a leftover busy flag would keep the first mail on the new
// connection from starting. Telling the queue about a mail that was cut off is the task of
// connectionGone.
void smpt::startConnect() {
    m_transaction.Abandon();
    m_session.Reopen();
}

void smpt::onRetryDue(MailQueue::Retry retry) {
    if (retry == MailQueue::Retry::Reconnect ||
        (retry == MailQueue::Retry::Resume && !Connected())) {
        // An attempt may already be under way, and Reopen would abort it.
        if (!Connected() && !m_session.Connecting())
            startConnect();
    } else if (retry == MailQueue::Retry::Resume) {
        startNextMail();
    }
}

void smpt::SessionOpened() {
    m_queue.ConnectionOpened();
    Q_EMIT ConnectionMade();
}

void smpt::SessionReady() {
    m_queue.ClearWaitReason();
    startNextMail();
}

void smpt::SessionReply(const SmtpReply& reply) {
    switch (m_transaction.OnReply(reply)) {
        case SmtpTransaction::Outcome::Delivered:
            Q_EMIT MailDelivered();
            // A slot of MailDelivered may have called SendMail and so started the next mail;
            // startNextMail then finds the transaction busy and returns.
            startNextMail();
            break;
        case SmtpTransaction::Outcome::Idle:
            startNextMail();
            break;
        case SmtpTransaction::Outcome::Continues:
            break;
    }
}

// The cause is recorded first, then the transaction is released, then ConnectionLost is emitted,
// and last the reconnect is arranged. A slot of ConnectionLost thus finds the transaction no
// longer busy.
void smpt::SessionEnded(const SmtpSession::End& end) {
    using Kind = SmtpSession::EndKind;
    switch (end.kind) {
        case Kind::NoAddress:
            m_report.Error(end.code, end.text);
            break;
        case Kind::Dropped:
            m_queue.SetWaitReason(end.text);
            m_report.Error(end.code, end.text);
            break;
        case Kind::ServerClosing:
            m_queue.SetWaitReason(end.reason);
            m_report.Error(end.code, end.text);
            break;
        case Kind::ClosedByServer:
            // A plain close by the server is remembered but not reported as an error.
            m_report.Remember(end.text);
            m_queue.SetWaitReason(end.text);
            break;
    }
    connectionGone();
    if (end.kind == Kind::ServerClosing || end.kind == Kind::ClosedByServer)
        Q_EMIT ConnectionLost();
    scheduleReconnect();
}

// Abandon returns true just once for a mail on the wire, so a second call does not report the same
// mail as cut off again.
void smpt::connectionGone() {
    m_queue.ConnectionBroke(m_transaction.Abandon());
}

void smpt::scheduleReconnect() {
    // A slot called while the end was reported may already have opened a new connection.
    if (Connected() || m_session.Connecting())
        return;
    // True asks for a connection at once; a delayed one comes through onRetryDue.
    if (m_queue.ScheduleReconnect())
        startConnect();
}

// The one gate to Begin, which may be called at any moment: it returns unless the session is
// ready, the transaction is free, a mail is queued and no retry delay is running.
void smpt::startNextMail() {
    if (!m_session.Ready() || m_transaction.Busy() || m_queue.Empty() || m_queue.RetryPending())
        return;
    m_transaction.Begin();
}
