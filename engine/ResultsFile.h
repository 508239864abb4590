#pragma once

#include <cstdint>

#include <QDateTime>
#include <QString>

#include "settings/WholeFile.h"

class ResultTableModel;

// What the results file repeats above the table; every text already trimmed.
struct ResultsHeader {
    QString activeProfile, queueManager, senderQueue, recieverQueue;
    int32_t measureWaitInterval = 0;
    QString minText, maxText, averageText;
    // Set only when the built-in queue manager serves; adds the line
    // "MQ Library     : " + text after the wait interval.
    QString mqLibrary;
};

// Writes header and table as UTF-8 with CR LF, whole or not at all (see
// WholeFile). On failure returns false and sets *error to the file name and
// the reason; the old file stays. In NewName mode an existing file is never
// replaced and *writtenPath gets the name taken.
bool WriteResultsFile(const QString& fileName, const ResultsHeader& header,
                      const ResultTableModel& table, const QDateTime& now, QString* error,
                      WholeFile::Mode mode = WholeFile::Mode::Replace,
                      QString* writtenPath = nullptr);

// The whole file text, as WriteResultsFile writes it.
QString ResultsFileText(const ResultsHeader& header, const ResultTableModel& table,
                        const QDateTime& now);

// Trimmed profile + " " + YYYY-MM-DD + " " + hhmmss + ".txt".
QString ProposedResultsFileName(const QString& activeProfile, const QDateTime& now);
// A profile name made fit to stand inside one file name: a "/" (or NUL) would
// lead the file into another folder, so each becomes "_".
QString FileNamePart(const QString& profileName);

// The locale's short date + " " + hh:mm:ss.
QString GeneralDateTimeText(const QDateTime& dateTime);
