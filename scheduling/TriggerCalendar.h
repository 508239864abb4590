#pragma once

#include <QDate>
#include <QDateTime>

#include "scheduling/TaskTriggerRecord.h"

// True when the trigger starts the task on that day: within its begin day
// and end day, on its interval of days or weeks (weeks begin on Monday,
// counted from the week of the begin day), its weekdays, days, week and
// months. A start at system start counts on every day of its range; idle
// and logon triggers never start a task here.
bool TriggerFiresOn(const TaskTriggerRecord& trigger, const QDate& day);

// `time` of the local clock on `day`. A time that the clock skips that day
// (the change to daylight saving time) is the first minute after the skip,
// when cron starts what it skipped. Invalid for an invalid day or time.
QDateTime LocalStartTime(const QDate& day, const QTime& time);

// The first start after `after`; invalid when there is none (a trigger with
// no time of day, a disabled one, or one whose days are over).
QDateTime NextTriggerTime(const TaskTriggerRecord& trigger, const QDateTime& after);
