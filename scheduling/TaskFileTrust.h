#pragma once

#include <QString>

#include "scheduling/TaskDefinition.h"

// A task file says what runs as its user, root from cron included: a tasks
// folder or task file that another user could change is never trusted. Each
// check throws SchedulerError naming the path and what is wrong with it: it
// is missing, it belongs to another user, or group or others may write it.
void CheckTasksFolderTrusted(const QString& folder);
void CheckTaskFileTrusted(const QString& path);

// ReadTaskFile, once the folder and the file have passed their checks.
void ReadTrustedTaskFile(const QString& folder, const QString& path, TaskDefinition* definition,
                         TaskRunState* run);
