#pragma once

#include <functional>
#include <memory>

#include <QStringList>

#include "scheduling/SchedulingClock.h"

// The started program's side of a task. When the environment names a task
// (cron and Run set it) and the arguments begin with -schedultask: a start
// by a trigger on a day that is not one of the trigger's (an interval cron
// cannot express, a day before its begin or after its end, another week of
// the month), or while another run of the task is under way, ends at once
// with 0 before anything is measured. Otherwise the start time and process
// id go into the task file, `run` measures, and its exit status goes into
// the task file when it returns. A once trigger that has run loses its
// crontab line. A task whose file is gone, cannot be read or fails the trust
// checks ends at once with a message and 1. Anything else is just `run`.
// Days and start times are those of `clock` (the system clock by default).
int RunAsTask(const QStringList& args, const std::function<int()>& run,
              std::shared_ptr<ISchedulingClock> clock = nullptr);
