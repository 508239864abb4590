#include "engine/ResultsFile.h"

#include <QLocale>
#include <QSaveFile>
#include <QStringList>

#include "engine/ResultTableModel.h"
#include "settings/FixedText.h"

QString GeneralDateTimeText(const QDateTime& dateTime) {
    return QLocale().toString(dateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           dateTime.time().toString(QStringLiteral("hh:mm:ss"));
}

QString ProposedResultsFileName(const QString& activeProfile, const QDateTime& now) {
    // Blanks only, like every reader of the fixed-width settings.
    return FixedText<0>::trimBlanks(activeProfile) + QLatin1Char(' ') +
           now.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("hhmmss")) + QStringLiteral(".txt");
}

QString ResultsFileText(const ResultsHeader& header, const ResultTableModel& table,
                        const QDateTime& now) {
    QStringList lines;
    const QString title = QStringLiteral("KAVELIN Log File , ") + GeneralDateTimeText(now);
    lines << title << QString(title.size(), QLatin1Char('=')) << QString();
    lines << QStringLiteral("Active Profile : ") + header.activeProfile
          << QStringLiteral("QManager       : ") + header.queueManager
          << QStringLiteral("Sender Queue   : ") + header.senderQueue
          << QStringLiteral("Reciever Queue : ") + header.recieverQueue
          << QStringLiteral("Wait Interval  : ") + QString::number(header.measureWaitInterval);
    if (!header.mqLibrary.isEmpty())
        lines << QStringLiteral("MQ Library     : ") + header.mqLibrary;
    lines << QString() << QStringLiteral("Statistics")
          << QStringLiteral("  Min Value : ") + header.minText
          << QStringLiteral("  Max Value : ") + header.maxText
          << QStringLiteral("  Average   : ") + header.averageText << QString(40, QLatin1Char('-'))
          << QString();
    lines << table.HeaderTexts().join(QStringLiteral(", "));
    for (int row = 0; row < table.RowCount(); ++row)
        lines << table.RowLine(row);

    QString text = lines.join(QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    return text;
}

bool WriteResultsFile(const QString& fileName, const ResultsHeader& header,
                      const ResultTableModel& table, const QDateTime& now, QString* error) {
    auto fail = [&](const QString& reason) {
        if (error)
            *error = fileName + QStringLiteral(": ") + reason;
        return false;
    };
    if (fileName.isEmpty())
        return fail(QStringLiteral("no file name given"));

    // The old file stays whole until the new one is complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = ResultsFileText(header, table, now).toUtf8();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    if (error)
        error->clear();
    return true;
}
