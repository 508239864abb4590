#pragma once

#include <cstdint>

#include <QString>

// The four ping columns of a measurement row, taken from the reply text of
// the ping library ("10.0.0.1,, 32, 0, 128" or a failure text).
struct PingColumns {
    QString address;
    QString bytes;
    QString time;  // already with " ms" or the "< N ms" form, or "NA"
    QString ttl;
};

PingColumns SplitPingReply(const QString& reply, bool showPingStatistics, int timerResolution);

// "< N ms" when value < timerResolution - 1, else value + " ms".
QString ResolutionText(int64_t value, int timerResolution);
