/*
 * Pairs the real-time clock with the local UTC offset, which each thread caches until the UTC
 * minute changes, and converts readings to and from QDateTime.
 */
#include "engine/WallClock.h"

#include <ctime>

WallTime CurrentWallTime() {
    thread_local int64_t minuteStart = INT64_MIN;  // UTC seconds of the cached minute
    thread_local int offsetSeconds = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t secs = now.tv_sec;
    // The double modulo rounds down before 1970 too: -5 gives -60, where a plain % would give 0.
    const int64_t minute = secs - ((secs % 60) + 60) % 60;
    if (minute != minuteStart) {
        tzset();  // picks up a changed TZ or time-zone file
        tm parts{};
        const time_t t = static_cast<time_t>(secs);
        offsetSeconds = localtime_r(&t, &parts) ? static_cast<int>(parts.tm_gmtoff) : 0;
        minuteStart = minute;
    }
    return {secs * 1000000 + now.tv_nsec / 1000, offsetSeconds};
}

WallTime WallTimeOf(const QDateTime& local) {
    return {local.toMSecsSinceEpoch() * 1000, local.offsetFromUtc()};
}

QDateTime WallTime::Local() const {
    return QDateTime::fromMSecsSinceEpoch(utcMicros / 1000, Qt::OffsetFromUTC, offsetSeconds);
}

int64_t WallTime::LocalSeconds() const {
    // Rounds down, so -1 microsecond falls in second -1, not 0.
    const int64_t secs = utcMicros >= 0 ? utcMicros / 1000000 : (utcMicros - 999999) / 1000000;
    return secs + offsetSeconds;
}
