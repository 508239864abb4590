#pragma once

#include <cstdint>
#include <stdexcept>

#include <QString>

// A fault while handing a mail over (not a refusal by the server).
class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The notification mail sender (the smpt component implements it).
class IMailSender {
public:
    virtual ~IMailSender() = default;
    // True when the connection attempt was started.
    virtual bool ConnectMailSrv(const QString& MailSrv, uint16_t port) = 0;
    // True when the mail was accepted for sending. May throw MailError.
    virtual bool SendMail(const QString& m_sender, const QString& m_recipients,
                          const QString& m_header, uint8_t m_priority,
                          const QString& m_message) = 0;
};
