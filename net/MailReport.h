#pragma once

#include <cstdint>
#include <functional>

#include <QString>
#include <QStringList>

// Where every piece of the mail sender tells what went wrong and which mails are lost.
// The last error is kept: later reasons quote it ("... 4 attempts (Connection refused)").
class MailReport {
  public:
    struct Sinks {
        std::function<void(int16_t code, const QString& text)> error;
        // `recipients` as RecipientText shows them.
        std::function<void(const QString& recipients, const QString& reason)> givenUp;
    };

    explicit MailReport(Sinks sinks);

    void Error(int16_t code, const QString& text);
    // Becomes the last error without being raised: news that is no fault of its own.
    void Remember(const QString& text);
    void GivenUp(const QStringList& recipients, const QString& reason);
    const QString& LastError() const { return m_lastError; }

    // The recipients as a message shows them; the empty address as "<>".
    static QString RecipientText(const QStringList& recipients);

  private:
    Sinks m_sinks;
    QString m_lastError;
};
