#pragma once

#include <QString>
#include <QStringList>

// The user's crontab through the crontab command, never through a shell.
// Both throw SchedulerError with what crontab said when it fails.
QString ReadCrontab();
void WriteCrontab(const QString& text);
