#pragma once

#include <cstdint>

#include <QByteArray>
#include <QString>

// What a mail transaction needs of the connection it runs on.
class ISmtpChannel {
  public:
    virtual ~ISmtpChannel() = default;
    // Goes out once the reply to the command before has been read; the reply comes back
    // to the transaction.
    virtual void Send(const QByteArray& command) = 0;
    // "MAIL", "RCPT", "DATA", "CONT", "EDOT", or "HELO" when the connection is idle again.
    virtual void SetProtocolState(const QString& state) = 0;
    // Closes a connection whose replies are out of step with the commands.
    virtual void Drop(int16_t code, const QString& text) = 0;
};
