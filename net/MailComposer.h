#pragma once

#include <cstdint>
#include <functional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "net/OutgoingMail.h"

// Turns what SendMail is handed into the envelope and the text that go on the wire.
// The clock gives the "Date:" header.
class MailComposer {
  public:
    static constexpr int MaxRecipients = 100;
    using Clock = std::function<QDateTime()>;

    explicit MailComposer(Clock clock);

    // The addresses of a recipient text, sorted by what becomes of them.
    struct Recipients {
        QStringList fit;      // go into the envelope, in list order
        QStringList unfit;    // cannot stand between "RCPT TO:<" and ">"
        QStringList dropped;  // beyond MaxRecipients
    };
    static Recipients SortRecipients(const QString& m_recipients);
    // Why an unfit address is refused.
    static QString UnfitReason();

    // `machineName` goes into the envelope sender and the Message-ID.
    OutgoingMail Compose(const QString& m_sender, const QStringList& recipients,
                         const QString& m_header, uint8_t m_priority, const QString& m_message,
                         const QString& machineName) const;

    // Splits a recipient text: blanks and commas never belong to an address; a
    // comma, and the last character of the text, end an address (an empty one
    // too). Returns every address, even beyond the capacity of one mail.
    static QStringList SplitRecipients(const QString& m_recipients);
    // CR and LF in header values become blanks, so no header or command can be injected.
    static QString BlankLineBreaks(QString text);
    // What may not stand between "RCPT TO:<" and ">": a '>' or a blank would let the address
    // add ESMTP parameters of its own (NOTIFY=NEVER, SIZE=1), a control character end the
    // command.
    static bool FitsTheEnvelope(const QString& address);

  private:
    Clock m_clock;
};
