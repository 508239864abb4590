/*
 * Fills a trigger record from one moment, date fields and masks alike.
 */
#include "scheduling/TaskTriggerRecord.h"

TaskTriggerRecord NewTriggerRecord(const QDateTime& now) {
    TaskTriggerRecord r;
    const QDate d = now.date();
    r.BeginYear = static_cast<uint16_t>(d.year());
    r.BeginMonth = static_cast<uint16_t>(d.month());
    r.BeginDay = static_cast<uint16_t>(d.day());
    r.StartHour = static_cast<uint16_t>(now.time().hour());
    r.StartMinute = static_cast<uint16_t>(now.time().minute());
    // Qt counts Monday 1 to Sunday 7; the modulo moves Sunday to bit 0, so Wednesday gives 8.
    r.DaysOfTheWeek = 1u << (d.dayOfWeek() % 7);
    r.Days = 1u << (d.day() - 1);
    r.Months = kAllMonths;
    return r;
}
