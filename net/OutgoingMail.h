#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One mail as it waits for the server: composed once, sent as often as it is tried.
struct OutgoingMail {
    QString envelopeSender;
    QStringList recipients;  // in list order; RCPT goes from the last to the first
    QByteArray text;         // header lines, blank line, stuffed body, CR LF
    int attempts = 0;        // transactions begun for it
};
