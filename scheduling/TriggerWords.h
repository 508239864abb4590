#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "scheduling/TaskTriggerRecord.h"

// Triggers written as words, one after the other:
//   once YYYY-MM-DDTHH:MM
//   daily HH:MM [every N days]
//   weekly mon,wed,fri HH:MM [every N weeks]
//   monthly DAY[,DAY...] HH:MM
//   reboot
// Triggers other than once begin on the day of `now`. False with `error`
// set for words that are none of these, a once trigger that is not after
// `now`, and a trigger that cron cannot serve (idle, logon).
bool ParseTriggerWords(const QStringList& words, const QDateTime& now,
                       QList<TaskTriggerRecord>* triggers, QString* error);
