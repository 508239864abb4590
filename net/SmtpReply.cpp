/*
 * Joins a reply's code and lines into one line.
 */
#include "net/SmtpReply.h"

QString SmtpReply::text() const {
    const QString prefix = code > 0 ? QString::number(code) + u' ' : QString();
    return prefix + lines.join(u' ');
}
