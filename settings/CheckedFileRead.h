#pragma once

#include <QByteArray>
#include <QString>

#include "fileio/CheckedRead.h"

// The checked reader of fileio/CheckedRead.h for Qt callers: the whole of a
// regular file of at most maxBytes into *bytes. Fault::None on success,
// otherwise *reason says why ("is a FIFO, not a regular file"), without the
// file's name, so that each caller can say it in its own words.
CheckedRead::Fault ReadFileChecked(const QString& path, qint64 maxBytes, QByteArray* bytes,
                                   QString* reason);
