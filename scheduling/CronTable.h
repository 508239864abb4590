#pragma once

#include <QString>
#include <QStringList>

// The user's crontab through the crontab command, never through a shell.
// Both throw SchedulerError with what crontab said when it fails.
QString ReadCrontab();
void WriteCrontab(const QString& text);

// `table` with the block from the line `begin` to the line `end` replaced by
// `begin`, `lines` and `end` (removed when `lines` is empty). A new block goes
// at the end. Every other line stays exactly as it was.
QString ReplaceCrontabBlock(const QString& table, const QString& begin, const QString& end,
                            const QStringList& lines);
