/*
 * Builds the results text, made of a title, the run's settings, the statistics and one line per
 * table row, and writes it to disk. ResultsFileText and WriteResultsFile both draw their lines
 * from ForEachLine and add CR LF themselves, so the two cannot drift apart in content. When
 * writing, the lines are gathered as UTF-8 in a chunk and passed on to a WholeFile, which is
 * committed only after every write has succeeded.
 */
#include "engine/ResultsFile.h"

#include <QLocale>
#include <QStringList>

#include "engine/ResultTableModel.h"
#include "settings/FixedText.h"

QString GeneralDateTimeText(const QDateTime& dateTime) {
    // Only the date follows the default locale; the time is a fixed 24-hour pattern.
    return QLocale().toString(dateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           dateTime.time().toString(QStringLiteral("hh:mm:ss"));
}

// The time has no colons: 03:04:05 becomes 030405. Only the profile part needs FileNamePart, as
// the rest holds no separator.
QString ProposedResultsFileName(const QString& activeProfile, const QDateTime& now) {
    // Blanks only, like every reader of the fixed-width settings.
    return FileNamePart(TrimBlanks(activeProfile)) + QLatin1Char(' ') +
           now.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("hhmmss")) + QStringLiteral(".txt");
}

QString FileNamePart(const QString& profileName) {
    QString part = profileName;
    part.replace(QLatin1Char('/'), QLatin1Char('_'));
    part.replace(QChar(u'\0'), QLatin1Char('_'));
    return part;
}

namespace {

// Hands every line of the file, in order and without its line end, to sink.
template <class Sink>
void ForEachLine(const ResultsHeader& header, const ResultTableModel& table, const QDateTime& now,
                 Sink&& sink) {
    const QString title = QStringLiteral("KAVELIN Log File , ") + GeneralDateTimeText(now);
    sink(title);
    // Sized from the title, whose length varies with the locale's date.
    sink(QString(title.size(), QLatin1Char('=')));
    sink(QString());
    sink(QStringLiteral("Active Profile : ") + header.activeProfile);
    sink(QStringLiteral("QManager       : ") + header.queueManager);
    sink(QStringLiteral("Sender Queue   : ") + header.senderQueue);
    sink(QStringLiteral("Reciever Queue : ") + header.recieverQueue);
    sink(QStringLiteral("Wait Interval  : ") + QString::number(header.measureWaitInterval));
    if (!header.mqLibrary.isEmpty())
        sink(QStringLiteral("MQ Library     : ") + header.mqLibrary);
    sink(QString());
    sink(QStringLiteral("Statistics"));
    sink(QStringLiteral("  Min Value : ") + header.minText);
    sink(QStringLiteral("  Max Value : ") + header.maxText);
    sink(QStringLiteral("  Average   : ") + header.averageText);
    sink(QString(40, QLatin1Char('-')));
    sink(QString());
    sink(table.HeaderTexts().join(QStringLiteral(", ")));
    for (int row = 0; row < table.RowCount(); ++row)
        sink(table.RowLine(row));
}

// Lines are encoded and written in chunks of about this size, so a table of
// millions of rows never exists a second time as one text in memory.
constexpr qsizetype kWriteChunk = 1 << 16;

}  // namespace

QString ResultsFileText(const ResultsHeader& header, const ResultTableModel& table,
                        const QDateTime& now) {
    QString text;
    ForEachLine(header, table, now, [&text](const QString& line) {
        text += line;
        text += QStringLiteral("\r\n");
    });
    return text;
}

bool WriteResultsFile(const QString& fileName, const ResultsHeader& header,
                      const ResultTableModel& table, const QDateTime& now, QString* error,
                      WholeFile::Mode mode, QString* writtenPath) {
    WholeFile file(fileName, mode);
    bool written = file.Open();
    QByteArray chunk;
    // The extra room takes the line that carries the chunk past its limit, so a usual line causes
    // no reallocation.
    chunk.reserve(kWriteChunk + 1024);
    ForEachLine(header, table, now, [&](const QString& line) {
        // ForEachLine cannot be stopped midway, so after a failed open or write the remaining
        // lines are passed over.
        if (!written)
            return;
        chunk += line.toUtf8();
        chunk += "\r\n";
        if (chunk.size() >= kWriteChunk) {
            written = file.Write(chunk);
            chunk.resize(0);  // keeps the reserved room
        }
    });
    // Writes the last, partly filled chunk. The order matters: Commit is not reached if anything
    // before it failed.
    written = written && file.Write(chunk) && file.Commit();
    if (error)
        *error = file.Error();
    // On failure *writtenPath is left as it was.
    if (written && writtenPath)
        *writtenPath = file.Path();
    return written;
}
