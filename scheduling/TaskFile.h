#pragma once

#include <QByteArray>
#include <QString>

#include "scheduling/TaskDefinition.h"

// The text of a task file: [Task], one [Trigger] section per trigger in
// order, and [Run]. Values escape backslash, line feed and carriage return.
QByteArray TaskFileText(const TaskDefinition& definition, const TaskRunState& run);
// False when the text is not a task file (a value that does not convert).
bool ParseTaskFile(const QByteArray& text, TaskDefinition* definition, TaskRunState* run);

// Reads a task file; throws SchedulerError when it is missing or unreadable.
void ReadTaskFile(const QString& path, TaskDefinition* definition, TaskRunState* run);
// Replaces the file whole (a temporary file renamed over it); throws
// SchedulerError when that fails, and the old file then stays.
void WriteTaskFile(const QString& path, const TaskDefinition& definition, const TaskRunState& run);
void WriteFileAtomically(const QString& path, const QByteArray& bytes);
