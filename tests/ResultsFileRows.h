#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

// The rows of a results file written by the program: every line after the
// dashes, the empty line and the column line.
inline QStringList ResultRows(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const qsizetype header = lines.indexOf(QString(40, '-'));
    return header < 0 ? QStringList() : lines.mid(header + 3);
}
