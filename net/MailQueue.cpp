#include "net/MailQueue.h"

#include <algorithm>
#include <utility>

MailQueue::MailQueue(IRetryTimer& timer, MailReport& report, RetryDue due)
    : m_timer(timer), m_report(report), m_due(std::move(due)) {}

void MailQueue::SetRetryDelays(std::vector<int> milliseconds) {
    m_retryDelays = std::move(milliseconds);
}

bool MailQueue::Add(OutgoingMail mail) {
    if (!m_mails.empty() && Bytes() + mail.text.size() > MaxPendingBytes) {
        m_report.Error(ErrQueueFull,
                       QStringLiteral("%1 mails (%2 MiB) already wait for the mail server %3, the "
                                      "most that may wait")
                           .arg(m_mails.size())
                           .arg(static_cast<double>(Bytes()) / (1024 * 1024), 0, 'f', 1)
                           .arg(m_server));
        return false;
    }
    m_mails.push_back(std::move(mail));
    return true;
}

qsizetype MailQueue::Bytes() const {
    qsizetype bytes = 0;
    for (const OutgoingMail& mail : m_mails)
        bytes += mail.text.size();
    return bytes;
}

QString MailQueue::droppedAfter(int attempts) const {
    return QStringLiteral("A mail was given up after %1 attempts to send it to the mail server %2.")
        .arg(attempts)
        .arg(m_server);
}

void MailQueue::ConnectionBroke(bool mailOnWire) {
    if (!mailOnWire || m_mails.empty() || m_mails.front().attempts < MaxAttempts)
        return;
    const int attempts = m_mails.front().attempts;
    // The reason quotes what broke the connection, taken before the error
    // below becomes the last one.
    const QString reason =
        QStringLiteral("the connection to the mail server %1 broke off %2 times (%3)")
            .arg(m_server)
            .arg(attempts)
            .arg(m_report.LastError());
    m_report.Error(ErrMailDropped, droppedAfter(attempts));
    GiveUpFront(reason);
}

bool MailQueue::ScheduleReconnect() {
    if (m_mails.empty())
        return false;
    if (m_deliveredHere) {
        // A connection that delivered and was then closed is no failure: go on at once.
        m_deliveredHere = false;
        m_reconnects = 0;
        return true;
    }
    if (m_reconnects >= static_cast<int>(m_retryDelays.size())) {
        const int attempts = m_reconnects + 1;
        m_reconnects = 0;
        std::deque<OutgoingMail> mails;
        mails.swap(m_mails);
        const QString reason = QStringLiteral(
                                   "no connection to the mail server %1 served it in "
                                   "%2 attempts (%3)")
                                   .arg(m_server)
                                   .arg(attempts)
                                   .arg(m_report.LastError());
        m_report.Error(ErrMailDropped,
                       QStringLiteral("%1 mail(s) not sent: %2.").arg(mails.size()).arg(reason));
        for (const OutgoingMail& mail : mails)
            m_report.GivenUp(mail.recipients, reason);
        return false;
    }
    wait(Retry::Reconnect, m_retryDelays[static_cast<size_t>(m_reconnects++)]);
    return false;
}

void MailQueue::RetryFront(const QString& reason) {
    const int attempts = m_mails.front().attempts;
    if (attempts >= MaxAttempts) {
        m_report.Error(ErrMailDropped, droppedAfter(attempts));
        GiveUpFront(QStringLiteral("%1 (%2 attempts)").arg(reason).arg(attempts));
    } else {
        wait(Retry::Resume, retryDelay(attempts - 1));
    }
}

void MailQueue::GiveUpFront(const QString& reason) {
    const OutgoingMail mail = std::move(m_mails.front());
    m_mails.pop_front();
    m_report.GivenUp(mail.recipients, reason);
}

void MailQueue::Delivered(QStringList later) {
    m_waitReason.clear();
    m_deliveredHere = true;
    m_reconnects = 0;
    OutgoingMail mail = std::move(m_mails.front());
    m_mails.pop_front();
    if (!later.isEmpty()) {
        // The addresses refused for now get the mail in a later try.
        mail.recipients = std::move(later);
        m_mails.push_front(std::move(mail));
        RetryFront(m_report.LastError());
    }
}

void MailQueue::GiveUpAll(const QString& reason) {
    // What kept the mails waiting (a 421, a refusal for now, a broken connection) is the news;
    // the caller's reason only says when they were given up.
    QString why = m_waitReason;
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    const QString said = why.isEmpty() ? reason : why + QStringLiteral("; ") + reason;
    std::deque<OutgoingMail> mails;
    mails.swap(m_mails);
    for (const OutgoingMail& mail : mails) {
        m_report.Error(ErrMailDropped, QStringLiteral("A mail to %1 was given up: %2.")
                                           .arg(MailReport::RecipientText(mail.recipients), said));
        m_report.GivenUp(mail.recipients, said);
    }
}

void MailQueue::CancelRetry() {
    m_timer.Stop();
    m_retry = Retry::None;
}

void MailQueue::RetryNow() {
    if (m_retry == Retry::None)
        return;
    m_timer.Stop();
    retryDue();
}

void MailQueue::wait(Retry retry, int milliseconds) {
    m_retry = retry;
    m_timer.Start(milliseconds, [this] { retryDue(); });
}

void MailQueue::retryDue() {
    const Retry retry = std::exchange(m_retry, Retry::None);
    if (m_due)
        m_due(retry);
}

int MailQueue::retryDelay(int index) const {
    if (m_retryDelays.empty())
        return 0;
    const auto last = static_cast<int>(m_retryDelays.size()) - 1;
    return m_retryDelays[static_cast<size_t>(std::clamp(index, 0, last))];
}
