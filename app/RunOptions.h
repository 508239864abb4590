#pragma once

#include <cstdio>
#include <optional>

#include <QStringList>

#include "metrics/TelemetryConfig.h"

// The options that apply to a run, in place of the application settings:
// --jsonl FILE, --metrics ADDRESS:PORT and --pushgateway URL, each also as
// --option=VALUE. They stand before the run's arguments ("kavelin --jsonl
// points.jsonl -p P -n 100 -f r.txt"; with nothing after them the window
// opens with them) or among them, wherever a key of the run could stand
// ("kavelin -p P -n 100 -f r.txt --metrics :9464"). A value is never taken
// for an option: "-f --metrics" names the results file "--metrics".
//
// Takes them out of `args` into *overrides; what is left is the run's own
// arguments, or a program option with its arguments. --help among the run's
// arguments leaves only "--help". Returns the exit status (2, with the
// reason on `err`) when a run option lacks its value or another "--" option
// stands among the run's arguments; std::nullopt to go on with what is left.
// A value that cannot be used is reported when the run starts, and the run
// measures all the same.
std::optional<int> TakeRunOptions(QStringList& args, TelemetryOverrides* overrides, FILE* err);

// How many words a run option takes up at the front of a command line: 1 for
// "--jsonl=FILE", 2 for "--jsonl FILE", 0 for anything else.
int RunOptionWords(const QString& argument);

// An argument that names one of the program's own options: "--..." or "-h".
bool IsProgramOption(const QString& argument);

// The lines of --help that describe them.
QString RunOptionsHelp();
