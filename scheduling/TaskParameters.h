#pragma once

#include <QDateTime>
#include <QString>

// " -schedultask " + the profile name, the name in double quotes when it
// holds a blank or a tab so that the command line reads it as one argument.
QString ScheduledRunParameters(const QString& profile);
// False for a profile name that no command line can pass whole: one that
// holds a double quote (quotes only toggle quoting) or a line break.
bool ProfileNamePassable(const QString& profile);
// The profile that a task's parameters measure with, or empty when they are
// not those of a scheduled run.
QString ProfileOfParameters(const QString& parameters);

// "HH:MM:SS DD-MMM-YYYY", the month abbreviated in the user's language.
QString RunTimeText(const QDateTime& time);
