/*
 * Decides whether a measured point is due a mail, hands it to the mail sender and tells the rows,
 * the status text, the feed and mailFailed what came of it. Notify sends only while MailAvailable
 * is set, which Connect does once the sender accepts the server. The sender reports back through
 * two callbacks, and inSend_ tells them whether a Send started by Notify is still running: an
 * error then becomes that mail's reason, and a given-up mail waits in heldRows_.
 */
#include "engine/Notifier.h"

#include <exception>
#include <utility>

#include "engine/IMailSender.h"
#include "engine/IMainView.h"
#include "engine/NotificationText.h"
#include "engine/ProcessState.h"
#include "engine/SettingsSession.h"
#include "engine/TelemetryFeed.h"

Notifier::Notifier(IMailSender* mail, IMainView& view, const SettingsSession& session,
                   ProcessState& state, TelemetryFeed& feed, Rows rows, Body body)
    : mail_(mail),
      view_(view),
      session_(session),
      state_(state),
      feed_(feed),
      rows_(std::move(rows)),
      body_(std::move(body)) {
    // Both callbacks capture this, so the destructor has to take them off again.
    if (mail_) {
        mail_->SetListener({[this](int16_t code, const QString& text) { OnMailError(code, text); },
                            [this](const QString& recipients, const QString& reason) {
                                OnMailGivenUp(recipients, reason);
                            }});
    }
}

Notifier::~Notifier() {
    // The sender may outlive the notifier (and still give mails up).
    if (mail_)
        mail_->SetListener({});
}

void Notifier::Connect() {
    if (!mail_)
        return;
    const AppSettings& s = session_.Settings();
    // Only a true result sets MailAvailable, and nothing in this class clears it.
    try {
        if (mail_->ConnectMailSrv(s.SMTPServer.trimmed(), static_cast<uint16_t>(s.PortNumber)))
            state_.MailAvailable = true;
    } catch (const std::exception&) {
        // A mail server that cannot be reached leaves MailAvailable as it was.
    }
}

// A MailError from the sender passes through to the caller; Notify catches it, and any other
// caller has to do so itself.
bool Notifier::Send() {
    if (!mail_)
        return false;
    const ProfileSettings& p = session_.Profile();
    const QString body = body_();
    return mail_->SendMail(QStringLiteral("KAVELIN"), p.EMail.trimmed(), NotificationHeader(p), 1,
                           body);
}

// The returned text is empty unless the sender refused the mail with a reason or dropped it at its
// limit. A thrown MailError or a refusal without text still gets a row, but no mailFailed.
QString Notifier::Notify(uint32_t responseMs) {
    const ProfileSettings& p = session_.Profile();
    // The limit itself is not yet over: with a limit of 500, a response of 500 ms sends nothing
    // and 501 ms does.
    if (!p.EnableEMailNotification || !state_.MailAvailable ||
        static_cast<int64_t>(responseMs) <= p.ResponseLimit)
        return QString();
    inSend_ = true;
    // Cleared for each mail, because OnMailError keeps a reason only while the text is empty.
    sendErrorCode_ = 0;
    sendErrorText_.clear();
    bool sent = false;
    QString thrown;
    bool threw = false;
    try {
        sent = Send();
    } catch (const MailError& e) {
        threw = true;
        thrown = QString::fromUtf8(e.what());
    }
    inSend_ = false;
    const QString recipients = p.EMail.trimmed();
    QString failure;
    if (threw) {
        rows_(QStringLiteral("Send notification mail failed: ") + thrown);
    } else if (sent) {
        rows_(QStringLiteral("Email notification sent to : ") + p.EMail.full());
    } else if (sendErrorCode_ == IMailSender::ErrQueueFull) {
        // The waiting-mail limit drops this one: said as such, not as a failure to send.
        failure = QStringLiteral("Email notification to ") + recipients +
                  QStringLiteral(" dropped : ") + sendErrorText_;
    } else if (!sendErrorText_.isEmpty()) {
        failure = QStringLiteral("Email notification to ") + recipients +
                  QStringLiteral(" failed : ") + sendErrorText_;
    } else {
        rows_(QStringLiteral("Send notification mail failed!"));
    }
    if (!failure.isEmpty()) {
        rows_(failure);
        Q_EMIT mailFailed(failure);
    }
    // The list is emptied as it is taken, so each held text is written once and the next mail
    // starts with none.
    for (const QString& text : std::exchange(heldRows_, {}))
        rows_(text);
    // "sent": handed to the sender; a mail it gives up later is "given_up". One the waiting-mail
    // limit leaves out was never refused by anyone: "dropped".
    const bool dropped = !threw && !sent && sendErrorCode_ == IMailSender::ErrQueueFull;
    feed_.Notified(threw     ? QStringLiteral("failed")
                   : sent    ? QStringLiteral("sent")
                   : dropped ? QStringLiteral("dropped")
                             : QStringLiteral("refused"),
                   threw ? thrown : sendErrorText_, responseMs);
    return failure;
}

void Notifier::OnMailError(int16_t code, const QString& text) {
    // The first error text of a Send is kept as its reason; later ones, and those outside Notify's
    // Send, reach only the status text.
    if (inSend_ && sendErrorText_.isEmpty()) {
        sendErrorCode_ = code;
        sendErrorText_ = text;
    }
    view_.SetStatusText(QStringLiteral("Email notification : ") + text);
}

void Notifier::OnMailGivenUp(const QString& recipients, const QString& reason) {
    const QString text = QStringLiteral("Email notification to ") + recipients +
                         QStringLiteral(" failed : ") + reason;
    view_.SetStatusText(text);
    Q_EMIT mailFailed(text);
    if (inSend_)
        heldRows_ << text;  // after the row of the mail being handed over
    else
        rows_(text);
    // The report carries no response time, so 0 is passed.
    feed_.Notified(QStringLiteral("given_up"), reason, 0);
}

bool Notifier::Drain(int timeoutMs) {
    // Without a sender nothing can be waiting, which counts as drained.
    if (!mail_ || mail_->WaitForPendingMails(timeoutMs))
        return true;
    // Dividing by 1000.0 keeps the fraction: 2500 ms reads "after 2.5 s".
    mail_->GiveUpPendingMails(
        QStringLiteral("still waiting for the mail server when the run ended (after %1 s)")
            .arg(timeoutMs / 1000.0));
    return false;
}
