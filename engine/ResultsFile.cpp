/*
 * Builds the results text: head lines first, then one line per table row, each ended by CR LF. The
 * head comes from one template that feeds a sink, so the text in memory and the file on disk share
 * it. The rows do not: the text takes RowLine, the file ResultRowWriter, and a change of row
 * format must keep both in step. The disk path opens a WholeFile, writes it in blocks and commits
 * last.
 */
#include "engine/ResultsFile.h"

#include <string>

#include <QLocale>
#include <QStringList>

#include "engine/ResultRowWriter.h"
#include "engine/ResultTableModel.h"
#include "settings/FixedText.h"

// The time pattern has no AM/PM mark, so the hours run from 00 to 23 whatever the locale; only the
// date part varies with it.
QString GeneralDateTimeText(const QDateTime& dateTime) {
    return QLocale().toString(dateTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           dateTime.time().toString(QStringLiteral("hh:mm:ss"));
}

// Profile "A/B " at 14:07:09 gives "A_B", the date and "140709.txt", parted by blanks.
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

// Hands every line of the file above the rows, in order and without its
// line end, to sink.
template <class Sink>
void ForEachHeadLine(const ResultsHeader& header, const ResultTableModel& table,
                     const QDateTime& now, Sink&& sink) {
    const QString title = QStringLiteral("KAVELIN Log File , ") + GeneralDateTimeText(now);
    sink(title);
    // The underline is measured from the title, whose length changes with the locale's date
    // format.
    sink(QString(title.size(), QLatin1Char('=')));
    sink(QString());
    sink(QStringLiteral("Active Profile : ") + header.activeProfile);
    sink(QStringLiteral("QManager       : ") + header.queueManager);
    sink(QStringLiteral("Sender Queue   : ") + header.senderQueue);
    sink(QStringLiteral("Reciever Queue : ") + header.recieverQueue);
    sink(QStringLiteral("Wait Interval  : ") + QString::number(header.measureWaitInterval));
    // Without a library text the line is left out altogether, so everything below it moves up by
    // one.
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
}

// The file is written in blocks of about this size: few system calls, and a
// table of millions of rows never exists a second time as one text in memory.
constexpr size_t kWriteBlock = 1 << 20;

}  // namespace

QString ResultsFileText(const ResultsHeader& header, const ResultTableModel& table,
                        const QDateTime& now) {
    QString text;
    const auto line = [&text](const QString& l) {
        text += l;
        text += QStringLiteral("\r\n");
    };
    ForEachHeadLine(header, table, now, line);
    for (int row = 0; row < table.RowCount(); ++row)
        line(table.RowLine(row));
    return text;
}

bool WriteResultsFile(const QString& fileName, const ResultsHeader& header,
                      const ResultTableModel& table, const QDateTime& now, QString* error,
                      WholeFile::Mode mode, QString* writtenPath) {
    WholeFile file(fileName, mode);
    bool written = file.Open();
    std::string block;
    // The size is checked only after a row is appended, so the extra room takes the row that
    // passes the limit; a longer one merely makes the string grow.
    block.reserve(kWriteBlock + 4096);
    ForEachHeadLine(header, table, now, [&](const QString& line) {
        const QByteArray bytes = line.toUtf8();
        block.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        block.append("\r\n", 2);
    });
    ResultRowWriter rows(table);
    // A failed open or write ends the loop at once.
    for (int row = 0; row < table.RowCount() && written; ++row) {
        rows.Append(row, block);
        block.append("\r\n", 2);
        if (block.size() >= kWriteBlock) {
            written = file.Write(block.data(), static_cast<qsizetype>(block.size()));
            block.clear();  // keeps the reserved room
        }
    }
    // Writes what is left below one block, with an empty table just the head. Commit is reached
    // only when every write before it succeeded.
    written = written && file.Write(block.data(), static_cast<qsizetype>(block.size())) &&
              file.Commit();
    if (error)
        *error = file.Error();
    // On failure *writtenPath keeps its old value.
    if (written && writtenPath)
        *writtenPath = file.Path();
    return written;
}
