/*
 * Quotes words for the shell and escapes commands for cron; a crontab line needs the cron step
 * last, over the quoted command.
 */
#include "scheduling/ShellQuote.h"

QString ShellQuote(const QString& word) {
    QString out = QStringLiteral("'");
    for (const QChar c : word) {
        // For example, it's becomes 'it'\''s'.
        if (c == QLatin1Char('\''))
            out += QLatin1String("'\\''");
        else
            out += c;
    }
    return out + QLatin1Char('\'');
}

QString CronEscape(const QString& command) {
    QString out;
    out.reserve(command.size());
    for (const QChar c : command) {
        if (c == QLatin1Char('%') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}
