#include "net/MailReport.h"

#include <utility>

MailReport::MailReport(Sinks sinks) : m_sinks(std::move(sinks)) {}

void MailReport::Error(int16_t code, const QString& text) {
    m_lastError = text;
    if (m_sinks.error)
        m_sinks.error(code, text);
}

void MailReport::Remember(const QString& text) {
    m_lastError = text;
}

void MailReport::GivenUp(const QStringList& recipients, const QString& reason) {
    if (m_sinks.givenUp)
        m_sinks.givenUp(RecipientText(recipients), reason);
}

QString MailReport::RecipientText(const QStringList& recipients) {
    QStringList shown;
    for (const QString& address : recipients)
        shown << (address.isEmpty() ? QStringLiteral("<>") : address);
    return shown.join(QStringLiteral(", "));
}
