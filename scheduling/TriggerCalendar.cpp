/*
 * Works out from a trigger record when a task is due. TriggerFiresOn decides by date alone,
 * LocalStartTime turns a day and a start time into a moment that exists on the local clock, and
 * NextTriggerTime walks forward day by day combining the two. Nothing is stored between calls.
 */
#include "scheduling/TriggerCalendar.h"

namespace {

// Long enough for a 29 February on a given weekday.
constexpr int kSearchDays = 366 * 29;

// The range test comes first because shifting a 32-bit value by 32 or more is undefined.
bool Bit(uint32_t mask, int index) {
    return index >= 0 && index < 32 && (mask >> index) & 1u;
}

// Qt counts Monday 1 to Sunday 7; the remainder turns 7 into 0 and leaves the others.
int WeekdayBit(const QDate& day) {
    return day.dayOfWeek() % 7;
}  // Sunday 0

QDate MondayOf(const QDate& day) {
    return day.addDays(1 - day.dayOfWeek());
}

// The last week means the final seven days: in a 30-day month, 24 + 7 = 31 passes and 23 + 7 = 30
// does not. Otherwise days 1 to 7 are week 1 and day 8 starts week 2.
bool InWeekOfMonth(const QDate& day, uint32_t week) {
    if (week == kLastWeek)
        return day.day() + 7 > day.daysInMonth();
    return week >= 1 && week < kLastWeek && static_cast<uint32_t>((day.day() - 1) / 7 + 1) == week;
}

}  // namespace

bool TriggerFiresOn(const TaskTriggerRecord& t, const QDate& day) {
    const QDate begin = t.Begin();
    if (!begin.isValid() || !day.isValid() || day < begin)
        return false;
    if ((t.Flags & kTriggerHasEndDate) && t.End().isValid() && day > t.End())
        return false;
    switch (t.TriggerType) {
        case kTriggerOnce:
            return day == begin;
        case kTriggerDaily:
            // Counted from the begin date: an interval of 3 from the 1st gives the 1st, 4th and
            // 7th.
            return t.DaysInterval > 0 && begin.daysTo(day) % t.DaysInterval == 0;
        case kTriggerWeekly:
            // Weeks are counted from Monday to Monday, not from the begin date. Beginning on a
            // Wednesday with an interval of 2, the following Monday is one week on and is skipped;
            // the Monday after it counts.
            return t.WeeksInterval > 0 && Bit(t.DaysOfTheWeek, WeekdayBit(day)) &&
                   (MondayOf(begin).daysTo(MondayOf(day)) / 7) % t.WeeksInterval == 0;
        case kTriggerMonthlyDate:
            return Bit(t.Months, day.month() - 1) && Bit(t.Days, day.day() - 1);
        case kTriggerMonthlyDow:
            return Bit(t.Months, day.month() - 1) && Bit(t.DaysOfTheWeek, WeekdayBit(day)) &&
                   InWeekOfMonth(day, t.WhichWeek);
        case kTriggerAtSystemStart:
            return true;
        default:
            return false;
    }
}

QDateTime LocalStartTime(const QDate& day, const QTime& time) {
    if (!day.isValid() || !time.isValid())
        return {};
    // A start inside the hour skipped by daylight saving may be invalid: 02:30 moves on minute by
    // minute to 03:00 when clocks jump from 02:00 to 03:00.
    for (QTime t = time; t >= time; t = t.addSecs(60)) {
        const QDateTime at(day, t);
        if (at.isValid())
            return at;
    }
    return {};
}

QDateTime NextTriggerTime(const TaskTriggerRecord& t, const QDateTime& after) {
    if (t.Flags & kTriggerDisabled)
        return {};
    if (t.TriggerType < kTriggerOnce || t.TriggerType > kTriggerMonthlyDow)
        return {};
    const QTime start = t.Start();
    if (!start.isValid() || !t.Begin().isValid())
        return {};
    if (t.TriggerType == kTriggerOnce) {
        const QDateTime at = LocalStartTime(t.Begin(), start);
        return at > after ? at : QDateTime();
    }
    // Begins with the current day, whose start may still lie ahead.
    QDate day = std::max(after.date(), t.Begin());
    // The bound ends the search for records that match no date, such as 31 February.
    for (int i = 0; i < kSearchDays; ++i, day = day.addDays(1)) {
        if ((t.Flags & kTriggerHasEndDate) && t.End().isValid() && day > t.End())
            return {};
        if (!TriggerFiresOn(t, day))
            continue;
        const QDateTime at = LocalStartTime(day, start);
        // Strictly later: a daily 09:00 trigger asked at exactly 09:00 gives tomorrow.
        if (at.isValid() && at > after)
            return at;
    }
    return {};
}
