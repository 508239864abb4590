#pragma once

#include <QString>

// One word for /bin/sh whatever it holds: in single quotes, each single
// quote written as '\''. Nothing inside is expanded.
QString ShellQuote(const QString& word);

// Cron reads the command of a line before the shell does: an unescaped "%"
// ends the command, and a backslash escapes "%" and itself. Escapes both so
// that the shell gets the text unchanged.
QString CronEscape(const QString& command);
