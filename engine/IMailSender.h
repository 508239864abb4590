#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include <QString>

// A fault while handing a mail over (not a refusal by the server).
class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the sender tells after the call that handed a mail over (and also
// during it): every error it raises, and every mail it finally gives up.
struct MailListener {
    std::function<void(int16_t code, const QString& text)> error;
    // `recipients` (", " between addresses) will not get the mail; `reason` says why.
    std::function<void(const QString& recipients, const QString& reason)> givenUp;
};

// The notification mail sender (the smpt component implements it).
class IMailSender {
public:
    // Error code of a SendMail refused because too many mails wait already.
    static constexpr int16_t ErrQueueFull = 19995;

    virtual ~IMailSender() = default;
    // True when the connection attempt was started.
    virtual bool ConnectMailSrv(const QString& MailSrv, uint16_t port) = 0;
    // True when the mail was accepted for sending. May throw MailError.
    virtual bool SendMail(const QString& m_sender, const QString& m_recipients,
                          const QString& m_header, uint8_t m_priority,
                          const QString& m_message) = 0;
    // Replaces the listener (an empty one: nobody listens).
    virtual void SetListener(MailListener listener) = 0;
    // Runs the event loop until every mail handed over is delivered or given up,
    // or timeoutMs has passed. True when none is left waiting.
    virtual bool WaitForPendingMails(int timeoutMs) = 0;
    // Gives up every mail still waiting, each reported with `reason`.
    virtual void GiveUpPendingMails(const QString& reason) = 0;
};
