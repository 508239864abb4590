#pragma once

#include <cstdint>

#include <QDateTime>
#include <QList>
#include <QString>

#include "scheduling/TaskConstants.h"
#include "scheduling/TaskTriggerRecord.h"

// What a task is: written by whoever saves the task.
struct TaskDefinition {
    QString ApplicationName;
    QString Parameters;
    QString Comment;
    QString Creator;
    QString WorkingDirectory;
    uint32_t Flags = 0;
    uint16_t ErrorRetryCount = 0;
    uint16_t ErrorRetryInterval = 0;
    uint16_t IdleWait = 10;
    uint32_t MaxRunTime = kNoTimeLimit;
    uint32_t Priority = kNormalPriority;
    // XDG_CONFIG_HOME and XDG_DATA_HOME when the task was created; empty
    // when they were not set. Cron starts the task with them.
    QString ConfigHome;
    QString DataHome;
    QList<TaskTriggerRecord> Triggers;

    bool operator==(const TaskDefinition&) const = default;
};

// What the runs of a task left: written by the started program.
struct TaskRunState {
    QDateTime LastRunTime;  // invalid when the task never ran
    int32_t ExitCode = 0;
    // The run under way: its process id and the start time of that process
    // (so that a reused process id is never taken for the run).
    int64_t Pid = 0;
    uint64_t PidStart = 0;

    bool operator==(const TaskRunState&) const = default;
};
