#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "engine/IMailSender.h"
#include "net/IRetryTimer.h"
#include "net/MailReport.h"
#include "net/OutgoingMail.h"

// The mails handed over and not yet delivered, and the rules for waiting and giving up:
// when to connect again, when to try a mail again, when a mail or all of them are lost.
// It knows no socket: it keeps the count, starts the waits on its timer and says when
// one is over; the sender makes the connection or begins the mail.
class MailQueue {
  public:
    // Not a socket error: a mail was given up.
    static constexpr int16_t ErrMailDropped = 19996;
    // Not a socket error: too many mails wait already; the new one is refused.
    static constexpr int16_t ErrQueueFull = IMailSender::ErrQueueFull;
    // Each waiting mail holds the whole result table, so what waits has a limit in
    // bytes: small enough that a normal server takes all of it within the 10 s the
    // end of the program waits. A mail is always taken when nothing else waits.
    static constexpr qsizetype MaxPendingBytes = 8 * 1024 * 1024;
    // Tries of one mail: the first and the retries after a broken connection or a
    // refusal for now (4xx). A permanent refusal (5xx) is never retried.
    static constexpr int MaxAttempts = 4;

    enum class Retry { None, Reconnect, Resume };
    // Called when a wait is over: Reconnect asks for a new connection, Resume for the
    // first mail to be tried again.
    using RetryDue = std::function<void(Retry)>;

    MailQueue(IRetryTimer& timer, MailReport& report, RetryDue due);

    // The server the texts name.
    void SetServerName(const QString& name) { m_server = name; }
    // Waits before the reconnects after a connection that failed or delivered
    // nothing, and before the retries of a mail refused for now: 1 s, 5 s, 30 s.
    // When they are used up, the waiting mails are given up.
    void SetRetryDelays(std::vector<int> milliseconds);

    // False (and ErrQueueFull raised) when the mail would take what waits beyond MaxPendingBytes.
    bool Add(OutgoingMail mail);
    bool Empty() const { return m_mails.empty(); }
    int Size() const { return static_cast<int>(m_mails.size()); }
    qsizetype Bytes() const;
    OutgoingMail& Front() { return m_mails.front(); }
    // The first mail goes without a word: each of its recipients was reported already.
    void DropFront() { m_mails.pop_front(); }

    // Why the mails still wait: the server's last refusal or close, or the connection's
    // fault. Cleared once a connection is ready or a mail went out.
    void SetWaitReason(const QString& reason) { m_waitReason = reason; }
    void ClearWaitReason() { m_waitReason.clear(); }

    // A connection is made afresh on request, not as a retry: the count of reconnects starts over.
    void ResetBackOff() { m_reconnects = 0; }
    void ConnectionOpened() { m_deliveredHere = false; }
    // The connection went. A mail that was on the wire and has had all its attempts is given up.
    void ConnectionBroke(bool mailOnWire);
    // After a connection that ended while mails wait: true when the next one is to be made at
    // once (this one delivered). Otherwise a Reconnect falls due later, or, when the waits are
    // used up, every waiting mail is given up.
    bool ScheduleReconnect();

    // The first mail was refused for now: it is tried again after a wait, or given up after
    // its last attempt.
    void RetryFront(const QString& reason);
    void GiveUpFront(const QString& reason);
    // The first mail went out; `later` (refused for now) get it in a try of its own.
    void Delivered(QStringList later);
    // Every waiting mail, each with what kept it waiting followed by `reason`.
    void GiveUpAll(const QString& reason);

    bool RetryPending() const { return m_retry != Retry::None; }
    void CancelRetry();
    // The wait is cut short: what falls due is done now.
    void RetryNow();

  private:
    void wait(Retry retry, int milliseconds);
    void retryDue();
    int retryDelay(int index) const;
    QString droppedAfter(int attempts) const;

    IRetryTimer& m_timer;
    MailReport& m_report;
    RetryDue m_due;
    std::deque<OutgoingMail> m_mails;
    std::vector<int> m_retryDelays{1000, 5000, 30000};
    Retry m_retry = Retry::None;
    int m_reconnects = 0;          // reconnects since a connection last delivered
    bool m_deliveredHere = false;  // the current connection delivered a mail
    QString m_server;
    QString m_waitReason;
};
