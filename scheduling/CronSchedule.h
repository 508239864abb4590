#pragma once

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "scheduling/TaskDefinition.h"

// Throws SchedulerError when cron cannot serve the trigger as it stands:
// idle and logon triggers, repetition within a day, random delays, a type,
// date, time or mask that is not valid.
void CheckTriggerForCron(const TaskTriggerRecord& trigger);

// The time fields of the trigger's crontab line ("35 14 * * 1,3" or
// "@reboot"); std::nullopt when it needs no line: a disabled trigger, a
// once trigger whose minute is not after `now`, a trigger whose end day has
// passed. Intervals of days and weeks, begin and end days and the week of
// the month are left to the started program, which ends at once on a day
// that is not one of the trigger's.
std::optional<QString> CronTimeFields(const TaskTriggerRecord& trigger, const QDateTime& now);

// The marker lines around a task's block: they carry the task name and the
// tasks folder, so that tasks of other folders keep their own blocks.
QString CronBeginMarker(const QString& taskName, const QString& tasksFolder);
QString CronEndMarker(const QString& taskName, const QString& tasksFolder);

// The crontab lines of a task between its markers: none for a disabled
// task. Every word of a command is shell-quoted and cron-escaped. Throws
// SchedulerError for a trigger cron cannot serve, and for a line break in
// anything that would go into a line.
QStringList TaskCrontabLines(const QString& taskName, const TaskDefinition& definition,
                             const QDateTime& now);
