#pragma once

#include <cstdint>

#include <QDateTime>

// One reading of the wall clock: microseconds since 1970 (UTC) and the UTC
// offset of the local time at that instant. Plain numbers, so that a reading
// costs no allocation and crosses threads freely.
struct WallTime {
    int64_t utcMicros = 0;
    int32_t offsetSeconds = 0;

    // The local date and time (what the table and the files show).
    QDateTime Local() const;
    // The local wall-clock reading in whole seconds since 1970-01-01 00:00,
    // counted as if it were UTC.
    int64_t LocalSeconds() const;
};

// The current wall-clock time. The local time carries its UTC offset, which is
// looked up once a minute per thread: looking it up for every reading would
// cost a stat of the time-zone file each time. Offsets change only at whole
// minutes, so no reading is ever off.
WallTime CurrentWallTime();

// A reading that comes from a QDateTime (a clock of tests).
WallTime WallTimeOf(const QDateTime& local);
