#pragma once

#include <QByteArray>
#include <QString>

#include "scheduling/TaskDefinition.h"

// The text of a task file: [Task], one [Trigger] section per trigger in
// order, and [Run]. Values escape backslash, line feed and carriage return.
QByteArray TaskFileText(const TaskDefinition& definition, const TaskRunState& run);
// False when the text is not a task file (a value that does not convert).
bool ParseTaskFile(const QByteArray& text, TaskDefinition* definition, TaskRunState* run);

// A task file is small: a few hundred bytes and one section per trigger.
inline constexpr qint64 kMaxTaskFileBytes = 1024 * 1024;

// The bytes of a task file: a regular file of at most kMaxTaskFileBytes,
// opened without blocking. False when it does not exist; throws
// SchedulerError when it may not be read (a FIFO, a device, too large).
bool ReadTaskFileBytes(const QString& path, QByteArray* bytes);
// Reads a task file; throws SchedulerError when it is missing or unreadable.
void ReadTaskFile(const QString& path, TaskDefinition* definition, TaskRunState* run);
// Replaces the file whole (a temporary file renamed over it); throws
// SchedulerError when that fails, and the old file then stays.
void WriteTaskFile(const QString& path, const TaskDefinition& definition, const TaskRunState& run);
void WriteFileAtomically(const QString& path, const QByteArray& bytes);
