#pragma once

#include <QString>
#include <QStringList>

// A task as its crontab lines know it: its name and its tasks folder.
struct CronTaskKey {
    QString name;
    QString folder;
};

// The words of a crontab line's command as the shell gets them (cron's
// escapes and the shell's quotes undone); empty for a comment, a blank line,
// a variable setting or anything else that runs nothing.
QStringList CrontabCommandWords(const QString& row);

// The task's own rows of a crontab, in order: its marker lines, every line
// whose command sets KAVELIN_TASK to the task's name for a run in its folder
// (XDG_DATA_HOME in the line, or the home folder's default), and lines
// between its markers that name it. Markers are matched whatever blanks or
// carriage return a hand edit left around them.
QStringList TaskCrontabRows(const QString& table, const CronTaskKey& task);

// `table` without the task's own rows, with the task's block (its markers
// around `lines`) where the first of them was, or at the end; no block when
// `lines` is empty. Every other line stays exactly as it was, also a line of
// the user's between the markers.
QString ReplaceTaskCrontabBlock(const QString& table, const CronTaskKey& task,
                                const QStringList& lines);
