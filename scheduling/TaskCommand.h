#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "scheduling/TaskDefinition.h"

// The environment variables through which a started program learns that a
// task started it, and which trigger (1-based; absent for a Run).
inline constexpr const char* kTaskVariable = "KAVELIN_TASK";
inline constexpr const char* kTriggerVariable = "KAVELIN_TASK_TRIGGER";

// What starting a task runs: the application and its parameters split with
// the command-line rules of the program, in the task's working directory,
// with the variables that name the task and its settings folders.
struct TaskCommand {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    QList<std::pair<QString, QString>> environment;
};

// `trigger` is the 1-based position of the trigger that starts it, or 0.
TaskCommand BuildTaskCommand(const QString& taskName, const TaskDefinition& definition,
                             int trigger);
