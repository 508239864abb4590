/*
 * Builds the body and the subject of the response-time mail purely from the values passed in;
 * nothing is kept between calls. The body's lines are gathered in one list, the fixed head first
 * and the table rows after it, and joined at the end, so the line break is set in one place. Names
 * from the settings and the profile are trimmed and go through PrintableText, while statistics and
 * table texts are taken as given.
 */
#include "engine/NotificationText.h"

#include <QStringList>

#include "engine/ResultTableModel.h"
#include "engine/ResultsFile.h"
#include "settings/ForeignText.h"

QString NotificationMessage(const QDateTime& now, const AppSettings& settings,
                            const ProfileSettings& profile, const QString& minText,
                            const QString& maxText, const QString& averageText,
                            const ResultTableModel& table) {
    // Made before the list because the underline takes its length from it.
    const QString first =
        QStringLiteral("KAVELIN Notification Message , ") + GeneralDateTimeText(now);
    QStringList lines = {
        first,
        QString(first.size(), QLatin1Char('=')),
        QString(),
        QStringLiteral("Active Profile     : ") + PrintableText(settings.ActiveProfile.trimmed()),
        QStringLiteral("QManager           : ") + PrintableText(profile.QueueManager.trimmed()),
        QStringLiteral("Sender Queue       : ") + PrintableText(profile.SenderQueue.trimmed()),
        QStringLiteral("Reciever Queue     : ") + PrintableText(profile.RecieverQueue.trimmed()),
        QStringLiteral("Wait Interval      : %1 ms").arg(profile.MeasureWaitInterval),
        QStringLiteral("Notification Value : %1 ms").arg(profile.ResponseLimit),
        QString(),
        QStringLiteral("Statistics"),
        QStringLiteral("  Min Value : ") + minText,
        QStringLiteral("  Max Value : ") + maxText,
        QStringLiteral("  Average   : ") + averageText,
        QString(50, QLatin1Char('-')),
        QString(),
        table.HeaderTexts().join(QStringLiteral(", ")),
    };
    // An empty table adds nothing, so the body then ends with the column headings.
    for (int row = 0; row < table.RowCount(); ++row)
        lines << table.RowLine(row);
    // join puts breaks only between lines; the last one gets its own below.
    QString body = lines.join(QStringLiteral("\r\n"));
    body += QStringLiteral("\r\n");
    return body;
}

QString NotificationHeader(const ProfileSettings& profile) {
    // A line break in the subject would end the header and start one of the profile's own.
    return QStringLiteral("Responstime Notification for [") +
           PrintableText(profile.EMailSubject.trimmed()) + QLatin1Char(']');
}
